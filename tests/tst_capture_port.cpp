// SPDX-License-Identifier: MIT
// What corvane-capture says when its port cannot be opened, for every failure
// the ports can report, and how the window and the tool describe a port.
#include "capture_port.h"
#include "fake_serial_ports.h"
#include "serial_port.h"

#include <QTest>

#include <cerrno>

// Checks the texts that say why a port can't be used, how a port is described, and how a comN name
// is opened or linked to a device. Small helpers build the PortFailure and PortStatus values in
// the tables. FakeSerialPorts plays the machine: a test first gives it devices, links and
// failures, then calls the function and looks at the result and at what the fake recorded. A comN
// name stands for its link in the configuration folder if there is one, and otherwise for the
// machine's own port.
Q_DECLARE_METATYPE(PortFailure)
Q_DECLARE_METATYPE(PortStatus)

namespace {

// The fake ports keep links by their full path, so the links set up in the tests must begin with
// exactly this folder.
constexpr char Config[] = "/home/u/.config";

PortFailure Failure(PortFailure::Cause cause)
{
    return PortFailure::Because(cause);
}

// An empty group means that joining a group wouldn't help; the message then ends after "you may
// not open it".
PortFailure NoPermission(const std::string &group)
{
    PortFailure failure = Failure(PortFailure::Cause::NoPermission);
    failure.joinGroup = group;
    return failure;
}

// Shared by both tables, because the tool and the window give this advice in the same words.
constexpr char LockAdvice[] = "/var/lock/LCK..ttyUSB0 holds no process number; if no program uses the port, remove it";

// Busy with a lock file but no holder set: this combination brings up the advice on the lock file
// in place of "in use by another program".
PortFailure LockWithoutProcess()
{
    PortFailure failure = PortFailure::Because(PortFailure::Cause::Busy);
    failure.lockFile = "/var/lock/LCK..ttyUSB0";
    return failure;
}

// With an empty name only the process number is shown, as in "(process 4321)".
PortFailure BusyBy(long pid, const std::string &name)
{
    PortFailure failure = Failure(PortFailure::Cause::Busy);
    failure.holderPid = pid;
    failure.holderName = name;
    return failure;
}

// The fields are filled by position: the problem, the description, then the manufacturer. A
// default PortFailure as the problem means the port is free.
PortStatus Status(PortFailure problem, const std::string &description = {}, const std::string &manufacturer = {})
{
    return {std::move(problem), description, manufacturer};
}

} // namespace

class TestCapturePort : public QObject
{
    Q_OBJECT

private slots:
    void portNumber_data();
    void portNumber();
    void openFailureMessage_data();
    void openFailureMessage();
    void openToolPort_data();
    void openToolPort();
    void portStateText_data();
    void portStateText();
    void describePort_data();
    void describePort();
    void setPortDevice_data();
    void setPortDevice();
};

void TestCapturePort::portNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::newRow("com1") << "com1" << 1;
    QTest::newRow("com4") << "com4" << 4;
    // 0 means "not one of the window's ports"; only com1 to com4 have a number.
    QTest::newRow("com0") << "com0" << 0;
    QTest::newRow("com5") << "com5" << 0;
    QTest::newRow("COM1: the window's names are lower case") << "COM1" << 0;
    // Exactly one digit may follow "com": neither a leading zero nor a second digit is accepted,
    // so com12 isn't taken for com1.
    QTest::newRow("com01") << "com01" << 0;
    QTest::newRow("com12") << "com12" << 0;
    QTest::newRow("com alone") << "com" << 0;
    // '+' comes before '0' in ASCII ('+' - '0' is -5), so checking only the upper limit would let
    // it through.
    QTest::newRow("com+") << "com+" << 0;
    QTest::newRow("a device path") << "/dev/ttyS1" << 0;
}

void TestCapturePort::portNumber()
{
    QFETCH(QString, name);
    QFETCH(int, number);
    QCOMPARE(PortNumber(name.toStdString()), number);
    // The name of a number is the name that gives it back.
    if (number > 0)
        QCOMPARE(QString::fromStdString(PortName(number)), name);
}

