// SPDX-License-Identifier: MIT
// corvane-capture's progress line and the files its screens go to: the texts
// a person reads on the terminal, in the closing message, and the names written.
#include "capture_options.h"
#include "command_error.h"
#include "fake_clock.h"
#include "fake_files.h"
#include "image_bitmap.h"
#include "screen_output.h"
#include "terminal_progress.h"
#include "tool_progress.h"

#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

// Shows up in the waiting texts, so the literal in progressTexts_data that ends in "waiting for
// the next on com2 (/dev/ttyS1)" has to change with it.
constexpr char Port[] = "com2 (/dev/ttyS1)";
// Records are numbered from 0, so the last one of a screen is 15; the rows spell this total out as
// "of 16 records".
constexpr int GrayRecords = 16;

// The progress line on a pseudo-terminal, as a person's terminal shows it:
// each text the tool put up in place of the last.
// The stream of the terminal line under test, for the progress line's writer.
std::FILE *terminalStream = nullptr;

// A plain function handed to TerminalProgress as its writer; it holds no state, so the stream
// reaches it through terminalStream, which the test sets before any progress is reported.
void writeToTerminal(std::string_view text)
{
    // Written by length, since a string_view need not end in a null character.
    std::fwrite(text.data(), 1, text.size(), terminalStream);
    // Without the flush the text could still sit in the stdio buffer when shown() reads the other
    // end of the terminal.
    std::fflush(terminalStream);
}

// Owns both ends of one pseudo-terminal: the tool's text goes in through stream() and shown()
// reads it back from the master end. A failed openpty leaves stream() null, which the test has to
// check before it writes.
class TerminalLine
{
public:
    TerminalLine()
    {
        int terminal = -1;
        // On failure the members keep their initial values, so the destructor finds nothing to
        // close.
        if (::openpty(&m_master, &terminal, nullptr, nullptr, nullptr) != 0)
            return;
        ::fcntl(m_master, F_SETFL, O_NONBLOCK);
        // The stream takes over the terminal's descriptor, so the fclose in the destructor closes
        // it and no member has to keep the number.
        m_stream = ::fdopen(terminal, "w");
    }
    ~TerminalLine()
    {
        if (m_stream)
            std::fclose(m_stream);
        if (m_master >= 0)
            ::close(m_master);
    }
    // A copy would close the same stream and descriptor a second time.
    TerminalLine(const TerminalLine &) = delete;
    TerminalLine &operator=(const TerminalLine &) = delete;

    std::FILE *stream() const { return m_stream; }

    // Every text shown so far, "PROGRAM: " and the erasing left out.
    QStringList shown()
    {
        // The master end is non-blocking: once everything written so far is read, read returns -1
        // and the loop ends, where a blocking read would wait for more. What was read is added to
        // m_output, so a later call returns the earlier texts as well.
        char buffer[4096];
        for (ssize_t got = 0; (got = ::read(m_master, buffer, sizeof buffer)) > 0;)
            m_output.append(buffer, static_cast<qsizetype>(got));
        QStringList texts;
        // A carriage return takes the cursor back to the start of the line, so splitting there
        // gives one piece for each text put up in place of the last.
        for (QByteArray text : m_output.split('\r')) {
            text.replace("\x1b[K", "");
            // Pieces without the program's name are dropped, such as the empty one before the
            // first carriage return. The prefix is 17 characters long, the number cut off below:
            // 15 for the name and 2 for the colon and space.
            if (text.startsWith("corvane-capture: "))
                texts << QString::fromUtf8(text.mid(17));
        }
        return texts;
    }

private:
    int m_master = -1;
    std::FILE *m_stream = nullptr;
    QByteArray m_output;
};

// A screen of all four levels, so that every format has its colours.
ScreenPlanes GrayScreen()
{
    ScreenPlanes planes{};
    // The cast keeps the low eight bits: the bytes run 3, 10, 17 and so on, reach 255 at i = 36
    // and go on with 6 at i = 37 (262 - 256). As 7 is odd, 256 bytes in a row take every value
    // once.
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return planes;
}

} // namespace

// Qt Test runs a test's _data slot first and then the test once for each row, so every row gets
// objects of its own. screenOutputFailure has no rows and runs once.
class TestCaptureTool : public QObject
{
    Q_OBJECT

private slots:
    void progressTexts_data();
    void progressTexts();
    void stopAndTimeOut_data();
    void stopAndTimeOut();
    void screenOutput_data();
    void screenOutput();
    void screenOutputFailure();
};

