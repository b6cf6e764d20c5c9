// SPDX-License-Identifier: MIT
// The window's session around its captures (the series, the recording, Keep
// receiving) over fake ports, files and clock: which screens a capture takes
// on its one open of the port, how it ends, and the files written, decoded.
// No row waits on the line: the fake line delivers at once and the fake clock
// takes the silences.
#include "capture_progress.h"
#include "capture_session.h"
#include "command_error.h"
#include "fake_clock.h"
#include "fake_event_loop.h"
#include "fake_files.h"
#include "fake_serial_ports.h"
#include "helpers/scaled_picture.h"
#include "helpers/sim_planes.h"
#include "screen.h"
#include "screen_capture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <utility>

Q_DECLARE_METATYPE(CaptureEnd)

namespace {

// Com2 without a link of the user's: the machine's second port.
constexpr char Com2Device[] = "/dev/ttyS1";

// What a person does while the capture waits with nothing left on the line,
// one at each such wait, in order.
enum class Action { Escape, SeriesOff, RecordingOff, KeepOff, Quit };

Action ActionNamed(const QString &name)
{
    if (name == QLatin1String("escape"))
        return Action::Escape;
    if (name == QLatin1String("series-off"))
        return Action::SeriesOff;
    if (name == QLatin1String("recording-off"))
        return Action::RecordingOff;
    if (name == QLatin1String("keep-off"))
        return Action::KeepOff;
    return Action::Quit;
}

// The window's caption progress as far as the session needs it: a stop asked
// by the session (nothing holds the capture any more) or by Escape.
class StopProgress : public CaptureProgress
{
public:
    bool cancelRequested() override { return std::exchange(stop, false); }
    bool stop = false;
};

// One capture run as the window runs it, over the fakes.
struct SessionRun
{
    FakeClock clock;
    FakeEventLoop events;
    FakeSerialPorts ports;
    std::shared_ptr<FakeDevice> device = ports.add(Com2Device);
    FakeFiles files;
    CaptureSession session{files};
    StopProgress progress;
    std::vector<ScreenPlanes> shown;
    QList<Action> actions;
    int actionsTaken = 0;
    int scale = 1;
    const std::string configHome;

    SessionRun()
    {
        events.clock = &clock;
        device->clock = &clock;
        QObject::connect(&session, &CaptureSession::cancelled, [this] { progress.stop = true; });
        events.onWait = [this](int wait) {
            // Not a limit on the behaviour: a capture that never ends would hang the test.
            if (wait > 100'000)
                events.quit = true;
            if (!device->deliveries.empty() || actionsTaken == actions.size())
                return;
            switch (actions.at(actionsTaken++)) {
            case Action::Escape:
                progress.stop = true;
                break;
            case Action::SeriesOff:
                session.cancelSeries();
                break;
            case Action::RecordingOff:
                session.cancelRecording();
                break;
            case Action::KeepOff:
                session.setKeepReceiving(false);
                break;
            case Action::Quit:
                events.quit = true;
                break;
            }
        };
    }

    // The screens sent back to back, or each after `apart` of silence.
    void send(const std::vector<sim::Screen> &screens, std::chrono::milliseconds apart = {})
    {
        for (const sim::Screen &screen : screens) {
            if (apart.count() > 0)
                device->silence(apart);
            device->deliver(sim::BandRecords(screen));
        }
    }

    CaptureEnd capture(ScreenKind kind)
    {
        const CaptureContext context{ports,    configHome,
                                     events,   clock,
                                     progress, [this](const ScreenPlanes &planes) { shown.push_back(planes); }};
        return session.capture(kind, "com2", context, [this] { return scale; });
    }

    // How many times the file was written.
    int writesOf(const std::string &name) const
    {
        return static_cast<int>(std::count(files.log.begin(), files.log.end(), "write " + name));
    }
};

std::vector<sim::Screen> RandomScreens(int count, unsigned firstSeed, bool twoLevel = false)
{
    std::vector<sim::Screen> screens;
    screens.reserve(std::size_t(count));
    for (int n = 0; n < count; ++n)
        screens.push_back(sim::Pattern(twoLevel ? "random-mono" : "random", firstSeed + unsigned(n)));
    return screens;
}

QImage Decoded(const FakeFiles::Bytes &bytes)
{
    return QImage::fromData(bytes.data(), static_cast<int>(bytes.size())).convertToFormat(QImage::Format_RGB32);
}

// Every frame of a GIF in memory, each composed as a viewer shows it, and its time.
struct Frames
{
    std::vector<QImage> images;
    std::vector<int> milliseconds;
    int loops = 0;
};

Frames DecodedFrames(const FakeFiles::Bytes &bytes)
{
    QByteArray data(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "gif");
    Frames frames;
    frames.loops = reader.loopCount();
    for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
        frames.images.push_back(image.convertToFormat(QImage::Format_RGB32));
        frames.milliseconds.push_back(reader.nextImageDelay());
    }
    return frames;
}

} // namespace