void TestCapturePort::openFailureMessage_data()
{
    QTest::addColumn<PortFailure>("failure");
    QTest::addColumn<QString>("expected");
    const QString port = QStringLiteral("com2 (/dev/ttyS1): ");

    // The cause as the window's tooltips say it, then the tool's advice.
    QTest::newRow("missing") << Failure(PortFailure::Cause::Missing)
                             << port + "no such device (is the cable or USB adapter plugged in?)";
    // The part in brackets is the tool's; the window's text for the same cause stops at "no UART
    // behind it".
    QTest::newRow("no UART behind it")
        << Failure(PortFailure::Cause::Phantom)
        << port
               + "no UART behind it, so nothing can ever arrive on it (is the cable on a USB adapter? give its device "
                 "with --port)";
    // The group's name goes into both the explanation and the command to run.
    QTest::newRow("no rights, the group dialout may")
        << NoPermission("dialout")
        << port
               + "you may not open it; members of the group 'dialout' may: run 'sudo adduser $USER dialout', then log "
                 "out and in again";
    QTest::newRow("no rights, another group may")
        << NoPermission("uucp")
        << port
               + "you may not open it; members of the group 'uucp' may: run 'sudo adduser $USER uucp', then log out "
                 "and in again";
    // Without a group there is no command to suggest.
    QTest::newRow("no rights, no group would help") << NoPermission("") << port + "you may not open it";
    QTest::newRow("busy, the holder known")
        << BusyBy(4321, "minicom") << port + "in use by another program (minicom, process 4321)";
    QTest::newRow("busy, its program unknown") << BusyBy(4321, "") << port + "in use by another program (process 4321)";
    QTest::newRow("busy, no holder known") << Failure(PortFailure::Cause::Busy) << port + "in use by another program";
    QTest::newRow("busy by a lock file that names no process") << LockWithoutProcess() << port + LockAdvice;
    QTest::newRow("not a device") << Failure(PortFailure::Cause::NotADevice) << port + "not a serial device";
    // The system's words are shown unchanged; the next row shows the text used when there are
    // none.
    QTest::newRow("other, in the system's words")
        << PortFailure::Because(PortFailure::Cause::Other, "Input/output error") << port + "Input/output error";
    QTest::newRow("other, no words") << Failure(PortFailure::Cause::Other) << port + "can't be opened";
}

void TestCapturePort::openFailureMessage()
{
    QFETCH(PortFailure, failure);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(OpenFailureMessage(failure, "com2 (/dev/ttyS1)")), expected);

    // The same through the tool's open, with the ports reporting it.
    FakeSerialPorts ports;
    // com2 is the machine's second port, and those are counted from 0: /dev/ttyS1.
    ports.add("/dev/ttyS1")->failure = failure;
    // The configuration folder is empty, so com2 can only mean the machine's port, and the name
    // shown must come out as "com2 (/dev/ttyS1)" for the same text to match.
    const ToolPort tool = OpenToolPort("com2", "", ports);
    QVERIFY(!tool.line);
    // The failure must come through whole, with its group, holder or lock file, as the message is
    // built from it.
    QCOMPARE(tool.failure, failure);
    QCOMPARE(QString::fromStdString(OpenFailureMessage(tool.failure, tool.shown)), expected);
}

void TestCapturePort::openToolPort_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("opened");
    // The number is one higher than the device's: com3 is /dev/ttyS2.
    QTest::newRow("comN, no link: the machine's port") << "com3"
                                                       << "com3 (/dev/ttyS2)"
                                                       << "/dev/ttyS2";
    // The link's own path is both shown and opened, not the /dev/ttyUSB0 it leads to.
    QTest::newRow("comN with a link: the link") << "com2"
                                                << "com2 (/home/u/.config/corvane/ports/com2)"
                                                << "/home/u/.config/corvane/ports/com2";
    // Not a comN name, so it is opened as given and shown without brackets.
    QTest::newRow("a device path") << "/dev/ttyACM0"
                                   << "/dev/ttyACM0"
                                   << "/dev/ttyACM0";
}

