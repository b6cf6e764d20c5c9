// SPDX-License-Identifier: MIT
// The ports as the window shows them: the port entries' tooltips, worked out
// each time the drop-down opens, and "Set up ports…", whose OK writes the
// links that the captures then open. Serial devices and links are fakes.
#include "command_error.h"
#include "fake_serial_ports.h"
#include "helpers/picture_checks.h"
#include "main_window.h"
#include "port_setup_box.h"
#include "qt_event_loop.h"
#include "qt_modal.h"
#include "qt_serial_ports.h"
#include "real_backends.h"
#include "screen_capture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib> // posix_openpt, grantpt, unlockpt, ptsname
#include <functional>
#include <memory>

namespace {

constexpr char Config[] = "/cfg";
constexpr char Links[] = "/cfg/corvane/ports/";
constexpr char Adapter[] = "/dev/serial/by-id/usb-FTDI_FT232R_A10K-if00-port0";
constexpr char LockAdvice[] = "/var/lock/LCK..ttyACM1 holds no process number; if no program uses the port, remove it";

PortFailure LockWithoutProcess()
{
    PortFailure failure = PortFailure::Because(PortFailure::Cause::Busy);
    failure.lockFile = "/var/lock/LCK..ttyACM1";
    return failure;
}

} // namespace

class TestPortSetup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tooltipsWhenTheDropDownOpens();
    void dialogShowsStates_data();
    void dialogShowsStates();
    void okWritesTheLinksACaptureOpens();
    void cancelOrQuitWritesNothing_data();
    void cancelOrQuitWritesNothing();
    void linkThatCannotBeWritten();
    void realDeviceStates_data();
    void realDeviceStates();

private:
    QStringList tooltips();
    // Runs "Set up ports…", handing its box to `use` once it is up.
    void withSetupBox(const std::function<void(PortSetupBox &)> &use);

    FakeSerialPorts m_ports;
    const std::string m_configHome = Config;
    std::unique_ptr<RealBackends> m_real;
    std::unique_ptr<MainWindow> m_window;
};