void TestCaptureTool::progressTexts_data()
{
    // Events: rN record N received, d a screen drawn, x a resync.
    QTest::addColumn<bool>("numbered");
    // N counts from 0, so r0 reads as "received 1 of 16 records".
    QTest::addColumn<QString>("events");
    QTest::addColumn<QStringList>("shown");
    // What got() says after the last event, the text for the closing message; it can differ from
    // the last text on the line.
    QTest::addColumn<QString>("got");
    // Ends the texts put up between screens: after a resync, and after a drawn screen when the
    // screens are numbered.
    const QString waiting = QStringLiteral("; waiting for the next on com2 (/dev/ttyS1) (Ctrl+C to stop)");

    QTest::newRow("nothing came") << false << "" << QStringList{} << "0 of 16 records received";
    QTest::newRow("records counted as they come")
        << false << "r0 r1 r2"
        << QStringList{"received 1 of 16 records", "received 2 of 16 records", "received 3 of 16 records"}
        << "3 of 16 records received";
    // After the resync the count is back at 0, and got() still tells in parentheses how far the
    // dropped screen came.
    QTest::newRow("a resync: how far the dropped screen got")
        << false << "r0 r1 r2 r3 r4 r5 r6 r7 x" << QStringList{"received 1 of 16 records",
                                                               "received 2 of 16 records",
                                                               "received 3 of 16 records",
                                                               "received 4 of 16 records",
                                                               "received 5 of 16 records",
                                                               "received 6 of 16 records",
                                                               "received 7 of 16 records",
                                                               "received 8 of 16 records",
                                                               "the screen broke off after 8 of 16 records" + waiting}
        << "0 of 16 records received (a screen broke off after 8 of 16 records)";
    // The first record of the next screen makes got() forget the break: 1 of 16, with no
    // parentheses.
    QTest::newRow("a resync, then records of the next screen")
        << false << "r0 r1 x r0"
        << QStringList{"received 1 of 16 records", "received 2 of 16 records",
                       "the screen broke off after 2 of 16 records" + waiting, "received 1 of 16 records"}
        << "1 of 16 records received";
    // The count comes from the record's number, not from how many were reported: r15 alone gives
    // 15 + 1 = 16. The drawn screen puts up no text here, though got() counts it.
    QTest::newRow("one screen, not numbered: no count shown")
        << false << "r15 d" << QStringList{"received 16 of 16 records"} << "1 screen received";
    QTest::newRow("numbered: the screens counted")
        << true << "r15 d" << QStringList{"screen 1: received 16 of 16 records", "1 screen received" + waiting}
        << "1 screen received";
    // Records belong to the screen after those drawn, so two drawn screens make the next one
    // "screen 3".
    QTest::newRow("numbered: records of the next after two screens")
        << true << "d d r0 r1"
        << QStringList{"1 screen received" + waiting, "2 screens received" + waiting,
                       "screen 3: received 1 of 16 records", "screen 3: received 2 of 16 records"}
        << "2 screens received and 2 of 16 records of the next";
    QTest::newRow("numbered: the next screen broke off")
        << true << "d r0 r1 r2 x"
        << QStringList{"1 screen received" + waiting, "screen 2: received 1 of 16 records",
                       "screen 2: received 2 of 16 records", "screen 2: received 3 of 16 records",
                       "the screen broke off after 3 of 16 records" + waiting}
        << "1 screen received (the next broke off after 3 of 16 records)";
    QTest::newRow("numbered: a resync forgotten once a screen is in")
        << true << "r0 x d"
        << QStringList{"screen 1: received 1 of 16 records", "the screen broke off after 1 of 16 records" + waiting,
                       "1 screen received" + waiting}
        << "1 screen received";
}

void TestCaptureTool::progressTexts()
{
    QFETCH(bool, numbered);
    QFETCH(QString, events);
    QFETCH(QStringList, shown);
    QFETCH(QString, got);
    // Declared before the progress objects and so destroyed after them: the stream stays open for
    // as long as they could write to it.
    TerminalLine terminal;
    QVERIFY(terminal.stream());
    terminalStream = terminal.stream();
    TerminalProgress line(writeToTerminal, true, "corvane-capture");
    const FakeClock clock;
    const volatile std::sig_atomic_t noStop = 0;
    ToolProgress progress(line, clock, GrayRecords, Port, std::nullopt, numbered, noStop);

    int screens = 0;
    // Skipping empty parts makes the empty string of the first row mean no events at all. A drawn
    // screen is reported by its index from 0, while the texts count from 1.
    for (const QString &event : events.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (event == QLatin1String("d"))
            progress.screenDrawn(screens++);
        else if (event == QLatin1String("x"))
            progress.resynced();
        else
            progress.recordReceived(event.mid(1).toInt());
    }
    QCOMPARE(terminal.shown(), shown);
    QCOMPARE(QString::fromStdString(progress.got()), got);
    // Only drawn screens count; a resync adds none.
    QCOMPARE(progress.screens(), screens);
}