void TestCapturePort::openToolPort()
{
    QFETCH(QString, port);
    QFETCH(QString, shown);
    QFETCH(QString, opened);
    FakeSerialPorts ports;
    // /dev/ttyUSB0 is there as the target of the com2 link set below; without it that link would
    // lead nowhere.
    for (const char *device : {"/dev/ttyS2", "/dev/ttyACM0", "/dev/ttyUSB0"})
        ports.add(device);
    ports.links["/home/u/.config/corvane/ports/com2"] = "/dev/ttyUSB0";

    const ToolPort tool = OpenToolPort(port.toStdString(), Config, ports);
    QVERIFY(tool.line);
    QCOMPARE(tool.failure, PortFailure());
    QCOMPARE(QString::fromStdString(tool.shown), shown);
    // One open and no more: no other device is tried before or after the right one.
    QCOMPARE(ports.opened, std::vector<std::string>{opened.toStdString()});
}

void TestCapturePort::portStateText_data()
{
    QTest::addColumn<PortStatus>("status");
    QTest::addColumn<QString>("expected");
    const PortFailure none;
    // For a free port the text is the description with the maker in brackets, then whichever of
    // the two is known, then "free".
    QTest::newRow("free, described with its maker")
        << Status(none, "FT232R USB UART", "FTDI") << "FT232R USB UART (FTDI)";
    QTest::newRow("free, described") << Status(none, "USB-Serial Controller") << "USB-Serial Controller";
    QTest::newRow("free, only its maker known") << Status(none, "", "Prolific") << "Prolific";
    QTest::newRow("free, nothing known") << Status(none) << "free";
    QTest::newRow("missing") << Status(Failure(PortFailure::Cause::Missing)) << "no such device";
    // A problem takes precedence over the description: 16550A must not appear.
    QTest::newRow("phantom, however described")
        << Status(Failure(PortFailure::Cause::Phantom), "16550A") << "no UART behind it";
    QTest::newRow("no rights, the group dialout may")
        << Status(NoPermission("dialout")) << "you may not open it; members of the group 'dialout' may";
    QTest::newRow("no rights, no group would help") << Status(NoPermission("")) << "you may not open it";
    QTest::newRow("busy in another program")
        << Status(BusyBy(4321, "minicom")) << "in use by another program (minicom, process 4321)";
    QTest::newRow("busy in another program, its program unknown")
        << Status(BusyBy(4321, "")) << "in use by another program (process 4321)";
    QTest::newRow("busy, no holder known") << Status(Failure(PortFailure::Cause::Busy)) << "in use by another program";
    // A port held by this program itself reads differently from one held by another.
    QTest::newRow("busy here") << Status(PortFailure::HeldHere()) << "in use by a capture";
    QTest::newRow("busy by a lock file that names no process") << Status(LockWithoutProcess()) << LockAdvice;
    QTest::newRow("a pipe or a file, however described")
        << Status(Failure(PortFailure::Cause::NotADevice), "", "") << "not a serial device";
}

void TestCapturePort::portStateText()
{
    QFETCH(PortStatus, status);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(PortStateText(status)), expected);
}

void TestCapturePort::describePort_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("expected");
    // com2 has no link, so it is the machine's /dev/ttyS1, which the fake reports as a phantom.
    QTest::newRow("no link: the machine's port, phantom") << "com2"
                                                          << "/dev/ttyS1: no UART behind it";
    // /dev/ttyS3 is never added to the fake, so it counts as missing.
    QTest::newRow("no link, no such device") << "com4"
                                             << "/dev/ttyS3: no such device";
    // The link is followed one step for the name, to the by-id path, while the description comes
    // from the adapter at the end, /dev/ttyUSB0.
    QTest::newRow("a link: where it leads, the adapter described")
        << "com1"
        << "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0: FT232R USB UART (FTDI)";
    // The missing target is named, not the link, so the user sees which device com3 expects.
    QTest::newRow("a link to nothing") << "com3"
                                       << "/dev/ttyUSB7: no such device";
}

