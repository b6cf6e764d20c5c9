// SPDX-License-Identifier: MIT
// Captures over real pseudo-terminals through QSerialPort, with the device
// simulator at the far end: the line itself, framing, busy ports, nesting and
// every way a waiting capture ends.
#include "capture_captions.h"
#include "fake_capture_window.h"
#include "helpers/picture_checks.h"
#include "image_bitmap.h"
#include "qt_event_loop.h"
#include "qt_serial_ports.h"
#include "screen.h"
#include "screen_capture.h"
#include "serial_port.h"
#include "simulated_device.h"
#include "steady_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

using Bytes = std::vector<std::uint8_t>;
// Data columns go through QMetaType, so an enum used with QTest::addColumn and QFETCH has to be
// declared to it. The macro specialises a global template and therefore stands outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(ScreenKind)
Q_DECLARE_METATYPE(CaptureEnd)

namespace {

// Counts how often the capture looks, so that a spinning wait shows.
class CountingEventLoop : public EventLoop
{
public:
    // Keeps only a reference, so the inner loop must outlive this one; cleanup() destroys them in
    // that order.
    explicit CountingEventLoop(EventLoop &inner)
        : m_inner(inner)
    {
    }
    void processPendingEvents() override
    {
        // Counted before forwarding, so a timer handler that runs inside this very call already
        // finds it in the number. Waits are not counted: a loop that sleeps between looks stays
        // low, one that returns at once climbs fast.
        ++looks;
        m_inner.processPendingEvents();
    }
    void waitForEvents(int maxMilliseconds) override { m_inner.waitForEvents(maxMilliseconds); }
    bool quitRequested() const override { return m_inner.quitRequested(); }

    long looks = 0;

private:
    EventLoop &m_inner;
};

// "" when the picture is the device's screen, as a capture of `kind` sees it.
QString PictureDifference(const ImageBitmap &picture, const sim::Screen &screen, ScreenKind kind)
{
    // A two-level capture takes only plane 0, and its picture holds just the two ends of the
    // four-level scale: a set bit is compared as 3, a clear one as 0. A four-level capture is
    // compared level by level.
    return PictureDifference(picture, [&](int x, int y) {
        return kind == ScreenKind::TwoLevel ? (screen.bit(0, x, y) ? 3 : 0) : screen.level(x, y);
    });
}

// Another program that holds a port: this test binary, started with --hold-port.
int HoldPort(int argc, char **argv)
{
    // The port needs a QCoreApplication, and main() has not made one when it comes here. Being
    // declared first, it also outlives the port and the line.
    QCoreApplication application(argc, argv);
    QtSerialPorts ports;
    // Opens argv[2] as a path, without the com names or the configuration directory, which this
    // process does not know. main() has checked that the argument is there.
    std::unique_ptr<SerialLine> line = ports.open(argv[2], CaptureLineSettings).line;
    // std::endl matters for its flush: output to a pipe is buffered, and the test waits for this
    // word before it tries the port itself.
    std::cout << (line ? "held" : "refused") << std::endl;
    // Until the test closes our input.
    char byte = 0;
    // A blocking read gives 0 at end of input and a negative value on an error, and both end the
    // hold. Bytes that arrive are ignored. The port closes when line goes out of scope on return.
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

} // namespace

// QTest runs init() and cleanup() around each test function and each of its data rows, so no row
// sees another's links, captions or picture. A test calls device() to put a simulator behind a com
// name, arms it with serveOnOpen(), then opens the port with capture() or OpenCapturePort(). The
// device sends only once the port is open, so arming comes first.
class TestCapturePty : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyByteValueRaw();
    void lineSettingsOnTheLine();
    void bytesBeforeOpenDropped();
    void capture_data();
    void capture();
    void bytesAfterScreenNeverRead_data();
    void bytesAfterScreenNeverRead();
    void resync_data();
    void resync();
    void byteGainedMidScreen_data();
    void byteGainedMidScreen();
    void screensBackToBack_data();
    void screensBackToBack();
    void receiveBufferBounded();
    void endsWhileWaiting_data();
    void endsWhileWaiting();
    void hangUpClosesThePort();
    void busyPort_data();
    void busyPort();
    void lockFiles_data();
    void lockFiles();
    void nestedCaptureOnBusyPort();
    void nestedCaptureOnOtherPort();
    void modalWindowWhileScreenArrives();

private:
    // The name OpenCapturePort finds under m_configHome: link(2) is corvane/ports/com2 in the
    // temporary directory, which device(2) points at the simulator's terminal.
    QString link(int n) const { return m_config->path() + QStringLiteral("/corvane/ports/com%1").arg(n); }
    std::unique_ptr<SimulatedDevice> device(int port);
    CaptureEnd capture(ScreenKind kind, const std::string &port)
    {
        // One progress object for each capture, all writing to the one m_window, so the captions
        // of a nested capture land in the same list as those of the outer one.
        CaptionProgress captions(m_window);
        // Waits through m_looks and not m_events, or the looks would go uncounted. The drawing
        // goes to the shared m_picture, so a nested capture overwrites what was there.
        return CaptureScreen(kind, port, {m_ports, m_configHome, *m_looks, m_clock, captions, DrawInto(m_picture)});
    }
    // Reads until `count` bytes are in, handling events meanwhile.
    Bytes readAll(SerialLine &line, std::size_t count);