void TestCaptureTool::stopAndTimeOut_data()
{
    QTest::addColumn<int>("stopSignal");
    // Only a negative value means no deadline; 0 would be a deadline at the clock's start.
    QTest::addColumn<int>("deadlineMs"); // from the clock's start; -1: none
    QTest::addColumn<int>("nowMs");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("timedOut");
    QTest::newRow("no stop, no time-out, however long") << 0 << -1 << 86'400'000 << false << false;
    QTest::newRow("a stop signal") << 15 << -1 << 0 << true << false;
    QTest::newRow("before the deadline") << 0 << 2500 << 2499 << false << false;
    // The deadline itself already counts as passed: 2499 ms goes on, 2500 ms ends the capture.
    QTest::newRow("at the deadline") << 0 << 2500 << 2500 << true << true;
    QTest::newRow("past the deadline") << 0 << 2500 << 9000 << true << true;
    // A stop at 100 ms of 2500 cancels too, but must not be reported as a time-out.
    QTest::newRow("a stop signal before the deadline: no time-out") << 2 << 2500 << 100 << true << false;
}

void TestCaptureTool::stopAndTimeOut()
{
    QFETCH(int, stopSignal);
    QFETCH(int, deadlineMs);
    QFETCH(int, nowMs);
    QFETCH(bool, cancel);
    QFETCH(bool, timedOut);
    // The writer drops its text: this test looks at the answers alone and needs no terminal.
    TerminalProgress line([](std::string_view) {}, false, "corvane-capture");
    FakeClock clock;
    std::optional<Clock::TimePoint> deadline;
    // Taken before the clock is advanced, so that nowMs and deadlineMs count from the same start.
    if (deadlineMs >= 0)
        deadline = clock.now() + std::chrono::milliseconds(deadlineMs);
    const volatile std::sig_atomic_t stop = stopSignal;
    ToolProgress progress(line, clock, GrayRecords, Port, deadline, false, stop);
    clock.advance(std::chrono::milliseconds(nowMs));
    // True for a stop signal and for a passed deadline alike; timedOut() is what tells the two
    // apart.
    QCOMPARE(progress.cancelRequested(), cancel);
    QCOMPARE(progress.timedOut(), timedOut);
}

void TestCaptureTool::screenOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("screens");
    QTest::addColumn<QStringList>("written"); // each write, in order, with the file's first bytes
    QTest::addColumn<QString>("kept");
    // The file the next screen would go to, given as it is, without the quotes that the kept text
    // may add.
    QTest::addColumn<QString>("next");
    // Each begins with a space because the test joins a file's name and its first bytes with one.
    // The bytes are read as Latin-1, so the PNG's first byte, 0x89, becomes the character of the
    // same number.
    const QString bmp = QStringLiteral(" BM"), png = QStringLiteral(" \x89PNG"), gif = QStringLiteral(" GIF89a");

    QTest::newRow("the one file, nothing yet") << QStringList{"-o", "s.png"} << 0 << QStringList{} << "nothing written"
                                               << "s.png";
    QTest::newRow("the one file") << QStringList{"-o", "s.png"} << 1 << QStringList{"s.png" + png} << "kept in s.png"
                                  << "s.png";
    // The name stays as given; no extension is added for the format chosen.
    QTest::newRow("no extension: BMP") << QStringList{"-o", "d/s"} << 1 << QStringList{"d/s" + bmp} << "kept in d/s"
                                       << "d/s";
    QTest::newRow("numbered, one so far") << QStringList{"-n", "3", "-o", "d/shot.png"} << 1
                                          << QStringList{"d/shot-0001.png" + png} << "kept in d/shot-0001.png"
                                          << "d/shot-0002.png";
    // Several files are told as a range, from the first name to the last.
    QTest::newRow("numbered, three") << QStringList{"-n", "0", "-o", "d/shot.bmp"} << 3
                                     << QStringList{"d/shot-0001.bmp" + bmp, "d/shot-0002.bmp" + bmp,
                                                    "d/shot-0003.bmp" + bmp}
                                     << "kept in d/shot-0001.bmp to d/shot-0003.bmp"
                                     << "d/shot-0004.bmp";
    QTest::newRow("an animation, nothing yet")
        << QStringList{"-n", "0", "-o", "my shot.gif", "--delay", "1"} << 0 << QStringList{} << "nothing written"
        << "my shot.gif";
    QTest::newRow("numbered, not a GIF: names quoted as a shell would")
        << QStringList{"-n", "2", "-o", "my shot.png"} << 2
        << QStringList{"my shot-0001.png" + png, "my shot-0002.png" + png}
        << "kept in 'my shot-0001.png' to 'my shot-0002.png'"
        << "my shot-0003.png";
    QTest::newRow("one GIF, not an animation")
        << QStringList{"-o", "s.gif"} << 1 << QStringList{"s.gif" + gif} << "kept in s.gif"
        << "s.gif";
    // The same name three times: each screen writes the one file again, so neither the kept text
    // nor the next name gets a number.
    QTest::newRow("an animation: one file, written whole after each screen")
        << QStringList{"-n", "0", "-o", "s.gif"} << 3 << QStringList{"s.gif" + gif, "s.gif" + gif, "s.gif" + gif}
        << "kept in s.gif"
        << "s.gif";
    QTest::newRow("an animation, mono") << QStringList{"-m", "-n", "2", "-o", "wb.gif"} << 1
                                        << QStringList{"wb.gif" + gif} << "kept in wb.gif"
                                        << "wb.gif";
}