void TestPortSetup::init()
{
    m_ports = FakeSerialPorts();
    m_ports.add("/dev/ttyS0");
    m_ports.add("/dev/ttyS1")->failure = PortFailure::Because(PortFailure::Cause::Phantom);
    const auto adapter = m_ports.add("/dev/ttyUSB0");
    adapter->description = "FT232R USB UART";
    adapter->manufacturer = "FTDI";
    m_ports.links[Adapter] = "/dev/ttyUSB0";
    m_ports.add("/dev/ttyACM1")->failure = LockWithoutProcess();
    m_ports.present = {{"/dev/ttyS0", "", ""}, {Adapter, "FT232R USB UART", "FTDI"}};

    m_real = std::make_unique<RealBackends>();
    // The real window and event loop, with ports of the test's own making.
    m_window = std::make_unique<MainWindow>(
        Backends{m_real->events(), m_real->files(), m_ports, m_real->clock(), m_configHome, m_real->clipboard()},
        QStringLiteral("Corvane"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestPortSetup::cleanup()
{
    // A quit request taken ends every event loop until the application loop
    // runs again; run it once so that later tests start afresh.
    if (m_real->events().quitRequested()) {
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    m_window.reset();
    m_real.reset();
}

QStringList TestPortSetup::tooltips()
{
    m_window->mainMenu().ports->popup(m_window->mapToGlobal(QPoint(0, 0)));
    QTest::qWait(0);
    QStringList tips;
    for (QAction *entry : m_window->mainMenu().portActions)
        tips << entry->toolTip();
    m_window->mainMenu().ports->hide();
    return tips;
}

void TestPortSetup::tooltipsWhenTheDropDownOpens()
{
    QCOMPARE(tooltips(), (QStringList{"/dev/ttyS0: free", "/dev/ttyS1: no UART behind it", "/dev/ttyS2: no such device",
                                      "/dev/ttyS3: no such device"}));

    // Changed while the drop-down was closed: the next opening shows it.
    m_ports.links[std::string(Links) + "com2"] = Adapter;
    PortFailure minicom = PortFailure::Because(PortFailure::Cause::Busy);
    minicom.holderPid = 4321;
    minicom.holderName = "minicom";
    m_ports.add("/dev/ttyS0")->failure = minicom;
    QCOMPARE(tooltips(), (QStringList{"/dev/ttyS0: in use by another program (minicom, process 4321)",
                                      QString(Adapter) + ": FT232R USB UART (FTDI)", "/dev/ttyS2: no such device",
                                      "/dev/ttyS3: no such device"}));

    // A lock file that names no process: the same words as in the set-up box.
    m_ports.links[std::string(Links) + "com3"] = "/dev/ttyACM1";
    QCOMPARE(tooltips().at(2), "/dev/ttyACM1: " + QString(LockAdvice));
}

void TestPortSetup::withSetupBox(const std::function<void(PortSetupBox &)> &use)
{
    bool used = false;
    When([] { return qobject_cast<PortSetupBox *>(QApplication::activeModalWidget()) != nullptr; },
         [&] {
             used = true;
             use(*qobject_cast<PortSetupBox *>(QApplication::activeModalWidget()));
         });
    m_window->mainMenu().setUpPorts->trigger();
    QVERIFY(used);
}

void TestPortSetup::dialogShowsStates_data()
{
    QTest::addColumn<QString>("choice"); // "": the default
    QTest::addColumn<QString>("state");
    QTest::newRow("the default, a phantom port") << ""
                                                 << "no UART behind it";
    QTest::newRow("an adapter found") << Adapter << "FT232R USB UART (FTDI)";
    QTest::newRow("a path typed in, nothing there") << "/dev/ttyACM3"
                                                    << "no such device";
    QTest::newRow("the machine's first port, chosen for Com2") << "/dev/ttyS0"
                                                               << "free";
    QTest::newRow("a lock file that names no process") << "/dev/ttyACM1" << LockAdvice;
}

void TestPortSetup::dialogShowsStates()
{
    QFETCH(QString, choice);
    QFETCH(QString, state);
    QStringList choices;
    QString shown;
    withSetupBox([&](PortSetupBox &box) {
        for (int i = 0; i < box.deviceBox(2)->count(); ++i)
            choices << box.deviceBox(2)->itemText(i);
        if (!choice.isEmpty())
            box.deviceBox(2)->setCurrentText(choice);
        shown = box.stateLabel(2)->text();
        box.done(ModalCancelled);
    });
    QCOMPARE(choices, (QStringList{"the default (/dev/ttyS1)", "/dev/ttyS0", Adapter}));
    QCOMPARE(shown, state);
}

void TestPortSetup::okWritesTheLinksACaptureOpens()
{
    m_ports.links[std::string(Links) + "com3"] = "/dev/ttyUSB0";
    m_ports.links[std::string(Links) + "com4"] = "/dev/ttyS0";
    QString com3Shown;
    withSetupBox([&](PortSetupBox &box) {
        com3Shown = box.deviceBox(3)->currentText();
        box.deviceBox(2)->setCurrentText(Adapter);
        box.deviceBox(3)->setCurrentIndex(0); // back to the default
        box.deviceBox(4)->setCurrentText("/dev/ttyACM0");
        box.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(com3Shown, QStringLiteral("/dev/ttyUSB0"));
    // Com1 is left as it was: nothing written for it.
    QCOMPARE(m_ports.linksSet,
             (std::vector<std::string>{"/cfg/corvane/ports/com2 -> " + std::string(Adapter),
                                       "/cfg/corvane/ports/com3 -> ", "/cfg/corvane/ports/com4 -> /dev/ttyACM0"}));

    // IOGray on Com2 now opens the adapter through its link (which sends
    // nothing and goes away, so that the capture ends at once).
    m_ports.add("/dev/ttyUSB0")->goneWhenDrained = true;
    m_ports.opened.clear();
    m_window->mainMenu().captureGray->trigger();
    QCOMPARE(m_ports.opened, std::vector<std::string>{"/cfg/corvane/ports/com2"});
}

void TestPortSetup::cancelOrQuitWritesNothing_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("Cancel") << false;
    QTest::newRow("the quit request taken") << true;
}

void TestPortSetup::cancelOrQuitWritesNothing()
{
    QFETCH(bool, quit);
    int result = -1;
    withSetupBox([&](PortSetupBox &box) {
        connect(&box, &QDialog::finished, this, [&](int code) { result = code; });
        box.deviceBox(2)->setCurrentText(Adapter);
        if (quit)
            m_real->events().postQuitRequest();
        else
            box.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    QCOMPARE(result, ModalCancelled);
    QVERIFY(m_ports.linksSet.empty());
}

void TestPortSetup::linkThatCannotBeWritten()
{
    m_ports.linkFailure = EACCES;
    QString message, details;
    When([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; },
         [&] {
             auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
             message = box->text();
             details = box->detailedText();
             box->button(QMessageBox::Ok)->click();
         });
    withSetupBox([&](PortSetupBox &box) {
        box.deviceBox(2)->setCurrentText(Adapter);
        box.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // The French message alone; the system's English words apart, in the details.
    QCOMPARE(message, QString::fromUtf8("Ne peut créer le lien de Com2."));
    QCOMPARE(details, QStringLiteral("File: /cfg/corvane/ports/com2\nCause: Permission denied"));
}

// The machine's own devices, as the set-up box shows them and as a capture
// opens them: a device that is no terminal is not a serial device either,
// though the box would call /dev/zero free and a capture read zeros from it.
void TestPortSetup::realDeviceStates_data()
{
    QTest::addColumn<QString>("device"); // "@PTY@": a pseudo-terminal, "@FILE@": a plain file
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("openCause"); // PortFailure::Cause
    const auto notADevice = static_cast<int>(PortFailure::Cause::NotADevice);
    QTest::newRow("/dev/zero") << "/dev/zero"
                               << "not a serial device" << notADevice;
    QTest::newRow("/dev/null") << "/dev/null"
                               << "not a serial device" << notADevice;
    QTest::newRow("a plain file") << "@FILE@"
                                  << "not a serial device" << notADevice;
    QTest::newRow("a pseudo-terminal") << "@PTY@"
                                       << "free" << static_cast<int>(PortFailure::Cause::None);
    QTest::newRow("nothing there") << "/dev/corvane-none"
                                   << "no such device" << static_cast<int>(PortFailure::Cause::Missing);
}

void TestPortSetup::realDeviceStates()
{
    QFETCH(QString, device);
    QFETCH(QString, state);
    QFETCH(int, openCause);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
    if (device == QLatin1String("@PTY@")) {
        device = QString::fromLocal8Bit(::ptsname(terminal));
    } else if (device == QLatin1String("@FILE@")) {
        device = scratch.filePath(QStringLiteral("port"));
        QVERIFY(QFile(device).open(QIODevice::WriteOnly));
    }
    QtSerialPorts ports(scratch.path().toStdString()); // its lock files in the scratch folder
    PortSetupBox box(ports, m_configHome);
    box.deviceBox(1)->setCurrentText(device);
    QCOMPARE(box.stateLabel(1)->text(), state);
    const PortOpening opening = ports.open(device.toStdString(), CaptureLineSettings);
    QCOMPARE(static_cast<int>(opening.failure.cause), openCause);
    QCOMPARE(opening.line != nullptr, openCause == static_cast<int>(PortFailure::Cause::None));
    ::close(terminal);
}

QTEST_MAIN(TestPortSetup)
#include "tst_port_setup.moc"