    // Owns the directory and deletes it with everything in it; m_configHome is only its path as a
    // string and is of no use once this is reset.
    std::unique_ptr<QTemporaryDir> m_config;
    std::string m_configHome;
    std::unique_ptr<QtEventLoop> m_events;
    // Refers to *m_events, so it is declared after it and has to go before it.
    std::unique_ptr<CountingEventLoop> m_looks;
    QtSerialPorts m_ports;
    SteadyClock m_clock;
    FakeCaptureWindow m_window;
    ImageBitmap m_picture;
};

// The links directory must exist before device() can put a link in it, and the counting loop needs
// the real one, hence the order. Window and picture are assigned afresh because QTest uses one
// test object for all rows.
void TestCapturePty::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    QVERIFY(QDir(m_config->path()).mkpath(QStringLiteral("corvane/ports")));
    m_configHome = m_config->path().toStdString();
    m_events = std::make_unique<QtEventLoop>();
    m_looks = std::make_unique<CountingEventLoop>(*m_events);
    m_window = FakeCaptureWindow();
    m_picture = ImageBitmap();
}

void TestCapturePty::cleanup()
{
    // A quit request taken ends every event loop until the application loop
    // runs again; run it once so that later tests start afresh.
    if (m_events->quitRequested()) {
        // The timer cannot fire before exec() runs the loop, so the exit always finds a running
        // loop to end; called ahead of exec(), exit() would have no effect and exec() would not
        // return.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    // The wrapper goes before the loop it refers to.
    m_looks.reset();
    m_events.reset();
    m_config.reset();
}

// Gives the com name a new simulated device and hands its ownership to the test. Dropping the
// pointer ends the device but leaves the link, which goes with the temporary directory or with the
// next call for the same number.
std::unique_ptr<SimulatedDevice> TestCapturePty::device(int port)
{
    auto simulated = std::make_unique<SimulatedDevice>();
    // QFile::link fails if the name is taken, so an earlier link goes first; if there is none, the
    // failed remove does no harm.
    QFile::remove(link(port));
    if (!QFile::link(simulated->path(), link(port)))
        qFatal("cannot link com%d", port);
    return simulated;
}

// Returns fewer than count bytes when the line goes or the guard runs out, so a caller that
// compares the result sees the shortfall as a failure instead of hanging.
Bytes TestCapturePty::readAll(SerialLine &line, std::size_t count)
{
    Bytes bytes(count);
    std::size_t got = 0;
    // Not a time limit on the behaviour: only a guard against a test that hangs.
    const QDeadlineTimer guard(30'000);
    // gone() is asked before each read, so once the line is reported gone nothing more is taken
    // from it.
    while (got < count && !guard.hasExpired() && !line.gone()) {
        m_events->processPendingEvents();
        // Asks only for what is still missing, so the buffer cannot overflow and bytes beyond
        // count stay in the line.
        const std::size_t read = line.read(bytes.data() + got, count - got);
        got += read;
        // Sleeps only after an empty read, for 50 ms at most; while bytes keep coming the loop
        // goes straight on.
        if (read == 0)
            m_events->waitForEvents(50);
    }
    // Cuts off the zeros that were never overwritten, or a short read would have the full length.
    bytes.resize(got);
    return bytes;
}

void TestCapturePty::everyByteValueRaw()
{
    // Every value twice, the control characters a terminal would act on
    // included: end of file, XON/XOFF, CR, LF, interrupt, zero.
    Bytes all;
    // Up in the first round and down in the second, 512 bytes in all: 0, 1, ... 255, then 255,
    // 254, ... 0. Each value so meets different neighbours, which would show a pair such as CR LF
    // being merged.
    for (int round = 0; round < 2; ++round) {
        for (int value = 0; value < 256; ++value)
            all.push_back(static_cast<std::uint8_t>(round == 0 ? value : 255 - value));
    }
    auto com2 = device(2);
    com2->serveOnOpen({.bytes = all});
    // Opening the port is what starts the device sending.
    std::unique_ptr<SerialLine> line = OpenCapturePort("com2", m_configHome, m_ports).line;
    QVERIFY(line);
    QCOMPARE(readAll(*line, all.size()), all);
}

void TestCapturePty::lineSettingsOnTheLine()
{
    auto com2 = device(2);
    std::unique_ptr<SerialLine> line = OpenCapturePort("com2", m_configHome, m_ports).line;
    QVERIFY(line);
    termios settings{};
    // Asked at the device's end, so the test sees what reached the terminal and not what the
    // program believes it set.
    QVERIFY(com2->line().lineSettings(settings));
    QCOMPARE(cfgetispeed(&settings), speed_t(B9600));
    QCOMPARE(cfgetospeed(&settings), speed_t(B9600));
    // The character size is a field of several bits, so it is masked out whole and compared with
    // CS8; testing for the CS8 bits alone would not be exact.
    QCOMPARE(settings.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(settings.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    // Each of these flags would swallow, change, strip or mark certain input bytes, or pause the
    // line on them; everyByteValueRaw() shows the same thing with data.
    QCOMPARE(settings.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK), tcflag_t(0));
    // ICANON would hold bytes back until a line end, ISIG would turn bytes such as 0x03 into
    // signals, and ECHO would send the screen back to the device.
    QCOMPARE(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
    // DTR and RTS: a pseudo-terminal has no modem lines to look at.
}

void TestCapturePty::bytesBeforeOpenDropped()
{
    auto com2 = device(2);
    const std::atomic<bool> never{false};
    // Sent before anything opens the port, and checked as sent, so the bytes are surely waiting in
    // the line. Were they kept, the capture would count them as the start of the screen and the
    // picture would not match.
    QCOMPARE(com2->line().send(Bytes(300, 0xFF), {.bitsPerSecond = 0}, never), sim::DeviceLine::SendEnd::Sent);
    const sim::Screen screen = sim::Pattern("checker");
    com2->serveOnOpen({.bytes = sim::BandRecords(screen)});
    QCOMPARE(capture(ScreenKind::TwoLevel, "com2"), CaptureEnd::Drawn);
    QCOMPARE(PictureDifference(m_picture, screen, ScreenKind::TwoLevel), QString());
}

void TestCapturePty::capture_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("records");       // -1: the screen's own
    QTest::addColumn<int>("fill");          // -1: changing from record to record
    QTest::addColumn<int>("bitsPerSecond"); // 0: flat out
    QTest::addColumn<int>("minChunk");
    QTest::addColumn<int>("maxChunk");

    QTest::newRow("IOGray, flat out") << ScreenKind::FourLevel << "sample" << -1 << -1 << 0 << 0 << 0;
    QTest::newRow("IOGray at 9600 bit/s") << ScreenKind::FourLevel << "levels" << -1 << -1 << 9600 << 0 << 0;
    // The piece sizes are random but come from a fixed seed in capture(), so a failing row fails
    // the same way again.
    QTest::newRow("IOGray, random pieces of 1 to 300")
        << ScreenKind::FourLevel << "random" << -1 << -1 << 200'000 << 1 << 300;
    QTest::newRow("IOWandB, a byte a write") << ScreenKind::TwoLevel << "checker" << -1 << -1 << 200'000 << 1 << 1;
    QTest::newRow("IOWandB, pieces of 134 to 136")
        << ScreenKind::TwoLevel << "random-mono" << -1 << -1 << 100'000 << 134 << 136;
    // The comparison uses plane 0 for a two-level capture, so this row holds only if the capture
    // stops after 8 records and takes none of the second plane.
    QTest::newRow("IOWandB, a four-level screen sent: its first 8 records")
        << ScreenKind::TwoLevel << "random" << -1 << -1 << 0 << 0 << 0;
    // Sends 40 records where a four-level capture takes 16, so the port closes with the rest still
    // to come.
    QTest::newRow("IOGray, more records than it takes") << ScreenKind::FourLevel << "levels" << 40 << -1 << 0 << 0 << 0;
    QTest::newRow("IOGray, unexamined bytes 0x00") << ScreenKind::FourLevel << "random" << -1 << 0x00 << 0 << 0 << 0;
    QTest::newRow("IOGray, unexamined bytes 0xFF") << ScreenKind::FourLevel << "random" << -1 << 0xFF << 0 << 0 << 0;
}

void TestCapturePty::capture()
{
    QFETCH(ScreenKind, kind);
    QFETCH(QString, pattern);
    QFETCH(int, records);
    QFETCH(int, fill);
    QFETCH(int, bitsPerSecond);
    QFETCH(int, minChunk);
    QFETCH(int, maxChunk);

    // The 7 is the seed for the random patterns; the same screen serves both for sending and for
    // the comparison.
    const sim::Screen screen = sim::Pattern(pattern.toStdString(), 7);
    auto com2 = device(2);
    com2->serveOnOpen(
        {.bytes = sim::BandRecords(screen, {.records = records, .fill = fill}),
         .pacing = {.bitsPerSecond = bitsPerSecond, .minChunk = minChunk, .maxChunk = maxChunk, .seed = 3}});
    QCOMPARE(capture(kind, "com2"), CaptureEnd::Drawn);
    QCOMPARE(PictureDifference(m_picture, screen, kind), QString());
    // One caption for each of the 8 rows of a record and one at the end: 8 * 16 + 1 = 129 for four
    // levels, 8 * 8 + 1 = 65 for two. A row reported twice or left out changes the number.
    QCOMPARE(m_window.captions.size(), std::size_t(8 * RecordCount(kind) + 1));
    QCOMPARE(m_window.captions.back(), std::string("fini"));
    // The port must be free by the time the capture returns, not at some later turn of the event
    // loop.
    QVERIFY(!com2->portHeld());
}

void TestCapturePty::bytesAfterScreenNeverRead_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<int>("moreBytes");
    QTest::addColumn<int>("bitsPerSecond"); // 0: flat out

    QTest::newRow("IOGray and a byte more, flat out") << ScreenKind::FourLevel << 1 << 0;
    QTest::newRow("IOGray and 134 bytes more at 9600 bit/s") << ScreenKind::FourLevel << 134 << 9600;
    QTest::newRow("IOWandB and a byte more, flat out") << ScreenKind::TwoLevel << 1 << 0;
}

void TestCapturePty::bytesAfterScreenNeverRead()
{
    QFETCH(ScreenKind, kind);
    QFETCH(int, moreBytes);
    QFETCH(int, bitsPerSecond);

    // The device then keeps the line open and quiet: a capture that waited
    // for what follows the screen would wait until the guard below.
    const sim::Screen screen = sim::Pattern(kind == ScreenKind::TwoLevel ? "random-mono" : "random", 17);
    auto com2 = device(2);
    // The record count is given outright, so the extra bytes follow directly on the last record
    // that this kind of capture takes.
    com2->serveOnOpen({.bytes = sim::BandRecords(screen, {.records = RecordCount(kind), .moreBytes = moreBytes}),
                       .pacing = {.bitsPerSecond = bitsPerSecond}});
    // Not a time limit on the behaviour: only a guard against a test that
    // hangs, gone with the test.
    QTimer guard;
    guard.setSingleShot(true);
    // Sets the flag that Escape sets, so a capture that is stuck ends as Cancelled and fails the
    // comparison below instead of blocking the run.
    QObject::connect(&guard, &QTimer::timeout, [&] { m_window.cancelRequested = true; });
    guard.start(30'000);
    QCOMPARE(capture(kind, "com2"), CaptureEnd::Drawn);
    QCOMPARE(PictureDifference(m_picture, screen, kind), QString());
    QCOMPARE(m_window.captions.back(), std::string(CaptionDrawn));
    QCOMPARE(m_window.captions.size(), std::size_t(8 * RecordCount(kind) + 1));
    QVERIFY(!com2->portHeld());
}

void TestCapturePty::resync_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<int>("dropByte"); // -1: none

    // Each row leaves the first screen short of its full length: startAt cuts off that many
    // leading bytes, dropByte takes out a single one. The capture is thus still waiting for bytes
    // when the silence comes.
    QTest::newRow("IOGray opened in the middle of a screen, then a screen") << ScreenKind::FourLevel << 1000 << -1;
    QTest::newRow("IOGray, a byte lost, then a screen") << ScreenKind::FourLevel << 0 << 700;
    QTest::newRow("IOWandB opened in the middle of a screen, then a screen") << ScreenKind::TwoLevel << 300 << -1;
    QTest::newRow("IOWandB, a byte lost, then a screen") << ScreenKind::TwoLevel << 0 << 1000;
}

void TestCapturePty::resync()
{
    QFETCH(ScreenKind, kind);
    QFETCH(int, startAt);
    QFETCH(int, dropByte);

    // The screen the resync drops is another than the whole one, so that a picture made
    // of it shows; the silence between them is real, twice the one that counts.
    const sim::Screen broken = sim::Pattern(kind == ScreenKind::TwoLevel ? "random-mono" : "random", 13);
    const sim::Screen whole = sim::Pattern(kind == ScreenKind::TwoLevel ? "checker" : "levels");
    auto com2 = device(2);
    // The damaged screen alone never completes a capture. The pause has to be longer than
    // ResyncSilence, or the first bytes of the whole screen would fill up the broken one and the
    // picture would be made of both.
    com2->serveOnOpen(
        {.bytes = sim::Damaged(sim::BandRecords(broken), {.startAt = std::size_t(startAt), .dropByte = dropByte}),
         .afterPause = sim::BandRecords(whole),
         .pauseMilliseconds = int(2 * ResyncSilence.count())});
    QCOMPARE(capture(kind, "com2"), CaptureEnd::Drawn);
    QCOMPARE(PictureDifference(m_picture, whole, kind), QString());

    // The whole screen's rows, and before them the caption from before the capture.
    const std::vector<std::string> &captions = m_window.captions;
    const std::size_t rows = 8 * std::size_t(RecordCount(kind));
    // The tail compared below is rows + 2 captions long, 130 for four levels. More than that must
    // be there, which shows that rows of the broken screen were reported first; it also keeps the
    // iterator arithmetic below inside the vector.
    QVERIFY(captions.size() > rows + 2);
    // The window's first caption has to come back when the broken screen is dropped, and the rows
    // then count from 0 again.
    std::vector<std::string> expected{"Form1"};
    for (std::size_t row = 0; row < rows; ++row)
        expected.push_back(std::to_string(row));
    expected.emplace_back(CaptionDrawn);
    // Only the end of the list is compared, so the test does not fix how many rows of the broken
    // screen were reported before it was dropped.
    QCOMPARE(std::vector<std::string>(captions.end() - std::ptrdiff_t(expected.size()), captions.end()), expected);
    QVERIFY(!com2->portHeld());
}

void TestCapturePty::byteGainedMidScreen_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<int>("extraByte");
    QTest::newRow("IOGray, a byte gained before byte 700") << ScreenKind::FourLevel << 700;
    QTest::newRow("IOWandB, a byte gained before byte 1000") << ScreenKind::TwoLevel << 1000;
}

void TestCapturePty::byteGainedMidScreen()
{
    // Whole a byte early: drawn as it came, garbled from that byte on, since
    // nothing tells it from a good screen; the screen after it is never read.
    QFETCH(ScreenKind, kind);
    QFETCH(int, extraByte);
    const sim::Screen screen = sim::Pattern(kind == ScreenKind::TwoLevel ? "checker" : "levels");
    // One byte more in the middle shifts all that follow it, and the last byte of the screen is
    // left over when the capture has its full count.
    const std::vector<std::uint8_t> garbled = sim::Damaged(sim::BandRecords(screen), {.extraByte = extraByte});
    auto com2 = device(2);
    com2->serveOnOpen({.bytes = garbled,
                       .afterPause = sim::BandRecords(sim::Pattern("random", 5)),
                       .pauseMilliseconds = int(2 * ResyncSilence.count())});
    QCOMPARE(capture(kind, "com2"), CaptureEnd::Drawn);
    // The expected picture is built from the same garbled bytes, so the test pins down exactly
    // what is drawn, not merely that it is wrong.
    const sim::Screen taken = sim::ScreenFromRecords(garbled, kind == ScreenKind::TwoLevel ? 1 : 2);
    QCOMPARE(PictureDifference(m_picture, taken, kind), QString());
    // Proves that the extra byte shows in the picture; without this the test would also pass if
    // the damage had changed nothing.
    QVERIFY(PictureDifference(m_picture, screen, kind) != QString());
    QCOMPARE(m_window.captions.back(), std::string(CaptionDrawn));
}

void TestCapturePty::screensBackToBack_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<int>("bitsPerSecond");    // 0: flat out
    QTest::addColumn<int>("keepMilliseconds"); // how long each screen takes to keep, the line unread
    QTest::addColumn<int>("brokenAfter");      // -1: none; else a screen broken off after this one, then a silence

    QTest::newRow("IOWandB, four at 9600 bit/s") << ScreenKind::TwoLevel << 9600 << 0 << -1;
    QTest::newRow("IOGray, four flat out") << ScreenKind::FourLevel << 0 << 0 << -1;
    // While a screen is kept the thread sleeps and nothing is read. At 9600 bit/s and ten bits a
    // byte, 400 ms is about 384 bytes of the next screen, which must wait in the line and not be
    // lost.
    QTest::newRow("IOGray, four at 9600 bit/s, each kept slowly") << ScreenKind::FourLevel << 9600 << 400 << -1;
    QTest::newRow("IOGray, flat out, one broken off between them") << ScreenKind::FourLevel << 0 << 0 << 1;
}