class TestCaptureSession : public QObject
{
    Q_OBJECT

private slots:
    void goesOnAndEnds_data();
    void goesOnAndEnds();
    void series_data();
    void series();
    void recording_data();
    void recording();
    void fileThatCannotBeWritten_data();
    void fileThatCannotBeWritten();
};

void TestCaptureSession::goesOnAndEnds_data()
{
    QTest::addColumn<bool>("series");
    QTest::addColumn<bool>("keepReceiving");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<int>("apartMs"); // the silence before each screen
    QTest::addColumn<bool>("portGoes");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<CaptureEnd>("end");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("actionsTaken");

    // Three screens are sent in every row.
    QTest::newRow("nothing on: one screen, the rest left on the line")
        << false << false << false << 0 << false << "" << CaptureEnd::Drawn << 1 << 0;
    QTest::newRow("keep receiving: every screen, until Escape")
        << false << true << false << 0 << false << "escape" << CaptureEnd::Cancelled << 3 << 1;
    QTest::newRow("keep receiving: screens a minute apart")
        << false << true << false << 60'000 << false << "escape" << CaptureEnd::Cancelled << 3 << 1;
    QTest::newRow("keep receiving, turned off while waiting")
        << false << true << false << 0 << false << "keep-off" << CaptureEnd::Cancelled << 3 << 1;
    QTest::newRow("keep receiving, the port gone")
        << false << true << false << 0 << true << "" << CaptureEnd::PortGone << 3 << 0;
    QTest::newRow("keep receiving, the program quitting")
        << false << true << false << 0 << false << "quit" << CaptureEnd::QuitTaken << 3 << 1;
    QTest::newRow("the series, turned off while waiting")
        << true << false << false << 0 << false << "series-off" << CaptureEnd::Cancelled << 3 << 1;
    QTest::newRow("the recording, turned off while waiting")
        << false << false << true << 0 << false << "recording-off" << CaptureEnd::Cancelled << 3 << 1;
    QTest::newRow("the series off, keep receiving holds the capture")
        << true << true << false << 0 << false << "series-off escape" << CaptureEnd::Cancelled << 3 << 2;
    QTest::newRow("the recording off, the series holds the capture")
        << true << false << true << 0 << false << "recording-off series-off" << CaptureEnd::Cancelled << 3 << 2;
    QTest::newRow("everything on, Escape ends it all")
        << true << true << true << 0 << false << "escape" << CaptureEnd::Cancelled << 3 << 1;
}

void TestCaptureSession::goesOnAndEnds()
{
    QFETCH(bool, series);
    QFETCH(bool, keepReceiving);
    QFETCH(bool, recording);
    QFETCH(int, apartMs);
    QFETCH(bool, portGoes);
    QFETCH(QString, actions);
    QFETCH(CaptureEnd, end);
    QFETCH(int, shown);
    QFETCH(int, actionsTaken);
    const QTemporaryDir folder;
    SessionRun run;
    for (const QString &action : actions.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        run.actions << ActionNamed(action);
    if (series)
        run.session.startSeries(folder.path());
    run.session.setKeepReceiving(keepReceiving);
    if (recording)
        run.session.startRecording(folder.filePath(QStringLiteral("session.gif")), 1);
    const std::vector<sim::Screen> screens = RandomScreens(3, 40);
    run.send(screens, std::chrono::milliseconds(apartMs));
    run.device->goneWhenDrained = portGoes;
    const QSignalSpy taken(&run.session, &CaptureSession::screenTaken);

    QCOMPARE(run.capture(ScreenKind::FourLevel), end);
    QCOMPARE(int(run.shown.size()), shown);
    // Each screen counts for the session's indicator while one is on.
    QCOMPARE(int(taken.count()), series || keepReceiving || recording ? shown : 0);
    for (std::size_t n = 0; n < run.shown.size(); ++n)
        QCOMPARE(run.shown[n], PlanesOf(screens[n]));
    QCOMPARE(run.actionsTaken, actionsTaken);
    // One open of the port for them all, closed at the end; nothing read past the last screen taken.
    QCOMPARE(run.device->opens, 1);
    QVERIFY(!run.device->open);
    QCOMPARE(run.device->undelivered(), std::size_t(3 - shown) * 16 * sim::RecordBytes);
    // However it ended, nothing holds the next capture.
    QVERIFY(!run.session.goesOn());
    // Only what was on wrote anything.
    QCOMPARE(run.writesOf(folder.filePath(QStringLiteral("session.gif")).toStdString()), recording ? shown : 0);
    QCOMPARE(int(run.files.content.size()), (series ? shown : 0) + (recording ? 1 : 0));
}

void TestCaptureSession::series_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("twoLevel");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QStringList>("written");

    QTest::newRow("an empty folder, 1×") << QStringList{} << false << 1
                                         << QStringList{"screen-0001.png", "screen-0002.png", "screen-0003.png"};
    QTest::newRow("after the highest number there, 3×")
        << QStringList{"screen-0005.png", "screen-0002.png", "notes.txt"} << false << 3
        << QStringList{"screen-0006.png", "screen-0007.png", "screen-0008.png"};
    QTest::newRow("two-level screens, 2×")
        << QStringList{} << true << 2 << QStringList{"screen-0001.png", "screen-0002.png", "screen-0003.png"};
}