void TestCaptureTool::screenOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, screens);
    QFETCH(QStringList, written);
    QFETCH(QString, kept);
    QFETCH(QString, next);
    std::vector<std::string> words;
    for (const QString &argument : arguments)
        words.push_back(argument.toStdString());
    const CaptureOptions options = ParseCaptureOptions(words);
    FakeFiles files;
    ScreenOutput output(options, files);
    ScreenPlanes screen = GrayScreen();
    // With every byte alike the planes are equal to each other, and 0x5a has both set and clear
    // bits.
    if (options.kind == ScreenKind::TwoLevel)
        screen.fill(0x5a);

    QStringList writes;
    for (int n = 0; n < screens; ++n) {
        output.keep(screen);
        // A log entry reads "write NAME", and the first six characters are "write ". This relies
        // on the write being the last thing keep() did with the files.
        const std::string name = files.log.back().substr(6);
        // Looked at inside the loop, because an animation's next screen replaces the content under
        // the same name.
        const FakeFiles::Bytes &bytes = files.content.at(name);
        // The first byte picks how much of the signature to compare: six bytes for GIF89a, two for
        // BM, and otherwise the four of a PNG.
        const std::size_t magic = bytes.front() == 'G' ? 6 : bytes.front() == 'B' ? 2 : 4;
        writes << QString::fromStdString(name) + QLatin1Char(' ')
                      + QString::fromLatin1(reinterpret_cast<const char *>(bytes.data()),
                                            static_cast<qsizetype>(magic));
    }
    QStringList log;
    for (const std::string &entry : files.log)
        log << QString::fromStdString(entry);
    QCOMPARE(writes, written);
    QCOMPARE(log.size(), written.size()); // nothing else written or read
    QCOMPARE(QString::fromStdString(output.keptText()), kept);
    QCOMPARE(QString::fromStdString(output.nextName()), next);
}

// A screen that can't be written counts as not kept, and the next one goes to
// the name it would have had.
void TestCaptureTool::screenOutputFailure()
{
    const std::vector<std::string> words{"-n", "0", "-o", "d/shot.png"};
    const CaptureOptions options = ParseCaptureOptions(words);
    FakeFiles files;
    // Only the second name fails: the first keep() below writes d/shot-0001.png, and the second
    // throws.
    files.writeOutcomes["d/shot-0002.png"] = WriteOutcome::ShortWrite;
    ScreenOutput output(options, files);
    const ScreenPlanes screen = GrayScreen();
    output.keep(screen);
    QVERIFY_THROWS_EXCEPTION(CommandError, output.keep(screen));
    QCOMPARE(QString::fromStdString(output.keptText()), QStringLiteral("kept in d/shot-0001.png"));
    // The number moves on only after a successful write, so the failed screen leaves no gap in the
    // names.
    QCOMPARE(QString::fromStdString(output.nextName()), QStringLiteral("d/shot-0002.png"));
}

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestCaptureTool)
#include "tst_capture_tool.moc"
