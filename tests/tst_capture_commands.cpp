// SPDX-License-Identifier: MIT
// "IO&Gray" and "IO&WandB" in the real main window, over pseudo-terminals:
// the caption, the cursor, the picture, Escape, Quit and modal windows during a wait.
#include "capture_captions.h"
#include "command_error.h"
#include "helpers/picture_checks.h"
#include "main_window.h"
#include "picture_view.h"
#include "qt_event_loop.h"
#include "real_backends.h"
#include "screen.h"
#include "simulated_device.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Runs the main window's capture commands against simulated devices, linked as comN ports in a
// temporary configuration folder, and checks captions, cursor, picture and the release of the
// port. Triggering a capture returns only when it has ended, so what must happen during the wait
// is scheduled beforehand, by a timer or by When, and runs from the event loop meanwhile. Each
// test gets its own window and backends. Pictures are compared pixel by pixel; for a two-level
// capture the expected pixel is 3 where the first plane's bit is set and 0 elsewhere.
QString PictureDifference(const ImageBitmap &picture, const sim::Screen &screen, bool twoLevel)
{
    return PictureDifference(
        picture, [&](int x, int y) { return twoLevel ? (screen.bit(0, x, y) ? 3 : 0) : screen.level(x, y); });
}
} // namespace

class TestCaptureCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void captures_data();
    void captures();
    void escapeEndsWaitingCapture();
    void escapeWhileIdleIsForgotten();
    void quitDuringWaitEndsProgram();
    void errorBoxDuringWaitLosesNothing();
    void captureOnBusyPortEndsAtOnce();

private:
    std::unique_ptr<SimulatedDevice> device(int port);
    QStringList captionsDuring(const std::function<void()> &command);

    std::unique_ptr<QTemporaryDir> m_config;
    // Has to outlive m_window, which is built on its backends.
    std::unique_ptr<RealBackends> m_real;
    // Not owned: it points to the loop inside m_real and is valid only as long as that is.
    QtEventLoop *m_events = nullptr;
    std::unique_ptr<MainWindow> m_window;
};