void TestCapturePty::screensBackToBack()
{
    // Four screens sent back to back, each another: every one of them is
    // drawn, in order, on the one open of the port.
    QFETCH(ScreenKind, kind);
    QFETCH(int, bitsPerSecond);
    QFETCH(int, keepMilliseconds);
    QFETCH(int, brokenAfter);
    const bool twoLevel = kind == ScreenKind::TwoLevel;
    std::vector<sim::Screen> screens;
    for (unsigned seed = 1; seed <= 4; ++seed)
        screens.push_back(sim::Pattern(twoLevel ? "random-mono" : "random", seed));
    Bytes sent, afterPause;
    for (std::size_t n = 0; n < screens.size(); ++n) {
        // With brokenAfter 1, screens 0 and 1 go out first and screens 2 and 3 after the pause.
        // With -1 all four go into sent, and afterPause stays empty.
        Bytes &into = brokenAfter >= 0 && int(n) > brokenAfter ? afterPause : sent;
        const Bytes records = sim::BandRecords(screens[n]);
        into.insert(into.end(), records.begin(), records.end());
        // The broken screen is the first 500 bytes of the one just added. It ends what is sent
        // before the pause, so the silence follows it directly.
        if (int(n) == brokenAfter)
            into.insert(into.end(), records.begin(), records.begin() + 500);
    }
    auto com2 = device(2);
    com2->serveOnOpen({.bytes = sent,
                       .pacing = {.bitsPerSecond = bitsPerSecond},
                       .afterPause = afterPause,
                       .pauseMilliseconds = int(2 * ResyncSilence.count())});

    std::vector<QString> differences;
    CaptionProgress captions(m_window);
    // Not a time limit on the behaviour: a screen lost would have it wait for ever.
    QTimer::singleShot(60'000, [this] { m_window.cancelRequested = true; });
    const CaptureEnd end =
        CaptureScreen(kind, "com2", {m_ports, m_configHome, *m_looks, m_clock, captions, DrawInto(m_picture)}, [&] {
            // Called after each screen drawn. The index is read before push_back adds to the list,
            // so call n compares with screen n, and a screen lost or out of order shows as a
            // difference.
            differences.push_back(PictureDifference(m_picture, screens[differences.size()], kind));
            if (keepMilliseconds > 0)
                QThread::msleep(static_cast<unsigned long>(keepMilliseconds));
            // True asks for another screen and false ends the capture: after the fourth the size
            // is 4, and the capture returns Drawn.
            return differences.size() < screens.size();
        });
    QCOMPARE(end, CaptureEnd::Drawn);
    // Compares with four empty strings, so it checks both that there were four screens and that
    // none of them differed.
    QCOMPARE(differences, std::vector<QString>(screens.size()));
    // The device works on its own, and may finish a moment after the capture has its last byte, so
    // this is tried repeatedly and not asked once.
    QTRY_VERIFY(com2->done());
    QVERIFY(com2->sent());
    QVERIFY(!com2->portHeld());
}

void TestCapturePty::receiveBufferBounded()
{
    // A device that floods the line while nothing reads it (a modal window is
    // open): what the program holds stops at its bound, and holds everything
    // up to it in order. A pseudo-terminal then holds the device back.
    Bytes flood(std::size_t{16} * 1024 * 1024);
    // The added i / 251 keeps the bytes from repeating every 256: they rise by 7 each, but from
    // index 250 to 251 by 8, from 214 to 222. A block dropped or repeated inside the buffer thus
    // shows in the comparison.
    for (std::size_t i = 0; i < flood.size(); ++i)
        flood[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    auto com2 = device(2);
    com2->serveOnOpen({.bytes = flood});
    std::unique_ptr<SerialLine> line = OpenCapturePort("com2", m_configHome, m_ports).line;
    QVERIFY(line);
    // Lets the port take in what it will, for about two seconds at most, and stops early if the
    // device gets rid of the whole flood, which would mean that nothing held it back.
    for (int i = 0; i < 200 && !com2->done(); ++i)
        m_events->waitForEvents(10);
    QVERIFY(!com2->done());

    const std::size_t bound = CaptureLineSettings.receiveBufferBytes;
    // Room for the whole flood, so that the count returned is limited by what the line holds and
    // not by the size asked for.
    Bytes held(flood.size());
    const std::size_t got = line->read(held.data(), held.size());
    QCOMPARE(got, bound);
    QVERIFY(std::equal(held.begin(), held.begin() + std::ptrdiff_t(got), flood.begin()));
}

// Escape is a cancel request from the window, Quit a quit request to the event loop, and HangUp
// the device closing its end of the line.
enum class Ending { Escape, Quit, HangUp };
Q_DECLARE_METATYPE(Ending)

void TestCapturePty::endsWhileWaiting_data()
{
    // Each row sends fewer records than its kind needs, 16 for four levels and 8 for two, so the
    // capture can end only by the ending under test.
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<int>("records");
    QTest::addColumn<CaptureEnd>("expected");

    QTest::newRow("Escape, nothing sent") << Ending::Escape << ScreenKind::FourLevel << 0 << CaptureEnd::Cancelled;
    QTest::newRow("Escape, 8 of 16 records sent")
        << Ending::Escape << ScreenKind::FourLevel << 8 << CaptureEnd::Cancelled;
    QTest::newRow("quit, nothing sent") << Ending::Quit << ScreenKind::TwoLevel << 0 << CaptureEnd::QuitTaken;
    QTest::newRow("quit, 5 of 8 records sent") << Ending::Quit << ScreenKind::TwoLevel << 5 << CaptureEnd::QuitTaken;
    QTest::newRow("hang-up, nothing sent") << Ending::HangUp << ScreenKind::FourLevel << 0 << CaptureEnd::PortGone;
    QTest::newRow("hang-up, 7 of 8 records sent")
        << Ending::HangUp << ScreenKind::TwoLevel << 7 << CaptureEnd::PortGone;
}

void TestCapturePty::endsWhileWaiting()
{
    QFETCH(Ending, ending);
    QFETCH(ScreenKind, kind);
    QFETCH(int, records);
    QFETCH(CaptureEnd, expected);

    auto com2 = device(2);
    // For HangUp the device ends the line itself after the last record; in the other rows it stays
    // open and quiet, and the timer below does the ending.
    com2->serveOnOpen({.bytes = sim::BandRecords(sim::Pattern("random"), {.records = records}),
                       .hangUpAfter = ending == Ending::HangUp});
    // Starts with the caption of a finished capture, so the caption checked afterwards must have
    // been set by this ending.
    m_window.setCaption("fini");
    long looksAtEnding = 0;
    if (ending != Ending::HangUp) {
        // Waits for the device to be done first, so that the records of the row are all sent
        // before the ending comes. The handlers run from inside the capture's own event handling,
        // since capture() below blocks this thread.
        When([&] { return com2->done(); },
             [&] {
                 // Let the capture wait a while on what will never come.
                 QTimer::singleShot(300, [&] {
                     // Taken before the ending is set off, so it covers the waiting alone and not
                     // the work of closing down.
                     looksAtEnding = m_looks->looks;
                     if (ending == Ending::Escape)
                         m_window.cancelRequested = true;
                     else
                         m_events->postQuitRequest();
                 });
             });
    }
    QCOMPARE(capture(kind, "com2"), expected);
    // Escape and quit leave the same caption; only the returned value and the quit request tell
    // them apart.
    QCOMPARE(m_window.caption(), std::string(ending == Ending::HangUp ? CaptionPortGone : CaptionCancelled));
    // Even with records already in, nothing may reach the picture until the screen is complete.
    QVERIFY(Untouched(m_picture));
    QVERIFY(!com2->portHeld());
    // A quit taken during a capture must still be seen by the loops outside it, or the program
    // would go on running; Escape and a hang-up must not leave one behind.
    QCOMPARE(m_events->quitRequested(), ending == Ending::Quit);
    // A sleeping wait looks a few times a second; a spinning one thousands of times.
    if (ending != Ending::HangUp)
        QVERIFY2(looksAtEnding < 200, qPrintable(QStringLiteral("%1 looks").arg(looksAtEnding)));
}

void TestCapturePty::hangUpClosesThePort()
{
    auto com2 = device(2);
    std::unique_ptr<SerialLine> line = OpenCapturePort("com2", m_configHome, m_ports).line;
    QVERIFY(line);
    QVERIFY(com2->portHeld());
    com2->hangUp();
    // The comma runs the pending events before each look at gone(), since the line learns of the
    // hang-up through the event loop.
    QTRY_VERIFY_WITH_TIMEOUT((m_events->processPendingEvents(), line->gone()), 30'000);
    // Closed at once, so that the dead line cannot flood the loop with errors.
    QTRY_VERIFY_WITH_TIMEOUT(!com2->portHeld(), 30'000);
    std::uint8_t byte = 0;
    // Reading from a line that is gone gives no bytes and must not bring it back.
    QCOMPARE(line->read(&byte, 1), std::size_t(0));
    QVERIFY(line->gone());
}

void TestCapturePty::busyPort_data()
{
    QTest::addColumn<QString>("holder");
    QTest::newRow("open here, same name") << "same name";
    QTest::newRow("open here, another name of the device") << "other name";
    QTest::newRow("open in another program") << "other program";
}

void TestCapturePty::busyPort()
{
    QFETCH(QString, holder);
    auto com2 = device(2);
    QVERIFY(QFile::link(link(2), link(3))); // com3 leads to com2's device through com2's link

    std::unique_ptr<SerialLine> held;
    QProcess other;
    if (holder == "other program") {
        // The child gets the full path of the link, because it opens the port directly and has no
        // configuration directory.
        other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-port"), link(2)});
        // The child's word comes after its attempt to open, so from here on the port is known to
        // be held; without the wait the test could get there first.
        QVERIFY(other.waitForReadyRead(30'000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("held"));
    } else {
        held = OpenCapturePort("com2", m_configHome, m_ports).line;
        QVERIFY(held);
    }
    // Only the other-name row asks for com3. It is the same terminal under a second link, so a
    // check that went by names alone would let it through.
    const std::string name = holder == "other name" ? "com3" : "com2";
    QVERIFY(!OpenCapturePort(name, m_configHome, m_ports).line);
    QCOMPARE(capture(ScreenKind::FourLevel, name), CaptureEnd::PortUnavailable);
    // A capture that gets no port must leave the window as it was, with no caption set at all.
    QVERIFY(m_window.captions.empty());

    // Free again once the holder lets go.
    held.reset();
    // The process was started only in the other-program row. Closing its input ends the read in
    // HoldPort(), and waiting for its exit makes sure that the port is closed before the next
    // open.
    if (other.state() != QProcess::NotRunning) {
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30'000));
    }
    // A port refused before must not stay marked as taken. The line opened here is a temporary and
    // closes again at the end of the statement.
    QVERIFY(OpenCapturePort(name, m_configHome, m_ports).line);
}

void TestCapturePty::lockFiles_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("live");
    QTest::newRow("a live ASCII lock") << "ascii" << true;
    QTest::newRow("a live binary lock") << "binary" << true;
    QTest::newRow("a stale ASCII lock") << "ascii" << false;
}

void TestCapturePty::lockFiles()
{
    QFETCH(QString, format);
    QFETCH(bool, live);
    if (!QFileInfo(QStringLiteral("/var/lock/")).isWritable())
        QSKIP("another program's lock file can't be made here: /var/lock is not writable");
    // A process that does nothing, alive for the whole test and with a name that can be checked as
    // the lock's holder.
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(other.waitForStarted());
    // No process ever has a number this high.
    const std::int32_t pid = live ? std::int32_t(other.processId()) : 99'999'999;

    auto com2 = device(2);
    // The lock is named after the device without /dev/ and with slashes replaced: /dev/pts/5 gives
    // pts/5, then pts_5, and the file is LCK..pts_5.
    QString lockName = com2->path().mid(int(std::strlen("/dev/")));
    lockName.replace(QLatin1Char('/'), QLatin1Char('_'));
    QFile lock(QStringLiteral("/var/lock/LCK..") + lockName);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // The ASCII form is the number padded to ten characters and a newline: 4242 becomes six
    // spaces, 4242 and the line end, 11 bytes. The binary form is the four bytes of the number in
    // the machine's own order.
    const QByteArray content = format == "ascii" ? QByteArray::number(pid).rightJustified(10, ' ') + '\n'
                                                 : QByteArray(reinterpret_cast<const char *>(&pid), sizeof pid);
    lock.write(content);
    lock.close();

    PortOpening opening = OpenCapturePort("com2", m_configHome, m_ports);
    // A live lock must be refused with its holder named, the port let go, and the file left byte
    // for byte as the other program wrote it. The test made the file, so it removes it.
    if (live) {
        QVERIFY(!opening.line);
        QCOMPARE(int(opening.failure.cause), int(PortFailure::Cause::Busy));
        QCOMPARE(opening.failure.holderPid, long(pid));
        QCOMPARE(opening.failure.holderName, std::string("sleep"));
        QVERIFY(!com2->portHeld());
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readAll(), content);
        lock.close();
        QVERIFY(lock.remove());
    } else {
        // A lock whose process is gone does not keep the port from opening, and once the line is
        // closed no lock file may remain.
        QVERIFY(opening.line);
        opening.line.reset();
        QVERIFY(!lock.exists());
    }
    other.kill();
    other.waitForFinished();
}

void TestCapturePty::nestedCaptureOnBusyPort()
{
    const sim::Screen screen = sim::Pattern("random-mono", 5);
    std::atomic<bool> go{false};
    auto com2 = device(2);
    com2->serveOnOpen({.bytes = sim::BandRecords(screen), .go = &go});
    // Starts as the value that would be wrong, so the test fails if the timer never fires.
    CaptureEnd nested = CaptureEnd::Drawn;
    // Fires while the capture below is waiting, so the second capture runs inside the first on the
    // same stack. The device holds its screen back until go is set, so the outer capture cannot
    // finish before the nested one has been refused.
    QTimer::singleShot(100, [&] {
        nested = capture(ScreenKind::FourLevel, "com2");
        go = true;
    });
    QCOMPARE(capture(ScreenKind::TwoLevel, "com2"), CaptureEnd::Drawn);
    QCOMPARE(nested, CaptureEnd::PortUnavailable);
    // The refused capture must not have taken bytes from the line or disturbed the one that holds
    // it.
    QCOMPARE(PictureDifference(m_picture, screen, ScreenKind::TwoLevel), QString());
}

void TestCapturePty::nestedCaptureOnOtherPort()
{
    const sim::Screen first = sim::Pattern("random", 11);
    const sim::Screen second = sim::Pattern("levels");
    std::atomic<bool> go{false};
    auto com2 = device(2);
    auto com3 = device(3);
    com2->serveOnOpen({.bytes = sim::BandRecords(first), .go = &go});
    com3->serveOnOpen(
        {.bytes = sim::BandRecords(second), .pacing = {.bitsPerSecond = 200'000, .minChunk = 1, .maxChunk = 64}});

    // Both start as failures, so a timer that never ran cannot pass for a good nested capture.
    CaptureEnd nested = CaptureEnd::PortUnavailable;
    QString nestedPicture = QStringLiteral("not drawn");
    QTimer::singleShot(100, [&] {
        nested = capture(ScreenKind::FourLevel, "com3");
        // Compared at once, because the outer capture draws into the same picture afterwards. Its
        // screen is only sent after go is set, so the two cannot mix here.
        nestedPicture = PictureDifference(m_picture, second, ScreenKind::FourLevel);
        go = true;
    });
    QCOMPARE(capture(ScreenKind::FourLevel, "com2"), CaptureEnd::Drawn);
    QCOMPARE(nested, CaptureEnd::Drawn);
    QCOMPARE(nestedPicture, QString());
    QCOMPARE(PictureDifference(m_picture, first, ScreenKind::FourLevel), QString());
}

void TestCapturePty::modalWindowWhileScreenArrives()
{
    // A modal window's loop holds the capture while the whole screen arrives,
    // paced as the device sends it; the capture reads nothing meanwhile.
    const sim::Screen screen = sim::Pattern("random", 21);
    auto com2 = device(2);
    com2->serveOnOpen({.bytes = sim::BandRecords(screen), .pacing = {.bitsPerSecond = 38'400}});
    bool modalSawFullScreen = false;
    QTimer::singleShot(50, [&] {
        QEventLoop modal;
        // The modal loop cannot end before the device is done, since its quit hangs on that. Until
        // then the capture stays suspended beneath it on the stack.
        When([&] { return com2->done(); },
             [&] {
                 // Gives the last bytes another 200 ms to come in while the modal loop still runs.
                 // The timer belongs to modal, so it cannot fire once that loop is destroyed.
                 QTimer::singleShot(200, &modal, [&] {
                     // Noted before the capture resumes, so it shows that the whole screen went
                     // out while nobody was reading it.
                     modalSawFullScreen = com2->sent();
                     modal.quit();
                 });
             });
        modal.exec();
    });
    QCOMPARE(capture(ScreenKind::FourLevel, "com2"), CaptureEnd::Drawn);
    QVERIFY(modalSawFullScreen);
    QCOMPARE(PictureDifference(m_picture, screen, ScreenKind::FourLevel), QString());
}

// Written out instead of using QTEST_MAIN, because busyPort() starts this same binary again as the
// other program.
int main(int argc, char **argv)
{
    // Comes before the application is made, since HoldPort() makes its own and there may be only
    // one, and before QTest sees an option that it does not know.
    if (argc == 3 && std::string(argv[1]) == "--hold-port")
        return HoldPort(argc, argv);
    QCoreApplication application(argc, argv);
    TestCapturePty test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capture_pty.moc"