void TestCapturePort::describePort()
{
    QFETCH(QString, port);
    QFETCH(QString, expected);
    FakeSerialPorts ports;
    ports.add("/dev/ttyS1")->failure = Failure(PortFailure::Cause::Phantom);
    const auto adapter = ports.add("/dev/ttyUSB0");
    adapter->description = "FT232R USB UART";
    adapter->manufacturer = "FTDI";
    ports.links["/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"] = "/dev/ttyUSB0";
    ports.links["/home/u/.config/corvane/ports/com1"] = "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0";
    ports.links["/home/u/.config/corvane/ports/com3"] = "/dev/ttyUSB7";
    QCOMPARE(QString::fromStdString(DescribePort(port.toStdString(), Config, ports)), expected);
}

void TestCapturePort::setPortDevice_data()
{
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("device");
    // The errno that the fake gives for making or removing a link; 0 lets it succeed.
    QTest::addColumn<int>("linkFailure");
    // What the fake was asked to do, written as "link -> target"; an empty target stands for
    // removal.
    QTest::addColumn<QStringList>("linksSet");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("failedPath");
    QTest::addColumn<bool>("noConfigurationFolder");
    const QString link = QStringLiteral("/home/u/.config/corvane/ports/com2");
    // com2 is linked to /dev/ttyUSB7 at the start of each row, so this replaces a link that
    // exists.
    QTest::newRow("an adapter: the link made")
        << Config << "/dev/ttyUSB0" << 0 << QStringList{link + " -> /dev/ttyUSB0"} << 0 << "" << false;
    // com2 without a link already means /dev/ttyS1, so removing the link is enough.
    QTest::newRow("the machine's own port: the link removed")
        << Config << "/dev/ttyS1" << 0 << QStringList{link + " -> "} << 0 << "" << false;
    // The device asked for is the current target, so the list of changes stays empty.
    QTest::newRow("the link says so already: nothing written")
        << Config << "/dev/ttyUSB7" << 0 << QStringList{} << 0 << "" << false;
    // The attempt is still recorded; the result then carries the errno and the path of the link,
    // not of the device.
    QTest::newRow("the link can't be made: its path and errno")
        << Config << "/dev/ttyUSB0" << EACCES << QStringList{link + " -> /dev/ttyUSB0"} << EACCES << link << false;
    // No link is tried, so there is no errno: error stays 0 and only the flag tells of the
    // failure.
    QTest::newRow("no configuration folder") << ""
                                             << "/dev/ttyUSB0" << 0 << QStringList{} << 0 << "" << true;
}

void TestCapturePort::setPortDevice()
{
    QFETCH(QString, configHome);
    QFETCH(QString, device);
    QFETCH(int, linkFailure);
    QFETCH(QStringList, linksSet);
    QFETCH(int, error);
    QFETCH(QString, failedPath);
    QFETCH(bool, noConfigurationFolder);
    FakeSerialPorts ports;
    ports.links["/home/u/.config/corvane/ports/com2"] = "/dev/ttyUSB7";
    ports.linkFailure = linkFailure;
    const LinkResult result = SetPortDevice("com2", device.toStdString(), configHome.toStdString(), ports);
    // Copied into a QStringList to compare with the column's type.
    QStringList set;
    for (const std::string &entry : ports.linksSet)
        set << QString::fromStdString(entry);
    QCOMPARE(set, linksSet);
    QCOMPARE(result.error, error);
    QCOMPARE(QString::fromStdString(result.path), failedPath);
    QCOMPARE(result.noConfigurationFolder, noConfigurationFolder);
    // An error of 0 alone isn't success: without a configuration folder nothing was done either.
    QCOMPARE(result.done(), error == 0 && !noConfigurationFolder);
}

// The ports are fakes and the results plain text, so no display is needed.
QTEST_GUILESS_MAIN(TestCapturePort)
#include "tst_capture_port.moc"