void TestCaptureCommands::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    QVERIFY(QDir(m_config->path()).mkpath(QStringLiteral("corvane/ports")));
    // Set before the backends and the window are built, so that port links are looked up in the
    // temporary folder and not in the user's own configuration.
    qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
    m_real = std::make_unique<RealBackends>();
    m_events = &m_real->events();
    m_window = std::make_unique<MainWindow>(m_real->backends(), QStringLiteral("Corvane"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestCaptureCommands::cleanup()
{
    // The reverse of init(): the window goes before the backends it uses, and m_events is cleared
    // before its loop is destroyed.
    m_window.reset();
    m_events = nullptr;
    m_real.reset();
    m_config.reset();
}

// Links comN to the device's pseudo-terminal. The link can be made only once per port and test, as
// an existing name makes it fail. The caller must keep the device for as long as the port is in
// use.
std::unique_ptr<SimulatedDevice> TestCaptureCommands::device(int port)
{
    auto simulated = std::make_unique<SimulatedDevice>();
    if (!QFile::link(simulated->path(), m_config->path() + QStringLiteral("/corvane/ports/com%1").arg(port)))
        qFatal("cannot link com%d", port);
    return simulated;
}

QStringList TestCaptureCommands::captionsDuring(const std::function<void()> &command)
{
    QStringList captions;
    // The lambda writes to a local list, so the connection must be cut before the function
    // returns.
    const QMetaObject::Connection watch =
        connect(m_window.get(), &QWidget::windowTitleChanged, this, [&](const QString &title) { captions << title; });
    command();
    disconnect(watch);
    return captions;
}

void TestCaptureCommands::captures_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("twoLevel");
    QTest::addColumn<QString>("pattern");

    QTest::newRow("IOGray on Com2, as at start") << 2 << false << "sample";
    QTest::newRow("IOWandB on Com4") << 4 << true << "checker";
    // The second plane is sent too but must not show: a pixel of any level ends as 0 or 3.
    QTest::newRow("IOWandB on Com1, a four-level screen sent") << 1 << true << "random";
}

void TestCaptureCommands::captures()
{
    QFETCH(int, port);
    QFETCH(bool, twoLevel);
    QFETCH(QString, pattern);

    const sim::Screen screen = sim::Pattern(pattern.toStdString(), 9);
    auto simulated = device(port);
    simulated->serveOnOpen({.bytes = sim::BandRecords(screen), .pacing = {.bitsPerSecond = 100'000, .maxChunk = 50}});
    m_window->mainMenu().portAction(port)->trigger();

    // Looked at while the capture waits for its first bytes.
    std::optional<Qt::CursorShape> cursorWhileWaiting;
    QTimer::singleShot(0, m_window.get(), [&] { cursorWhileWaiting = m_window->cursor().shape(); });
    const QStringList captions = captionsDuring(
        [&] { (twoLevel ? m_window->mainMenu().captureTwoLevel : m_window->mainMenu().captureGray)->trigger(); });
    QCOMPARE(cursorWhileWaiting, std::optional(Qt::BusyCursor));
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    QStringList expected;
    // A two-level capture counts 0 to 63, a gray one 0 to 127, and both end with "fini".
    for (int row = 0; row < (twoLevel ? 64 : 128); ++row)
        expected << QString::number(row);
    expected << QStringLiteral("fini");
    QCOMPARE(captions, expected);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("fini"));
    QCOMPARE(PictureDifference(m_window->pictureView()->picture(), screen, twoLevel), QString());
    QVERIFY(!simulated->portHeld());
}

void TestCaptureCommands::escapeEndsWaitingCapture()
{
    auto com2 = device(2);
    // Three records aren't a whole screen, so the capture goes on waiting until Escape is pressed.
    com2->serveOnOpen({.bytes = sim::BandRecords(sim::Pattern("sample"), {.records = 3})});
    Qt::CursorShape cursorWhileWaiting = Qt::ArrowCursor;
    // Set up before the trigger, which doesn't return while the capture waits. Escape is pressed
    // only once the device has sent its part.
    When([&] { return com2->done(); },
         [&] {
             cursorWhileWaiting = m_window->cursor().shape();
             QTest::keyClick(m_window.get(), Qt::Key_Escape);
         });
    // Starts from the caption of a finished capture, so the caption checked below must have been
    // set by this one.
    m_window->setWindowTitle(QStringLiteral("fini"));
    m_window->mainMenu().captureGray->trigger();
    QCOMPARE(cursorWhileWaiting, Qt::BusyCursor);
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(m_window->windowTitle(), QString::fromUtf8(CaptionCancelled));
    QVERIFY(Untouched(m_window->pictureView()->picture()));
    QVERIFY(!com2->portHeld());
    // Escape ends the capture but not the program.
    QVERIFY(!m_events->quitRequested());
}

void TestCaptureCommands::escapeWhileIdleIsForgotten()
{
    // Pressed with no capture running. If the key were remembered, the capture below would end as
    // cancelled and not with "fini".
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    const sim::Screen screen = sim::Pattern("levels");
    auto com2 = device(2);
    com2->serveOnOpen({.bytes = sim::BandRecords(screen)});
    m_window->mainMenu().captureGray->trigger();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("fini"));
    QCOMPARE(PictureDifference(m_window->pictureView()->picture(), screen, false), QString());
}

void TestCaptureCommands::quitDuringWaitEndsProgram()
{
    auto com2 = device(2);
    com2->serveOnOpen({.bytes = {}});
    bool captureReturned = false;
    bool quitSeenByCapture = false;
    // Started from a timer so that the capture runs inside exec(), as it does in the program;
    // quitting has to end both loops.
    QTimer::singleShot(0, m_window.get(), [&] {
        When([&] { return com2->done(); }, [&] { m_window->mainMenu().quit->trigger(); });
        m_window->mainMenu().captureGray->trigger();
        captureReturned = true;
        // Read as soon as the capture returns: the request must still be there for the outer loop.
        quitSeenByCapture = m_events->quitRequested();
    });
    // The device never sends: the program ends all the same, with 0.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(captureReturned);
    QVERIFY(quitSeenByCapture);
    QVERIFY(!com2->portHeld());
    QCOMPARE(m_window->windowTitle(), QString::fromUtf8(CaptionCancelled));
}

void TestCaptureCommands::errorBoxDuringWaitLosesNothing()
{
    // An error box shown by a command chosen while the capture waits; the
    // whole screen arrives while it is up.
    const sim::Screen screen = sim::Pattern("random", 4);
    // Holds the device back until the box is up. It is declared before the device, which is given
    // its address, and so is destroyed after it.
    std::atomic<bool> go{false};
    auto com2 = device(2);
    com2->serveOnOpen({.bytes = sim::BandRecords(screen), .pacing = {.bitsPerSecond = 38'400}, .go = &go});
    bool boxShown = false;
    bool screenInWhileBoxUp = false;
    // The delay lets the capture begin to wait first. The watch for the box is set before
    // runCommand, which shows the box.
    QTimer::singleShot(50, m_window.get(), [&] {
        When([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; },
             [&] {
                 boxShown = true;
                 go = true;
                 // The box is closed only after the device is done, so the screen has to arrive
                 // while the box is still up.
                 When([&] { return com2->done(); },
                      [&] {
                          // Read before the click, while the box is still shown.
                          screenInWhileBoxUp = com2->sent();
                          auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                          box->button(QMessageBox::Ok)->click();
                      });
             });
        m_window->runCommand([] { throw CommandError("Erreur E/S 2"); });
    });
    m_window->mainMenu().captureGray->trigger();
    QVERIFY(boxShown);
    QVERIFY(screenInWhileBoxUp);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("fini"));
    QCOMPARE(PictureDifference(m_window->pictureView()->picture(), screen, false), QString());
}

void TestCaptureCommands::captureOnBusyPortEndsAtOnce()
{
    const sim::Screen screen = sim::Pattern("checker");
    std::atomic<bool> go{false};
    auto com2 = device(2);
    com2->serveOnOpen({.bytes = sim::BandRecords(screen), .go = &go});
    // The list expected is empty, so it starts with an entry: if the timer never fired, the
    // comparison would fail.
    QStringList nestedCaptions{QStringLiteral("not run")};
    Qt::CursorShape cursorAfterNested = Qt::ArrowCursor;
    QTimer::singleShot(50, m_window.get(), [&] {
        // A second capture on com2, which the first one holds. It must return without touching the
        // caption.
        nestedCaptions = captionsDuring([&] { m_window->mainMenu().captureGray->trigger(); });
        cursorAfterNested = m_window->cursor().shape();
        // Only now may the device send, so the second capture is over before the first gets its
        // screen.
        go = true;
    });
    m_window->mainMenu().captureTwoLevel->trigger();
    QCOMPARE(nestedCaptions, QStringList());
    // The first capture still waits.
    QCOMPARE(cursorAfterNested, Qt::BusyCursor);
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("fini"));
    // Compared as two-level: the gray capture tried in between must not have changed how the first
    // one draws.
    QCOMPARE(PictureDifference(m_window->pictureView()->picture(), screen, true), QString());
}

// Widgets and message boxes need a full QApplication.
QTEST_MAIN(TestCaptureCommands)
#include "tst_capture_commands.moc"