void TestCaptureSession::series()
{
    QFETCH(QStringList, existing);
    QFETCH(bool, twoLevel);
    QFETCH(int, scale);
    QFETCH(QStringList, written);
    QTemporaryDir folder;
    for (const QString &name : existing) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    SessionRun run;
    run.scale = scale;
    run.actions << Action::SeriesOff;
    run.session.startSeries(folder.path());
    const std::vector<sim::Screen> screens = RandomScreens(3, 50, twoLevel);
    run.send(screens);

    QCOMPARE(run.capture(twoLevel ? ScreenKind::TwoLevel : ScreenKind::FourLevel), CaptureEnd::Cancelled);
    QStringList names;
    for (const auto &[name, bytes] : run.files.content)
        names << QFileInfo(QString::fromStdString(name)).fileName();
    QCOMPARE(names, written);
    for (int n = 0; n < written.size(); ++n) {
        const std::string name = folder.filePath(written[n]).toStdString();
        QCOMPARE(
            ScaledDifference(Decoded(run.files.content.at(name)), PlanesOf(screens[std::size_t(n)], twoLevel), scale),
            QString());
    }
    QVERIFY(!run.session.seriesOn());
}

void TestCaptureSession::recording_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("twoLevel");
    QTest::addColumn<QList<int>>("seeds");  // the screens sent, by their random seed
    QTest::addColumn<QList<int>>("frames"); // the screen each frame shows, by its seed
    QTest::addColumn<QList<int>>("delays"); // each frame's time in milliseconds

    QTest::newRow("three screens at 2×, 2 s each")
        << 2 << 2.0 << false << QList<int>{21, 22, 23} << QList<int>{21, 22, 23} << QList<int>{2000, 2000, 2000};
    QTest::newRow("1×, 0.5 s") << 1 << 0.5 << false << QList<int>{21, 22} << QList<int>{21, 22} << QList<int>{500, 500};
    QTest::newRow("a screen that changed nothing lengthens the frame before it")
        << 1 << 1.0 << false << QList<int>{31, 31, 32, 32, 32} << QList<int>{31, 32} << QList<int>{2000, 3000};
    QTest::newRow("the same screen again after another is a frame of its own")
        << 3 << 0.25 << false << QList<int>{31, 32, 31} << QList<int>{31, 32, 31} << QList<int>{250, 250, 250};
    QTest::newRow("two-level screens in the four grays' table")
        << 2 << 1.0 << true << QList<int>{41, 42} << QList<int>{41, 42} << QList<int>{1000, 1000};
    QTest::newRow("no screen: no file") << 1 << 1.0 << false << QList<int>{} << QList<int>{} << QList<int>{};
}

void TestCaptureSession::recording()
{
    QFETCH(int, scale);
    QFETCH(double, seconds);
    QFETCH(bool, twoLevel);
    QFETCH(QList<int>, seeds);
    QFETCH(QList<int>, frames);
    QFETCH(QList<int>, delays);
    const std::string name = "/rec/session.gif";
    SessionRun run;
    run.actions << Action::RecordingOff;
    // The scale the recording was started at, whatever the menu says later.
    run.scale = scale + 1;
    run.session.startRecording(QString::fromStdString(name), scale);
    run.session.setFrameSeconds(seconds);
    QCOMPARE(run.session.recordingFile(), QString::fromStdString(name));
    std::vector<sim::Screen> screens;
    for (const int seed : seeds)
        screens.push_back(sim::Pattern(twoLevel ? "random-mono" : "random", unsigned(seed)));
    run.send(screens);

    QCOMPARE(run.capture(twoLevel ? ScreenKind::TwoLevel : ScreenKind::FourLevel), CaptureEnd::Cancelled);
    QVERIFY(!run.session.recording());
    QCOMPARE(run.session.recordingFile(), QString());
    // Written whole after every screen, and never before the first.
    QCOMPARE(run.writesOf(name), int(seeds.size()));
    if (frames.isEmpty()) {
        QVERIFY(run.files.content.empty());
        return;
    }
    const Frames decoded = DecodedFrames(run.files.content.at(name));
    QCOMPARE(int(decoded.images.size()), int(frames.size()));
    QCOMPARE(decoded.loops, -1); // for ever
    for (int n = 0; n < frames.size(); ++n) {
        const ScreenPlanes planes =
            PlanesOf(sim::Pattern(twoLevel ? "random-mono" : "random", unsigned(frames[n])), twoLevel);
        QCOMPARE(ScaledDifference(decoded.images[std::size_t(n)], planes, scale), QString());
        QCOMPARE(decoded.milliseconds[std::size_t(n)], delays[n]);
    }
}

void TestCaptureSession::fileThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("recordingFails"); // else the series
    QTest::addColumn<bool>("keepReceiving");
    QTest::addColumn<int>("failingWrite"); // of the file that fails, from 1
    QTest::addColumn<int>("shown");

    QTest::newRow("the series' first file") << false << false << 1 << 1;
    QTest::newRow("the series' second file, Keep receiving on") << false << true << 2 << 2;
    QTest::newRow("the recording's first frame") << true << false << 1 << 1;
    QTest::newRow("the recording's second frame, Keep receiving on") << true << true << 2 << 2;
}

void TestCaptureSession::fileThatCannotBeWritten()
{
    // The screen is shown, its file can't be written: the capture ends with
    // the error, the port closed, and the series, the recording and Keep
    // receiving all end; what was written before stays.
    QFETCH(bool, recordingFails);
    QFETCH(bool, keepReceiving);
    QFETCH(int, failingWrite);
    QFETCH(int, shown);
    const QTemporaryDir folder;
    SessionRun run;
    run.actions << Action::Escape;
    run.session.startSeries(folder.path());
    run.session.setKeepReceiving(keepReceiving);
    const std::string recordingName = folder.filePath(QStringLiteral("rec.gif")).toStdString();
    run.session.startRecording(QString::fromStdString(recordingName), 1);
    const std::string failing =
        recordingFails ? recordingName
                       : folder.filePath(QStringLiteral("screen-000%1.png").arg(failingWrite)).toStdString();
    run.files.writeFailures[failing] = FileFailure{ENOSPC};
    if (recordingFails && failingWrite > 1) {
        // Each frame rewrites the one file: its writes fail from the nth on.
        run.events.onPendingEvents = [&run, &failing, failingWrite](int) {
            if (run.writesOf(failing) == failingWrite - 1)
                run.files.writeOutcomes[failing] = WriteOutcome::CannotCreate;
        };
    } else {
        run.files.writeOutcomes[failing] = WriteOutcome::CannotCreate;
    }
    const std::vector<sim::Screen> screens = RandomScreens(3, 60);
    run.send(screens);

    QString message;
    try {
        run.capture(ScreenKind::FourLevel);
    } catch (const CommandError &error) {
        message = QString::fromUtf8(error.what());
    }
    QCOMPARE(message, QStringLiteral("Ne peut créer le fichier %1").arg(QString::fromStdString(failing)));
    QCOMPARE(int(run.shown.size()), shown);
    QVERIFY(!run.device->open);
    QVERIFY(!run.session.seriesOn());
    QVERIFY(!run.session.recording());
    QVERIFY(!run.session.keepReceiving());
    QCOMPARE(run.actionsTaken, 0);
    // The series' files of the screens before stay, and the recording as its last frame left it.
    const bool firstSeriesFileFailed = !recordingFails && failingWrite == 1;
    QCOMPARE(run.files.content.contains(folder.filePath(QStringLiteral("screen-0001.png")).toStdString()),
             !firstSeriesFileFailed);
    const int framesKept = shown - 1;
    if (framesKept == 0)
        QVERIFY(!run.files.content.contains(recordingName));
    else
        QCOMPARE(int(DecodedFrames(run.files.content.at(recordingName)).images.size()), framesKept);
}

QTEST_MAIN(TestCaptureSession)
#include "tst_capture_session.moc"
