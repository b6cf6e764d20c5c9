// SPDX-License-Identifier: MIT
// The capture commands against fake ports, a fake event loop, a fake clock and
// a fake window: framing, assembly, silences, captions, progress, and every way
// a capture ends.
#include "capture_captions.h"
#include "fake_capture_window.h"
#include "fake_clock.h"
#include "fake_event_loop.h"
#include "fake_serial_ports.h"
#include "helpers/picture_checks.h"
#include "helpers/progress_log.h"
#include "image_bitmap.h"
#include "screen_capture.h"
#include "serial_port.h"

#include <QTest>

#include <cstdlib>
#include <functional>
#include <random>

using Bytes = std::vector<std::uint8_t>;
using ColumnFunction = std::function<std::uint8_t(int b, int x)>;
using Sending = std::function<void(FakeDevice &device)>;
using Words = std::vector<std::string>;
// Runs CaptureScreen and the helpers around it, from column bits to port paths, on scripted lines.
// A test queues bytes, empty reads and silences on a FakeDevice, calls capture(), then compares
// the end value, the log, the captions, the reads and the picture with values worked out here.
// Expected pictures come from the same column function that made the bytes, by way of
// ExpectedLevel, so the decoder is not used to check itself. The tests share the fixture's fakes,
// so init() has to reset them first. Bytes and hooks must be in place before capture() is called,
// because it returns when the capture has ended.
Q_DECLARE_METATYPE(ScreenKind)
Q_DECLARE_METATYPE(CaptureEnd)
Q_DECLARE_METATYPE(ColumnFunction)
Q_DECLARE_METATYPE(ScreenPlanes)
Q_DECLARE_METATYPE(Sending)
Q_DECLARE_METATYPE(Words)

namespace {

const std::string ConfigDir = "/test-config";
// The place of the com2 link under the configuration folder. init() puts a device here, so
// capture() opens this path; with nothing here, com2 would resolve to /dev/ttyS1 instead, as
// portUnavailable's "missing" row checks.
const std::string Com2 = ConfigDir + "/corvane/ports/com2";
const std::string Com3 = ConfigDir + "/corvane/ports/com3";

// Record b as the device sends it: the column bytes from `column`, and the
// four bytes nobody examines set to `unexamined`.
Bytes Record(int b, const ColumnFunction &column, std::uint8_t unexamined = 0xC3)
{
    // Two leading bytes, 131 columns and two trailing bytes make a record of 135 bytes, so column
    // x lies at offset 2 + x. The outer bytes default to a value other than zero, so that a
    // decoder reading one of them as a column would draw stray pixels.
    Bytes bytes{unexamined, unexamined};
    for (int x = 0; x < ScreenWidth; ++x)
        bytes.push_back(column(b, x));
    bytes.push_back(unexamined);
    bytes.push_back(unexamined);
    return bytes;
}

// Numbers the records from 0, which fixes their meaning: 0 to 7 hold plane 0 from top to bottom
// and 8 to 15 hold plane 1. Eight records are 1080 bytes and sixteen are 2160; a count of 0 gives
// no bytes.
Bytes Records(int count, const ColumnFunction &column, std::uint8_t unexamined = 0xC3)
{
    Bytes bytes;
    for (int b = 0; b < count; ++b) {
        const Bytes record = Record(b, column, unexamined);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

bool Bit(std::uint8_t byte, int j)
{
    // Bit 0 is the least significant one and stands for the top row of a band, bit 7 for its
    // bottom row.
    return ((byte >> j) & 1) != 0;
}

// The gray level of each pixel that the records of `column` stand for, worked
// out from the record layout alone.
int ExpectedLevel(ScreenKind kind, const ColumnFunction &column, int x, int y)
{
    // A record covers eight rows, so row y is bit y % 8 of record y / 8. Row 10, for example, is
    // bit 2 of record 1, and row 63 is bit 7 of record 7.
    const bool plane0 = Bit(column(y / 8, x), y % 8);
    // With one plane there are just the two outer levels: a set bit is level 3, black, and a clear
    // bit is level 0.
    if (kind == ScreenKind::TwoLevel)
        return plane0 ? 3 : 0;
    // Plane 1 has the same layout eight records further on: row 10 is bit 2 of record 9. Plane 0
    // weighs 2 and plane 1 weighs 1, so swapped planes would turn level 1 into level 2 and show up
    // in a comparison.
    const bool plane1 = Bit(column(8 + y / 8, x), y % 8);
    return (plane0 ? 2 : 0) + (plane1 ? 1 : 0);
}

// "" when the picture shows what the records stand for, else the first difference.
QString PictureDifference(const ImageBitmap &picture, ScreenKind kind, const ColumnFunction &column)
{
    // Calls the helper overload that takes a level for each pixel, supplying ExpectedLevel as that
    // function.
    return PictureDifference(picture, [&](int x, int y) { return ExpectedLevel(kind, column, x, y); });
}

// A screen with something in every plane and every band, lopsided so that a
// swapped plane, band or bit order shows.
std::uint8_t Lopsided(int b, int x)
{
    // The product term keeps bands from being plain shifts of one another. For b = 1 and x = 2 the
    // sum is 14 + 29 + 2 = 45, or 0x2D; larger sums wrap to their low byte.
    return static_cast<std::uint8_t>((x * 7 + b * 29 + (x * b) % 11) & 0xFF);
}

// Another screen, so that a picture from the wrong one shows.
std::uint8_t Other(int b, int x)
{
    // At b = 0 and x = 0 this gives 0x5A where Lopsided gives 0, so the two screens differ from
    // their first column on.
    return static_cast<std::uint8_t>(0x5A ^ (x * 3 + b));
}

// Copies the half-open range from `from` up to but not including `to`, so Part(x, 0, 700) and
// Part(x, 700, size) join without a gap or a repeated byte. Nothing is checked: callers must keep
// from <= to <= bytes.size().
Bytes Part(const Bytes &bytes, std::size_t from, std::size_t to)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Both ends are included: Numbers(0, 7) is the eight row captions of the first record. A `to`
// below `from` gives an empty list.
Words Numbers(int from, int to)
{
    Words numbers;
    for (int n = from; n <= to; ++n)
        numbers.push_back(std::to_string(n));
    return numbers;
}

// The lists joined, in order.
Words Then(std::initializer_list<Words> lists)
{
    Words all;
    for (const Words &list : lists)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

using std::chrono::milliseconds;

// The columns of the screen that the first records of `bytes` make, read as
// the records are laid out.
ColumnFunction ColumnsOf(const Bytes &bytes)
{
    // The lambda keeps its own copy of the bytes, so it may outlive the argument. The index is not
    // checked: `bytes` must hold all the records that will be asked for, eight for a two-level
    // screen and sixteen for a four-level one.
    return
        [bytes](int b, int x) { return bytes[std::size_t(b) * BandRecordBytes + BandColumnsOffset + std::size_t(x)]; };
}

// Another progress's, with something the test does as each record comes in.
class OnRecord : public CaptureProgress
{
public:
    // Holds `next` by reference, so that progress must outlive this object; capture() builds both
    // on its stack in the right order. An empty `act` is allowed and makes this a plain
    // pass-through.
    OnRecord(CaptureProgress &next, std::function<void(int record)> act)
        : m_next(next)
        , m_act(std::move(act))
    {
    }
    void rowAssembled(int row) override { m_next.rowAssembled(row); }
    void recordReceived(int record) override
    {
        // The record is passed on before the test's action runs, so the action finds the captions
        // for that record already set. cancelRightAfterLastRecord relies on acting at this very
        // point, between the last record's arrival and the drawing.
        m_next.recordReceived(record);
        if (m_act)
            m_act(record);
    }
    void resynced() override { m_next.resynced(); }
    void screenDrawn(int screen) override { m_next.screenDrawn(screen); }
    void ended(CaptureEnd end) override { m_next.ended(end); }
    bool cancelRequested() override { return m_next.cancelRequested(); }

private:
    CaptureProgress &m_next;
    std::function<void(int record)> m_act;
};

} // namespace

// The fixture for the capture tests. Qt Test pairs each slot with the _data slot of the same name
// and runs it once for each row, calling init() before each run, so a row never sees what an
// earlier one left in the fakes.
class TestScreenCapture : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void columnBit_data();
    void columnBit();
    void addBandRows_data();
    void addBandRows();
    void picture_data();
    void picture();
    void pieces_data();
    void pieces();
    void surplusNeverRead();
    void bytesAfterScreenNeverRead_data();
    void bytesAfterScreenNeverRead();
    void byteGainedMidScreen_data();
    void byteGainedMidScreen();
    void cancelRightAfterLastRecord_data();
    void cancelRightAfterLastRecord();
    void waitsWhenNothingArrived();
    void captions_data();
    void captions();
    void bytesBeforeOpenDropped();
    void lineSettings();
    void resync_data();
    void resync();
    void cancelAfterResync();
    void endsWhileWaiting_data();
    void endsWhileWaiting();
    void goneAfterLastByte();
    void screensOnOneLine_data();
    void screensOnOneLine();
    void screensEndWhileWaiting_data();
    void screensEndWhileWaiting();
    void anotherThrows();
    void escapeBeforeCaptureIgnored();
    void portUnavailable_data();
    void portUnavailable();
    void nestedCaptureOnBusyPort();
    void nestedCaptureOnOtherPort();
    void portPath_data();
    void portPath();
    void configHome_data();
    void configHome();
    void openUsesConfigHome();

private:
    // A capture as the window runs it: its progress in the caption, and in m_log.
    CaptureEnd capture(ScreenKind kind, const std::string &port = "com2", const AnotherScreen &another = {})
    {
        // Progress passes through three layers: the log notes it in m_log, OnRecord runs the
        // test's hook, and CaptionProgress turns it into window captions. They are built from the
        // inside out because each holds the next by reference, and they live until CaptureScreen
        // returns.
        CaptionProgress captions(m_window);
        OnRecord acting(captions, m_onRecord);
        ProgressLog log(m_log, acting);
        // The port is looked up under ConfigDir, and the finished screen is drawn into m_picture.
        // An empty `another`, the default, makes this a capture of a single screen.
        return CaptureScreen(kind, port, {m_ports, ConfigDir, m_events, m_clock, log, DrawInto(m_picture)}, another);
    }

    // A capture that goes on after each screen until `screens` are drawn,
    // keeping each picture as it is drawn.
    CaptureEnd captureScreens(ScreenKind kind, int screens)
    {
        // Cleared here because init() leaves m_pictures alone.
        m_pictures.clear();
        return capture(kind, "com2", [this, screens] {
            // The one bitmap is drawn over by the next screen, so a copy is taken now. The count
            // is compared after the copy is added: for two screens the first call sees 1 < 2 and
            // goes on, the second sees 2 < 2 and stops. If fewer screens arrive than are wanted,
            // the capture has to end some other way.
            m_pictures.push_back(m_picture);
            return static_cast<int>(m_pictures.size()) < screens;
        });
    }

    FakeSerialPorts m_ports;
    // The same device that m_ports holds for Com2, kept so that a test can queue bytes before the
    // capture and read the counters after it. portUnavailable replaces m_ports, and from then on
    // this pointer no longer refers to a device a capture can reach.
    std::shared_ptr<FakeDevice> m_com2;
    FakeEventLoop m_events;
    FakeClock m_clock;
    FakeCaptureWindow m_window;
    std::vector<std::string> m_log;
    ImageBitmap m_picture;
    // Run by OnRecord after each record of a capture; empty unless a test sets it.
    std::function<void(int record)> m_onRecord;
    std::vector<ImageBitmap> m_pictures;
};

void TestScreenCapture::init()
{
    // A fresh set of ports comes first, since the device added next belongs to it.
    m_ports = FakeSerialPorts();
    m_com2 = m_ports.add(Com2);
    // The device and the event loop both point at m_clock. Assigning a new FakeClock to it further
    // down keeps its address, so these pointers stay good while the time goes back to the start.
    m_com2->clock = &m_clock;
    // Replacing the loop also drops hooks from the last test, which may capture locals that are
    // gone by now. The guard below must therefore be set after this line. A test that sets its own
    // onPendingEvents, as the nested captures do, runs without the guard.
    m_events = FakeEventLoop();
    // A capture that would wait for ever ends as if the program quit, and fails its test.
    m_events.onPendingEvents = [this](int call) { m_events.quit = m_events.quit || call > 100'000; };
    m_clock = FakeClock();
    m_events.clock = &m_clock;
    m_window = FakeCaptureWindow();
    m_log.clear();
    m_picture = ImageBitmap();
    // The last test's hook may hold references to that test's locals, so it must not survive into
    // the next one.
    m_onRecord = nullptr;
}

// `c` is a column byte, `j` the bit looked at and `s` the place it goes to. The result has at most
// one bit set: bit s % 8, and just when bit j of c is set.
void TestScreenCapture::columnBit_data()
{
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("j");
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("expected");

    QTest::newRow("bit 0 to bit 0") << 0x01 << 0 << 0 << 0x01;
    QTest::newRow("bit 0 to bit 5") << 0x01 << 0 << 5 << 0x20;
    QTest::newRow("bit 7 to bit 2") << 0x80 << 7 << 2 << 0x04;
    // 0x80 has bit 7 set and bit 6 clear, so asking for bit 6 must give nothing, even though the
    // byte is not zero.
    QTest::newRow("other bit set only") << 0x80 << 6 << 2 << 0x00;
    QTest::newRow("all set, one bit out") << 0xFF << 3 << 7 << 0x80;
    QTest::newRow("all but bit 0, row 0") << 0xFE << 0 << 3 << 0x00;
    // `s` may be a pixel's x as it stands, as it is reduced modulo 8: 8 becomes 0, 13 becomes 5
    // and 130, the last column, becomes 2, giving 0x01, 0x20 and 0x04 in these three rows.
    QTest::newRow("position taken mod 8") << 0x10 << 4 << 8 << 0x01;
    QTest::newRow("position 13 is bit 5") << 0x10 << 4 << 13 << 0x20;
    QTest::newRow("position 130 is bit 2") << 0x40 << 6 << 130 << 0x04;
}

void TestScreenCapture::columnBit()
{
    QFETCH(int, c);
    QFETCH(int, j);
    QFETCH(int, s);
    QFETCH(int, expected);
    // Converted to int so that both sides have one type and a failure prints them as numbers.
    QCOMPARE(int(ColumnBit(static_cast<std::uint8_t>(c), j, s)), expected);
}

namespace {
// Planes with the listed buffer rows set to `lastByte` in byte 16 and, when
// `full`, 0xFF in bytes 0 to 15.
ScreenPlanes RowsSet(const QList<int> &rows, bool full, std::uint8_t lastByte)
{
    // Rows not listed stay zero. A row is 17 bytes, so row 40 starts at byte 680. Its 131 pixels
    // fill bytes 0 to 15 and the low three bits of byte 16, which is why a full row ends in 0x07
    // and not 0xFF.
    ScreenPlanes planes{};
    for (int row : rows) {
        const std::size_t start = static_cast<std::size_t>(row) * PlaneRowBytes;
        // Stops one byte short of the row's end, because byte 16 gets its own value below.
        for (std::size_t i = 0; i + 1 < PlaneRowBytes; ++i)
            planes[start + i] = full ? 0xFF : 0x00;
        planes[start + 16] = lastByte;
    }
    return planes;
}
} // namespace

void TestScreenCapture::addBandRows_data()
{
    QTest::addColumn<int>("b");
    QTest::addColumn<Bytes>("record");
    QTest::addColumn<ScreenPlanes>("expected");

    // Makes a column function that gives one value for all bands and columns. The inner lambda
    // copies the value, so it does not depend on this call's argument.
    const auto all = [](std::uint8_t value) { return [value](int, int) { return value; }; };
    QTest::newRow("0x01 sets the band's top row") << 0 << Record(0, all(0x01)) << RowsSet({0}, true, 0x07);
    // Band 3 starts at row 24 and 0x80 is bit 7, so the row set is 24 + 7 = 31.
    QTest::newRow("0x80 sets the band's bottom row") << 3 << Record(3, all(0x80)) << RowsSet({31}, true, 0x07);
    // Record 15 fills rows 120 to 127 of the buffer, the end of plane 1. Bits 3 to 7 of the last
    // byte in a row belong to no pixel and must stay clear even when all columns are 0xFF.
    QTest::newRow("0xFF, record 15: plane 1's last band, bits 3-7 of byte 16 clear")
        << 15 << Record(15, all(0xFF)) << RowsSet({120, 121, 122, 123, 124, 125, 126, 127}, true, 0x07);
    // Column 130 falls in byte 130 / 8 = 16 at bit 130 % 8 = 2, hence 0x04, and record 5 starts at
    // row 40. The rest of that row stays zero.
    QTest::newRow("column 130 alone: bit 2 of byte 16")
        << 5 << Record(5, [](int, int x) { return std::uint8_t(x == 130 ? 0x01 : 0); }) << RowsSet({40}, false, 0x04);
    // 0x40 is bit 6, so record 9 sets row 9 * 8 + 6 = 78, and column 0 is bit 0 of that row's
    // first byte.
    QTest::newRow("column 0 alone: bit 0 of byte 0")
        << 9 << Record(9, [](int, int x) { return std::uint8_t(x == 0 ? 0x40 : 0); }) << [] {
               ScreenPlanes p{};
               p[78 * PlaneRowBytes] = 0x01;
               return p;
           }();
    // With 0xFF in the four outer bytes and zero in the columns, a single set bit in the planes
    // would mean that the columns are read from the wrong offset.
    QTest::newRow("unexamined bytes full, columns empty") << 2 << Record(2, all(0x00), 0xFF) << ScreenPlanes{};
}

void TestScreenCapture::addBandRows()
{
    QFETCH(int, b);
    QFETCH(Bytes, record);
    QFETCH(ScreenPlanes, expected);

    // The copy has no bound of its own, so a row's record must be exactly the size of a
    // BandRecord; Record() makes it so.
    BandRecord band{};
    std::copy(record.begin(), record.end(), band.begin());
    ScreenPlanes planes{};
    CaptionProgress captions(m_window);
    AddBandRows(band, b, planes, captions);

    // Looks at both planes in full, not just the band's own rows, so a bit written outside the
    // band fails too. The message gives the buffer row, which runs to 127 across the two planes.
    for (std::size_t i = 0; i < ScreenPlanesBytes; ++i) {
        if (planes[i] != expected[i])
            QFAIL(qPrintable(QStringLiteral("byte %1 (row %2) is %3, not %4")
                                 .arg(i)
                                 .arg(i / PlaneRowBytes)
                                 .arg(planes[i])
                                 .arg(expected[i])));
    }
    // A record reports its eight rows in order, numbered across both planes: record 15 gives 120
    // to 127.
    QCOMPARE(m_window.captions, Numbers(8 * b, 8 * b + 7));
}

void TestScreenCapture::picture_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<ColumnFunction>("column");

    // The lambda is wrapped because a value streamed into a row must have the very type its column
    // was declared with; a bare lambda would not match ColumnFunction.
    QTest::newRow("two-level, 0xFF at column 5 of every record: a black column")
        << ScreenKind::TwoLevel << ColumnFunction([](int, int x) { return std::uint8_t(x == 5 ? 0xFF : 0); });
    QTest::newRow("two-level, column 130 all black")
        << ScreenKind::TwoLevel << ColumnFunction([](int, int x) { return std::uint8_t(x == 130 ? 0xFF : 0); });
    QTest::newRow("two-level, lopsided") << ScreenKind::TwoLevel << ColumnFunction(Lopsided);
    QTest::newRow("four-level, lopsided") << ScreenKind::FourLevel << ColumnFunction(Lopsided);
    // With plane 1 empty just the weight of 2 is left, giving levels 0 and 2. The next row empties
    // plane 0 instead and leaves levels 0 and 1. Together they show which records carry which
    // weight.
    QTest::newRow("four-level, records 8-15 zero: levels 0 and 2")
        << ScreenKind::FourLevel
        << ColumnFunction([](int b, int x) { return b < 8 ? Lopsided(b, x) : std::uint8_t(0); });
    QTest::newRow("four-level, records 0-7 zero: levels 0 and 1")
        << ScreenKind::FourLevel
        << ColumnFunction([](int b, int x) { return b >= 8 ? Lopsided(b, x) : std::uint8_t(0); });
    QTest::newRow("four-level, all black")
        << ScreenKind::FourLevel << ColumnFunction([](int, int) { return std::uint8_t(0xFF); });
}

void TestScreenCapture::picture()
{
    QFETCH(ScreenKind, kind);
    QFETCH(ColumnFunction, column);

    m_com2->deliver(Records(RecordCount(kind), column));
    QCOMPARE(capture(kind), CaptureEnd::Drawn);
    QCOMPARE(PictureDifference(m_picture, kind, column), QString());
    // A finished capture has let go of the port, and has closed it once, not twice.
    QVERIFY(!m_com2->open);
    QCOMPARE(m_com2->closes, 1);
}

void TestScreenCapture::pieces_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<QList<int>>("pieces"); // sizes, repeated; 0 is a read that finds nothing
    QTest::addColumn<std::uint8_t>("unexamined");

    // The sizes are chosen around the 135-byte record: 2160 is a whole four-level screen, 134 and
    // 1 split a record at its last or first byte, 270 holds two records, and 7 does not divide
    // 135, so its pieces straddle records.
    QTest::newRow("whole") << ScreenKind::FourLevel << QList<int>{2160} << std::uint8_t(0x00);
    QTest::newRow("a byte a read") << ScreenKind::TwoLevel << QList<int>{1} << std::uint8_t(0xFF);
    QTest::newRow("134 then 1") << ScreenKind::FourLevel << QList<int>{134, 1} << std::uint8_t(0x5A);
    QTest::newRow("1 then 134") << ScreenKind::FourLevel << QList<int>{1, 134} << std::uint8_t(0xA5);
    QTest::newRow("two records a piece") << ScreenKind::FourLevel << QList<int>{270} << std::uint8_t(0x01);
    QTest::newRow("7 with nothing between") << ScreenKind::TwoLevel << QList<int>{7, 0, 0} << std::uint8_t(0x80);
    QTest::newRow("uneven, across records")
        << ScreenKind::FourLevel << QList<int>{200, 0, 13, 1, 400, 0} << std::uint8_t(0x7E);
}

void TestScreenCapture::pieces()
{
    QFETCH(ScreenKind, kind);
    QFETCH(QList<int>, pieces);
    QFETCH(std::uint8_t, unexamined);

    const Bytes stream = Records(RecordCount(kind), Lopsided, unexamined);
    std::size_t at = 0;
    // Goes through the sizes again and again until the stream is used up. At least one size in a
    // row must be above zero, or this loop would not end. A size of 0 queues an empty delivery,
    // which the capture sees as a read that finds nothing.
    for (int i = 0; at < stream.size(); i = (i + 1) % static_cast<int>(pieces.size())) {
        // Cuts the last piece to what is left of the stream.
        const std::size_t size = std::min(stream.size() - at, static_cast<std::size_t>(pieces[i]));
        m_com2->deliver(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                              stream.begin() + static_cast<std::ptrdiff_t>(at + size)));
        at += size;
    }
    QCOMPARE(capture(kind), CaptureEnd::Drawn);
    // The bytes nobody examines changed from case to case; the picture does not.
    QCOMPARE(PictureDifference(m_picture, kind, Lopsided), QString());

    // Every read asked for exactly the rest of its record, never into the next.
    std::size_t inRecord = 0;
    // Replays the reads to know how far into a record each one began. With 7-byte pieces the first
    // three must ask for 135, 128 and 121 bytes. After a full record the remainder is 0 and the
    // next read asks for 135 again; an empty read leaves the request as it was.
    for (std::size_t r = 0; r < m_com2->asked.size(); ++r) {
        QCOMPARE(m_com2->asked[r], BandRecordBytes - inRecord);
        inRecord = (inRecord + m_com2->got[r]) % BandRecordBytes;
    }
    QCOMPARE(m_com2->taken, stream.size());
}

void TestScreenCapture::surplusNeverRead()
{
    // A four-level screen sent to a two-level capture: its first eight records only.
    const Bytes sixteen = Records(16, Lopsided);
    m_com2->deliver(sixteen);
    QCOMPARE(capture(ScreenKind::TwoLevel), CaptureEnd::Drawn);
    QCOMPARE(PictureDifference(m_picture, ScreenKind::TwoLevel, Lopsided), QString());
    // Half of the 2160 bytes are taken and half stay on the line. As the data was there from the
    // start, the capture had no reason to wait.
    QCOMPARE(m_com2->taken, 8 * BandRecordBytes);
    QCOMPARE(m_com2->undelivered(), 8 * BandRecordBytes);
    QCOMPARE(m_events.waits, 0);
    QVERIFY(!m_com2->open);
}

void TestScreenCapture::bytesAfterScreenNeverRead_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<Sending>("after"); // what the device sends after the screen
    QTest::addColumn<std::size_t>("moreBytes");

    // The tails come from another screen, so that a picture made of them shows.
    const Bytes other = Records(16, Other);
    // The tail's bytes are copied into the function, because it runs in the test, after this _data
    // function and its locals have gone.
    const auto tail = [&](std::size_t size) {
        const Bytes bytes = Part(other, 0, size);
        return Sending([=](FakeDevice &d) { d.deliver(bytes); });
    };
    QTest::newRow("IOGray, a byte more") << ScreenKind::FourLevel << tail(1) << std::size_t(1);
    QTest::newRow("IOGray, 2 bytes more") << ScreenKind::FourLevel << tail(2) << std::size_t(2);
    QTest::newRow("IOGray, 134 bytes more") << ScreenKind::FourLevel << tail(134) << std::size_t(134);
    QTest::newRow("IOGray, the next screen right behind") << ScreenKind::FourLevel << tail(2160) << std::size_t(2160);
    // The pause is a millisecond short of ResyncSilence and the quiet after the byte is a full
    // one. Neither may matter: the screen is complete before the pause, so the clock must not have
    // moved when the capture ends.
    QTest::newRow("IOGray, a byte more after a pause, then quiet")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &d) {
               d.silence(ResyncSilence - milliseconds(1));
               d.deliver({0x55});
               d.silence(ResyncSilence);
           })
        << std::size_t(1);
    // The line would count as gone after these 60 bytes are drained. They are never read, so the
    // capture ends as Drawn and not as PortGone.
    QTest::newRow("IOGray, 60 bytes more, then the line goes") << ScreenKind::FourLevel << Sending([=](FakeDevice &d) {
        d.deliver(Part(other, 0, 60));
        d.goneWhenDrained = true;
    }) << std::size_t(60);
    QTest::newRow("IOWandB, eight records and a byte more") << ScreenKind::TwoLevel << tail(1) << std::size_t(1);
    QTest::newRow("IOWandB, eight records and 134 bytes more") << ScreenKind::TwoLevel << tail(134) << std::size_t(134);
}

void TestScreenCapture::bytesAfterScreenNeverRead()
{
    QFETCH(ScreenKind, kind);
    QFETCH(Sending, after);
    QFETCH(std::size_t, moreBytes);

    const int records = RecordCount(kind);
    m_com2->deliver(Records(records, Lopsided));
    // Queued behind the screen, so whatever it sends comes after the last record.
    after(*m_com2);
    QCOMPARE(capture(kind), CaptureEnd::Drawn);
    QCOMPARE(PictureDifference(m_picture, kind, Lopsided), QString());
    QCOMPARE(m_log, Then({ProgressLog::Records(0, records - 1), {"drawn 0", "end Drawn"}}));
    QCOMPARE(m_window.captions, Then({Numbers(0, 8 * records - 1), {"fini"}}));
    // Not a byte after the last record is read, and no time passes for it.
    QCOMPARE(m_com2->taken, std::size_t(records) * BandRecordBytes);
    QCOMPARE(m_com2->undelivered(), moreBytes);
    QCOMPARE(m_events.waits, 0);
    // The fake clock starts at the zero time point and is still there, so no silence was waited
    // through.
    QCOMPARE(m_clock.now(), Clock::TimePoint{});
    QVERIFY(!m_com2->open);
    QCOMPARE(m_com2->closes, 1);
}

void TestScreenCapture::byteGainedMidScreen_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<int>("extraAt");
    QTest::newRow("IOGray, a byte gained before byte 500") << ScreenKind::FourLevel << 500;
    // Byte 2159 is offset 134 of record 15, one of the four unexamined bytes. The extra byte lands
    // there and pushes the true last byte out of the screen, so in this row the picture itself is
    // unharmed. Byte 500 is offset 95 of record 3, and from there on the columns are shifted.
    QTest::newRow("IOGray, a byte gained in the last record") << ScreenKind::FourLevel << 2159;
    QTest::newRow("IOWandB, a byte gained before the first") << ScreenKind::TwoLevel << 0;
}

void TestScreenCapture::byteGainedMidScreen()
{
    // A screen with a byte gained on the line is whole a byte early: nothing
    // tells it from a good screen, so it is drawn as it came, garbled from
    // that byte on, and its last byte is never read.
    QFETCH(ScreenKind, kind);
    QFETCH(int, extraAt);
    Bytes garbled = Records(RecordCount(kind), Lopsided);
    garbled.insert(garbled.begin() + extraAt, 0x55);
    m_com2->deliver(garbled);
    m_com2->silence(ResyncSilence);
    // A good screen after a full silence, which must not be used: the garbled one was already
    // complete and has been drawn.
    m_com2->deliver(Records(RecordCount(kind), Other));
    QCOMPARE(capture(kind), CaptureEnd::Drawn);
    // The expected picture is decoded from the garbled bytes as they stand, shifted columns
    // included, not from the screen that was meant.
    QCOMPARE(PictureDifference(m_picture, kind, ColumnsOf(garbled)), QString());
    QCOMPARE(m_window.caption(), std::string(CaptionDrawn));
    // The stream is one byte longer than a screen, so exactly one byte of it is left unread, and
    // the silence and the second screen behind it are not reached.
    QCOMPARE(m_com2->taken, garbled.size() - 1);
}

void TestScreenCapture::cancelRightAfterLastRecord_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<bool>("quit"); // else Escape
    QTest::newRow("IOGray, Escape") << ScreenKind::FourLevel << false;
    QTest::newRow("IOGray, quit") << ScreenKind::FourLevel << true;
    QTest::newRow("IOWandB, Escape") << ScreenKind::TwoLevel << false;
    QTest::newRow("IOWandB, quit") << ScreenKind::TwoLevel << true;
}

void TestScreenCapture::cancelRightAfterLastRecord()
{
    // The screen stands at its last record: a cancel asked for as it comes in
    // is too late to lose it.
    QFETCH(ScreenKind, kind);
    QFETCH(bool, quit);
    ScreenPlanes earlier{};
    // The picture starts out black all over, so if the cancel won and nothing was drawn, the
    // comparison with Lopsided would fail.
    earlier.fill(0xFF);
    RenderPlanes(earlier, m_picture);
    m_window.setCaption("fini");
    m_window.captions.clear();
    const int records = RecordCount(kind);
    m_com2->deliver(Records(records, Lopsided));
    // A further record is ready on the line, so nothing but the record count can end the screen.
    m_com2->deliver(Records(1, Other));
    // Acts when the last record is reported, the latest moment before the drawing. Earlier records
    // are passed over, since a cancel during them would rightly lose the screen.
    m_onRecord = [&](int record) {
        if (record != records - 1)
            return;
        if (quit)
            m_events.quit = true;
        else
            m_window.cancelRequested = true;
    };
    QCOMPARE(capture(kind), CaptureEnd::Drawn);
    QCOMPARE(PictureDifference(m_picture, kind, Lopsided), QString());
    QCOMPARE(m_window.caption(), std::string(CaptionDrawn));
    QVERIFY(!m_com2->open);
}

void TestScreenCapture::waitsWhenNothingArrived()
{
    const Bytes stream = Records(8, Lopsided);
    // Two empty reads before the first byte and one inside record 3, as 500 is 3 * 135 + 95:
    // waiting has to work both with nothing held and with a part of a record held.
    m_com2->deliver({});
    m_com2->deliver({});
    m_com2->deliver(Bytes(stream.begin(), stream.begin() + 500));
    m_com2->deliver({});
    m_com2->deliver(Bytes(stream.begin() + 500, stream.end()));
    QCOMPARE(capture(ScreenKind::TwoLevel), CaptureEnd::Drawn);

    std::size_t emptyReads = 0;
    for (std::size_t got : m_com2->got)
        emptyReads += got == 0 ? 1 : 0;
    // Every read that found nothing leads to one bounded sleep, and only those.
    QCOMPARE(m_events.waits, int(emptyReads));
    // Pins the number itself, so the comparison above can't be met by two equal but wrong counts.
    QCOMPARE(m_events.waits, 3);
    QCOMPARE(m_events.lastWaitMilliseconds, CaptureWaitMilliseconds);
    QVERIFY(CaptureWaitMilliseconds > 0);
    // Pending events are handled before every read.
    QCOMPARE(m_events.pendingCalls, int(m_com2->asked.size()));
}

void TestScreenCapture::captions_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::newRow("IOGray: 0 to 127") << ScreenKind::FourLevel;
    QTest::newRow("IOWandB: 0 to 63") << ScreenKind::TwoLevel;
}

void TestScreenCapture::captions()
{
    QFETCH(ScreenKind, kind);
    const int records = RecordCount(kind);
    const Bytes stream = Records(records, Lopsided);
    // One record at a time, each after a read that found nothing.
    for (int b = 0; b < records; ++b) {
        // The empty delivery in front of each record forces a wait there, which gives the hook
        // below a look at the caption between records.
        m_com2->deliver({});
        m_com2->deliver(Bytes(stream.begin() + b * 135L, stream.begin() + (b + 1) * 135L));
    }
    std::vector<std::string> seenWhileWaiting;
    bool imageUntouchedWhileWaiting = true;
    // Runs at each wait. The flag is joined with its old value, so one touched picture at any wait
    // stays noticed to the end.
    m_events.onWait = [&](int) {
        seenWhileWaiting.push_back(m_window.caption());
        imageUntouchedWhileWaiting = imageUntouchedWhileWaiting && Untouched(m_picture);
    };
    QCOMPARE(capture(kind), CaptureEnd::Drawn);

    std::vector<std::string> expected = Numbers(0, 8 * records - 1);
    expected.emplace_back("fini");
    QCOMPARE(m_window.captions, expected);
    // Eight steps right after each record, none before it is complete.
    std::vector<std::string> expectedWhileWaiting{"Form1"};
    // The first wait comes before any data and sees the window's first caption; each later one
    // sees the last row of the record before it. For two-level screens that is "Form1", "7", "15"
    // and so on up to "55". Row 63 is not seen, since the capture does not wait after its last
    // record.
    for (int b = 0; b + 1 < records; ++b)
        expectedWhileWaiting.push_back(std::to_string(8 * b + 7));
    QCOMPARE(seenWhileWaiting, expectedWhileWaiting);
    QVERIFY(imageUntouchedWhileWaiting);
}

void TestScreenCapture::bytesBeforeOpenDropped()
{
    // Bytes the port held before it was opened. If they were not dropped, the records would start
    // 77 bytes late and the picture would be wrong from the first column.
    m_com2->heldBeforeOpen = Bytes(77, 0xFF);
    m_com2->deliver(Records(8, Lopsided));
    QCOMPARE(capture(ScreenKind::TwoLevel), CaptureEnd::Drawn);
    QCOMPARE(m_com2->clears, 1);
    QCOMPARE(PictureDifference(m_picture, ScreenKind::TwoLevel, Lopsided), QString());
}

void TestScreenCapture::lineSettings()
{
    m_com2->deliver(Records(8, Lopsided));
    QCOMPARE(capture(ScreenKind::TwoLevel), CaptureEnd::Drawn);
    QCOMPARE(m_com2->settings.bitsPerSecond, 9600);
    // Bounded, and room for more than one gray screen while a dialog is open.
    QVERIFY(m_com2->settings.receiveBufferBytes >= std::size_t{2} * 16 * BandRecordBytes);
    QVERIFY(m_com2->settings.receiveBufferBytes <= std::size_t{64} * 1024);
}

void TestScreenCapture::resync_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<Sending>("sending");
    QTest::addColumn<Words>("progress");
    QTest::addColumn<Words>("captions");

    // `good` is the screen that must be drawn in the end and `other` supplies the parts that must
    // be thrown away, so leftovers from a dropped screen would show in the picture. The functions
    // below copy what they need, as they run after this function returns.
    const Bytes good = Records(16, Lopsided);
    const Bytes other = Records(16, Other);
    const milliseconds q = ResyncSilence;
    const Words goodScreen = Then({ProgressLog::Records(0, 15), {"drawn 0", "end Drawn"}});
    const Words goodCaptions = Then({Numbers(0, 127), {"fini"}});

    // 200 bytes are record 0 and 65 bytes of record 1. The silence drops both, the caption goes
    // back to what it was before the capture, and the record numbers start again at 0.
    QTest::newRow("silence in the middle of a record, then a screen")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &d) {
               d.deliver(Part(other, 0, 200));
               d.silence(q);
               d.deliver(good);
           })
        << Then({{"record 0", "resync"}, goodScreen}) << Then({Numbers(0, 7), {"Form1"}, goodCaptions});
    QTest::newRow("silence between records, then a screen") << ScreenKind::FourLevel << Sending([=](FakeDevice &d) {
        d.deliver(Part(other, 0, 3 * BandRecordBytes));
        d.silence(q);
        d.deliver(good);
    }) << Then({ProgressLog::Records(0, 2), {"resync"}, goodScreen})
                                                            << Then({Numbers(0, 23), {"Form1"}, goodCaptions});
    // Eight whole records make a two-level screen but half a four-level one, so a capture of 16
    // goes on waiting until the silence drops them.
    QTest::newRow("IOGray, a two-level device: silence after its last record, then a screen")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &d) {
               d.deliver(Records(8, Other));
               d.silence(q);
               d.deliver(good);
           })
        << Then({ProgressLog::Records(0, 7), {"resync"}, goodScreen})
        << Then({Numbers(0, 63), {"Form1"}, goodCaptions});
    QTest::newRow("silence after the last record of a whole screen: never read")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &d) {
               d.deliver(good);
               d.silence(q);
               d.deliver(other);
           })
        << goodScreen << goodCaptions;
    // 700 bytes are five records and 25 bytes of the sixth. The pause comes inside a record but is
    // too short, so the rest is joined to it without a break.
    QTest::newRow("a silence a millisecond short changes nothing")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &d) {
               d.deliver(Part(good, 0, 700));
               d.silence(q - milliseconds(1));
               d.deliver(Part(good, 700, good.size()));
           })
        << goodScreen << goodCaptions;
    // q - q / 2 makes up for the rounding in q / 2, so the two pauses add up to exactly one full
    // silence whatever q is.
    QTest::newRow("short silences with no byte between add up") << ScreenKind::FourLevel << Sending([=](FakeDevice &d) {
        d.deliver(Part(other, 0, 700));
        d.silence(q / 2);
        d.silence(q - q / 2);
        d.deliver(good);
    }) << Then({ProgressLog::Records(0, 4), {"resync"}, goodScreen})
                                                                << Then({Numbers(0, 39), {"Form1"}, goodCaptions});
    // A single byte between the pauses starts the count of silence afresh. Together they last
    // nearly twice the limit, and still nothing is dropped.
    QTest::newRow("short silences with bytes between do not") << ScreenKind::FourLevel << Sending([=](FakeDevice &d) {
        d.deliver(Part(good, 0, 700));
        d.silence(q - milliseconds(1));
        d.deliver(Part(good, 700, 701));
        d.silence(q - milliseconds(1));
        d.deliver(Part(good, 701, good.size()));
    }) << goodScreen << goodCaptions;
    // Silence matters just when part of a screen is held. Before the first byte there is nothing
    // to drop, so no resync is reported however long the line is quiet.
    QTest::newRow("a long silence before the first byte is no resync")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &d) {
               d.silence(10 * q);
               d.deliver(good);
           })
        << goodScreen << goodCaptions;
    // 2159 bytes are fifteen whole records and 134 bytes of the last, so rows up to 119 are
    // reported and the screen stays one byte short until the silence drops it.
    QTest::newRow("a byte lost, then a screen") << ScreenKind::FourLevel << Sending([=](FakeDevice &d) {
        Bytes lost = good;
        lost.erase(lost.begin() + 500);
        d.deliver(lost);
        d.silence(q);
        d.deliver(good);
    }) << Then({ProgressLog::Records(0, 14), {"resync"}, goodScreen})
                                                << Then({Numbers(0, 119), {"Form1"}, goodCaptions});
    // A single byte is enough to make the silence count as a resync. As no row had been reported,
    // the captions show no step back to "Form1".
    QTest::newRow("a stray byte, then a screen") << ScreenKind::FourLevel << Sending([=](FakeDevice &d) {
        d.deliver({0x55});
        d.silence(q);
        d.deliver(good);
    }) << Then({{"resync"}, goodScreen}) << goodCaptions;
    // The capture sees the last 1160 bytes of the first screen: eight records, counted from
    // wherever it joined, and 80 bytes over. The third screen is never needed.
    QTest::newRow("several screens, the first opened late: the second is taken")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &d) {
               d.deliver(Part(other, 1000, other.size()));
               d.silence(q);
               d.deliver(good);
               d.silence(q);
               d.deliver(other);
           })
        << Then({ProgressLog::Records(0, 7), {"resync"}, goodScreen})
        << Then({Numbers(0, 63), {"Form1"}, goodCaptions});
    // From byte 500 there are 580 bytes left, four records and 40 bytes, hence rows 0 to 31 before
    // the resync.
    QTest::newRow("IOWandB opened late, then a screen") << ScreenKind::TwoLevel << Sending([=](FakeDevice &d) {
        d.deliver(Part(Records(8, Other), 500, 8 * BandRecordBytes));
        d.silence(q);
        d.deliver(Records(8, Lopsided));
    }) << Then({ProgressLog::Records(0, 3), {"resync"}, ProgressLog::Records(0, 7), {"drawn 0", "end Drawn"}})
                                                        << Then({Numbers(0, 31), {"Form1"}, Numbers(0, 63), {"fini"}});
}

void TestScreenCapture::resync()
{
    QFETCH(ScreenKind, kind);
    QFETCH(Sending, sending);
    QFETCH(Words, progress);
    QFETCH(Words, captions);

    sending(*m_com2);
    QCOMPARE(capture(kind), CaptureEnd::Drawn);
    QCOMPARE(m_log, progress);
    QCOMPARE(m_window.captions, captions);
    // Whatever came before, the picture must be the Lopsided screen alone.
    QCOMPARE(PictureDifference(m_picture, kind, Lopsided), QString());
    QVERIFY(!m_com2->open);
}

void TestScreenCapture::cancelAfterResync()
{
    // After the resync the capture waits on, through further silence, until Escape.
    m_window.setCaption("fini");
    m_window.captions.clear();
    m_com2->deliver(Records(2, Other));
    m_com2->silence(ResyncSilence);
    for (int i = 0; i < 5; ++i)
        m_com2->silence(ResyncSilence);
    // The cancel comes at the fifth wait, after the resync. The log must show one resync although
    // the line stays silent, since nothing is held any more.
    m_events.onWait = [&](int wait) { m_window.cancelRequested = wait == 5; };
    QCOMPARE(capture(ScreenKind::FourLevel), CaptureEnd::Cancelled);
    QCOMPARE(m_log, (Words{"record 0", "record 1", "resync", "end Cancelled"}));
    QCOMPARE(m_window.captions, Then({Numbers(0, 15), {"fini", CaptionCancelled}}));
    QVERIFY(Untouched(m_picture));
    QVERIFY(!m_com2->open);
}

// How a test makes a capture end without a whole screen: the user's cancel, the program's quit, or
// the line going away.
enum class Ending { Escape, Quit, HangUp };
Q_DECLARE_METATYPE(Ending)

void TestScreenCapture::endsWhileWaiting_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("recordsSent");
    QTest::addColumn<bool>("pictureBefore");
    QTest::addColumn<CaptureEnd>("expected");
    QTest::addColumn<QString>("caption");

    const QString cancelled = QString::fromUtf8(CaptionCancelled);
    const QString gone = QString::fromUtf8(CaptionPortGone);
    QTest::newRow("Escape, nothing sent") << Ending::Escape << 0 << false << CaptureEnd::Cancelled << cancelled;
    QTest::newRow("Escape after 3 records, over a picture")
        << Ending::Escape << 3 << true << CaptureEnd::Cancelled << cancelled;
    QTest::newRow("quit, nothing sent") << Ending::Quit << 0 << false << CaptureEnd::QuitTaken << cancelled;
    // Eight records are all of a two-level screen. In a four-level capture they are still just a
    // part, and no picture may be made of them.
    QTest::newRow("quit after 8 of 16 records") << Ending::Quit << 8 << true << CaptureEnd::QuitTaken << cancelled;
    QTest::newRow("hang-up, nothing sent") << Ending::HangUp << 0 << true << CaptureEnd::PortGone << gone;
    QTest::newRow("hang-up after 15 records and a half")
        << Ending::HangUp << 15 << false << CaptureEnd::PortGone << gone;
}

void TestScreenCapture::endsWhileWaiting()
{
    QFETCH(Ending, ending);
    QFETCH(int, recordsSent);
    QFETCH(bool, pictureBefore);
    QFETCH(CaptureEnd, expected);
    QFETCH(QString, caption);

    // Gives the window an earlier picture and its caption. The picture must come through the
    // failed capture unchanged, while the caption must not stay at "fini".
    if (pictureBefore) {
        ScreenPlanes earlier{};
        earlier.fill(0xFF);
        RenderPlanes(earlier, m_picture);
        m_window.setCaption("fini");
    }
    const ImageBitmap imageBefore = m_picture;

    Bytes stream = Records(recordsSent, Lopsided);
    // The added 60 bytes are part of one more record, so the line goes in the middle of a record
    // and not at its edge.
    if (ending == Ending::HangUp && recordsSent > 0)
        stream.resize(stream.size() + 60, 0x11);
    m_com2->deliver(stream);
    // The line goes as soon as the bytes are read; else the device sends
    // nothing more and, after a few looks, the user acts.
    m_com2->goneWhenDrained = ending == Ending::HangUp;
    // Waits are counted from 1. For a hang-up the hook does nothing, as the device itself ends the
    // line once its bytes are read.
    m_events.onWait = [&](int wait) {
        if (wait == 3 && ending == Ending::Escape)
            m_window.cancelRequested = true;
        if (wait == 3 && ending == Ending::Quit)
            m_events.quit = true;
    };

    QCOMPARE(capture(ScreenKind::FourLevel), expected);
    QVERIFY(!m_com2->open);
    QCOMPARE(m_com2->closes, 1);
    // Never "fini" or a row number: the caption says the capture ended without a picture.
    QCOMPARE(QString::fromStdString(m_window.caption()), caption);
    QCOMPARE(m_log.back(), "end " + ProgressLog::Name(expected));
    // Compares the bitmaps byte for byte with the copy taken before, so this holds both with an
    // earlier picture and with an empty one.
    QVERIFY(std::equal(imageBefore.rgbData(), imageBefore.rgbData() + ImageBitmap::ByteCount, m_picture.rgbData()));
    // Ends at the first look once the line is empty, never sleeps or spins on a dead line.
    QCOMPARE(m_events.waits, ending == Ending::HangUp ? 0 : 3);
}

void TestScreenCapture::goneAfterLastByte()
{
    // The whole screen came in before the line went: nothing of it is lost.
    m_com2->deliver(Records(16, Lopsided));
    // The line counts as gone once the last byte is taken, so the capture must look at whether the
    // screen is complete before it looks at the line.
    m_com2->goneWhenDrained = true;
    QCOMPARE(capture(ScreenKind::FourLevel), CaptureEnd::Drawn);
    QCOMPARE(PictureDifference(m_picture, ScreenKind::FourLevel, Lopsided), QString());
}

using Columns = QList<ColumnFunction>;
Q_DECLARE_METATYPE(Columns)

void TestScreenCapture::screensOnOneLine_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<Sending>("sending");
    QTest::addColumn<int>("wanted");      // screens the caller goes on for
    QTest::addColumn<Columns>("screens"); // the screens drawn, in order
    QTest::addColumn<Words>("progress");
    QTest::addColumn<std::size_t>("unread"); // bytes left on the line at the end
    QTest::addColumn<Words>("captions");

    const auto q = ResyncSilence;
    const ColumnFunction third = [](int b, int x) { return std::uint8_t((x ^ (b * 5)) * 13); };
    // Column 130 and band 15 are the far edges of the data, so this last screen shows a cut-off
    // end that a smoother pattern might hide.
    const ColumnFunction fourth = [](int b, int x) { return std::uint8_t(x == 130 || b == 15 ? 0xFF : 0x00); };
    const Bytes a = Records(16, Lopsided), b = Records(16, Other), c = Records(16, third), d = Records(16, fourth);
    // The progress of one whole four-level screen. Record numbers start again at 0 for each
    // screen, while the number after "drawn" goes on counting through the capture.
    const auto screenLog = [](int n) { return Then({ProgressLog::Records(0, 15), {"drawn " + std::to_string(n)}}); };
    const auto together = [](std::initializer_list<Bytes> screens) {
        Bytes all;
        for (const Bytes &screen : screens)
            all.insert(all.end(), screen.begin(), screen.end());
        return all;
    };
    const Bytes four = together({a, b, c, d});
    const Words gray = Numbers(0, 127), fini{"fini"};

    QTest::newRow("four screens back to back, in one piece")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &dev) { dev.deliver(four); }) << 4
        << Columns{Lopsided, Other, third, fourth}
        << Then({screenLog(0), screenLog(1), screenLog(2), screenLog(3), {"end Drawn"}}) << std::size_t(0)
        << Then({gray, fini, gray, fini, gray, fini, gray, fini});
    // 97 does not divide 2160: the 23rd piece runs from byte 2134 to 2230 and so holds the end of
    // the first screen and the start of the second.
    QTest::newRow("four screens back to back, in pieces across their ends")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &dev) {
               for (std::size_t at = 0; at < four.size(); at += 97)
                   dev.deliver(Part(four, at, std::min(four.size(), at + 97)));
           })
        << 4 << Columns{Lopsided, Other, third, fourth}
        << Then({screenLog(0), screenLog(1), screenLog(2), screenLog(3), {"end Drawn"}}) << std::size_t(0)
        << Then({gray, fini, gray, fini, gray, fini, gray, fini});
    QTest::newRow("two-level screens back to back")
        << ScreenKind::TwoLevel << Sending([=](FakeDevice &dev) {
               dev.deliver(together({Part(a, 0, 1080), Part(b, 0, 1080)}));
           })
        << 2 << Columns{Lopsided, Other}
        << Then({ProgressLog::Records(0, 7), {"drawn 0"}, ProgressLog::Records(0, 7), {"drawn 1", "end Drawn"}})
        << std::size_t(0) << Then({Numbers(0, 63), fini, Numbers(0, 63), fini});
    // After a finished screen nothing is held, so even ten times the limit is no resync, just as
    // before the first byte.
    QTest::newRow("a long silence between screens breaks nothing")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &dev) {
               dev.deliver(a);
               dev.silence(10 * q);
               dev.deliver(b);
           })
        << 2 << Columns{Lopsided, Other} << Then({screenLog(0), screenLog(1), {"end Drawn"}}) << std::size_t(0)
        << Then({gray, fini, gray, fini});
    // Three bytes are less than a record, so no row is reported, but they are enough for the
    // silence to count as a resync. Left in place, they would shift the second screen by three
    // bytes.
    QTest::newRow("bytes after a screen, then a silence: dropped, the next screen whole")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &dev) {
               dev.deliver(together({a, Part(c, 0, 3)}));
               dev.silence(q);
               dev.deliver(b);
           })
        << 2 << Columns{Lopsided, Other} << Then({screenLog(0), {"resync"}, screenLog(1), {"end Drawn"}})
        << std::size_t(0) << Then({gray, fini, gray, fini});
    // 700 bytes give records 0 to 4, rows 0 to 39. The dropped screen takes no number, so the next
    // one is "drawn 1", and the caption goes back to the "fini" of the screen before it.
    QTest::newRow("the second screen breaks off, the third comes whole")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &dev) {
               dev.deliver(together({a, Part(c, 0, 700)}));
               dev.silence(q);
               dev.deliver(b);
           })
        << 2 << Columns{Lopsided, Other}
        << Then({screenLog(0), ProgressLog::Records(0, 4), {"resync"}, screenLog(1), {"end Drawn"}}) << std::size_t(0)
        << Then({gray, fini, Numbers(0, 39), fini, gray, fini});
    QTest::newRow("a byte lost in the second screen: it is dropped after the silence")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &dev) {
               Bytes lost = b;
               lost.erase(lost.begin() + 1000);
               dev.deliver(together({a, lost}));
               dev.silence(q);
               dev.deliver(c);
           })
        << 2 << Columns{Lopsided, third}
        << Then({screenLog(0), ProgressLog::Records(0, 14), {"resync"}, screenLog(1), {"end Drawn"}}) << std::size_t(0)
        << Then({gray, fini, Numbers(0, 119), fini, gray, fini});
    // The caller stops after two, and the 2160 bytes of the third screen stay on the line.
    QTest::newRow("enough after two: the third is never read")
        << ScreenKind::FourLevel << Sending([=](FakeDevice &dev) {
               dev.deliver(together({a, b, c}));
           })
        << 2 << Columns{Lopsided, Other} << Then({screenLog(0), screenLog(1), {"end Drawn"}}) << std::size_t(2160)
        << Then({gray, fini, gray, fini});
}

void TestScreenCapture::screensOnOneLine()
{
    QFETCH(ScreenKind, kind);
    QFETCH(Sending, sending);
    QFETCH(int, wanted);
    QFETCH(Columns, screens);
    QFETCH(Words, progress);
    QFETCH(std::size_t, unread);
    QFETCH(Words, captions);

    sending(*m_com2);
    QCOMPARE(captureScreens(kind, wanted), CaptureEnd::Drawn);
    QCOMPARE(m_log, progress);
    // Checked before the loop, which takes an index from `screens` and would run past the end of
    // m_pictures if fewer had been drawn.
    QCOMPARE(m_pictures.size(), static_cast<std::size_t>(screens.size()));
    for (qsizetype n = 0; n < screens.size(); ++n)
        QCOMPARE(PictureDifference(m_pictures[static_cast<std::size_t>(n)], kind, screens[n]), QString());
    // One open for all of them, and each screen's captions end in "fini".
    QCOMPARE(m_com2->opens, 1);
    QCOMPARE(m_com2->closes, 1);
    QVERIFY(!m_com2->open);
    QCOMPARE(m_com2->undelivered(), unread);
    QCOMPARE(m_window.caption(), std::string(CaptionDrawn));
    QCOMPARE(m_window.captions, captions);
}

void TestScreenCapture::screensEndWhileWaiting_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<CaptureEnd>("expected");
    QTest::addColumn<QString>("caption");

    QTest::newRow("Escape") << Ending::Escape << CaptureEnd::Cancelled << QString::fromUtf8(CaptionCancelled);
    QTest::newRow("quit") << Ending::Quit << CaptureEnd::QuitTaken << QString::fromUtf8(CaptionCancelled);
    QTest::newRow("hang-up") << Ending::HangUp << CaptureEnd::PortGone << QString::fromUtf8(CaptionPortGone);
}

void TestScreenCapture::screensEndWhileWaiting()
{
    // Two screens, then part of a third: the two stay drawn, the part is lost.
    QFETCH(Ending, ending);
    QFETCH(CaptureEnd, expected);
    QFETCH(QString, caption);

    m_com2->deliver(Records(16, Other));
    // Lopsided comes second, so the last picture drawn can be told from both the first screen and
    // the broken third, which are made from Other.
    m_com2->deliver(Records(16, Lopsided));
    m_com2->deliver(Records(3, Other));
    m_com2->goneWhenDrained = ending == Ending::HangUp;
    m_events.onWait = [&](int wait) {
        if (wait == 2 && ending == Ending::Escape)
            m_window.cancelRequested = true;
        if (wait == 2 && ending == Ending::Quit)
            m_events.quit = true;
    };
    // Ten screens are asked for and two are sent, so the caller never stops the capture; the
    // ending under test must do it.
    QCOMPARE(captureScreens(ScreenKind::FourLevel, 10), expected);
    QCOMPARE(m_pictures.size(), std::size_t(2));
    QCOMPARE(PictureDifference(m_picture, ScreenKind::FourLevel, Lopsided), QString());
    QCOMPARE(m_log, Then({ProgressLog::Records(0, 15),
                          {"drawn 0"},
                          ProgressLog::Records(0, 15),
                          {"drawn 1"},
                          ProgressLog::Records(0, 2),
                          {"end " + ProgressLog::Name(expected)}}));
    QCOMPARE(QString::fromStdString(m_window.caption()), caption);
    QVERIFY(!m_com2->open);
    QCOMPARE(m_com2->closes, 1);
}

void TestScreenCapture::anotherThrows()
{
    // A screen that can't be kept (its file can't be written) ends the capture:
    // the error goes up, and the port is closed all the same.
    m_com2->deliver(Records(16, Lopsided));
    m_com2->deliver(Records(16, Other));
    bool thrown = false;
    try {
        // The callback is called after the first screen is drawn. Its return type is written out
        // because a body that just throws would be taken to return void.
        capture(ScreenKind::FourLevel, "com2", []() -> bool { throw std::runtime_error("disk full"); });
    } catch (const std::runtime_error &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(!m_com2->open);
    // The second screen is untouched: the error ends the capture before another read, and the
    // first picture stays drawn.
    QCOMPARE(m_com2->undelivered(), std::size_t(2160));
    QCOMPARE(PictureDifference(m_picture, ScreenKind::FourLevel, Lopsided), QString());
}

void TestScreenCapture::escapeBeforeCaptureIgnored()
{
    // A cancel left over from before the capture must not end it. The empty delivery below gives
    // the capture a wait at which a stale request could take effect.
    m_window.cancelRequested = true;
    m_com2->deliver({});
    m_com2->deliver(Records(8, Lopsided));
    QCOMPARE(capture(ScreenKind::TwoLevel), CaptureEnd::Drawn);
}

void TestScreenCapture::portUnavailable_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("no such device") << "missing";
    QTest::newRow("device refuses the open") << "refused";
    QTest::newRow("a legacy port with no UART behind it") << "phantom";
    QTest::newRow("already open") << "busy";
    QTest::newRow("link to nothing") << "dangling";
}

void TestScreenCapture::portUnavailable()
{
    QFETCH(QString, why);
    // Starts without the device init() added, which by itself is the "missing" case; the other
    // cases put something at Com2 again.
    m_ports = FakeSerialPorts();
    std::unique_ptr<SerialLine> holder;
    if (why == "refused")
        m_ports.add(Com2)->failure = PortFailure::Because(PortFailure::Cause::Other, "Input/output error");
    if (why == "phantom")
        m_ports.add(Com2)->failure = PortFailure::Because(PortFailure::Cause::Phantom);
    if (why == "busy") {
        m_ports.add(Com2);
        // Holds the line open until the end of the test, so the capture finds the port taken.
        holder = m_ports.open(Com2, CaptureLineSettings).line;
    }
    if (why == "dangling")
        m_ports.addDangling(Com2);
    m_window.setCaption("fini");
    m_window.captions.clear();

    QCOMPARE(capture(ScreenKind::FourLevel), CaptureEnd::PortUnavailable);
    // A port that can't be opened leaves the window as it was: no caption, no picture, and the
    // event loop is not entered even once.
    QVERIFY(m_window.captions.empty());
    QVERIFY(Untouched(m_picture));
    QCOMPARE(m_events.pendingCalls, 0);
    // With nothing at the link, com2 resolves to /dev/ttyS1. In the other cases, the dangling link
    // included, the link itself is tried and there is no fallback.
    QCOMPARE(m_ports.opened.back(), why == "missing" ? std::string("/dev/ttyS1") : Com2);
}

void TestScreenCapture::nestedCaptureOnBusyPort()
{
    const Bytes stream = Records(8, Lopsided);
    m_com2->deliver({});
    m_com2->deliver(stream);
    // Both start at values the checks below reject, so the test can't pass if the hook never ran.
    CaptureEnd nested = CaptureEnd::Drawn;
    int nestedPendingCalls = -1;
    // Starts a second capture from inside the first one's event handling, as a click in the window
    // might. The port is still open then, so the inner capture must be turned away before it
    // handles events itself, and the outer one must go on undisturbed.
    m_events.onPendingEvents = [&](int call) {
        if (call != 1)
            return;
        const int before = m_events.pendingCalls;
        nested = capture(ScreenKind::FourLevel);
        nestedPendingCalls = m_events.pendingCalls - before;
    };
    QCOMPARE(capture(ScreenKind::TwoLevel), CaptureEnd::Drawn);
    QCOMPARE(nested, CaptureEnd::PortUnavailable);
    QCOMPARE(nestedPendingCalls, 0);
    QCOMPARE(m_com2->opens, 1);
    QCOMPARE(PictureDifference(m_picture, ScreenKind::TwoLevel, Lopsided), QString());
}

void TestScreenCapture::nestedCaptureOnOtherPort()
{
    const ColumnFunction inner = [](int b, int x) { return std::uint8_t(x % 3 == 0 ? 0xF0 ^ b : 0); };
    std::shared_ptr<FakeDevice> com3 = m_ports.add(Com3);
    com3->deliver(Records(16, inner));
    // Two empty reads keep the outer capture waiting, so it is still without data when the hook
    // starts the inner one.
    m_com2->deliver({});
    m_com2->deliver({});
    m_com2->deliver(Records(8, Lopsided));

    CaptureEnd nested = CaptureEnd::PortUnavailable;
    QString innerPicture = QStringLiteral("not drawn");
    std::vector<std::string> captionsAfterNested;
    // Acts at the second call alone; the inner capture handles events on the same loop and must
    // not start yet another.
    m_events.onPendingEvents = [&](int call) {
        if (call != 2)
            return;
        nested = capture(ScreenKind::FourLevel, "com3");
        // Checked here, while the inner picture is still there: both captures draw into m_picture,
        // and the outer one draws over it later. The captions are copied for the same reason.
        innerPicture = PictureDifference(m_picture, ScreenKind::FourLevel, inner);
        captionsAfterNested = m_window.captions;
    };
    QCOMPARE(capture(ScreenKind::TwoLevel), CaptureEnd::Drawn);
    QCOMPARE(nested, CaptureEnd::Drawn);
    QCOMPARE(innerPicture, QString());
    QCOMPARE(captionsAfterNested.back(), std::string("fini"));
    // The first capture then went on and drew over the nested one's picture.
    QCOMPARE(PictureDifference(m_picture, ScreenKind::TwoLevel, Lopsided), QString());
    QCOMPARE(m_window.caption(), std::string("fini"));
    QVERIFY(!com3->open);
    QVERIFY(!m_com2->open);
}

void TestScreenCapture::portPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("expected");

    const QString cfg = QString::fromStdString(ConfigDir);
    QTest::newRow("com1, no link") << "com1" << cfg << "/dev/ttyS0";
    // Port n without a link is /dev/ttyS with n - 1, so com2 is ttyS1. The links in the fake ports
    // lie under ConfigDir, so another folder does not find them.
    QTest::newRow("com2, no link") << "com2"
                                   << "/elsewhere"
                                   << "/dev/ttyS1";
    QTest::newRow("com4, no link") << "com4" << cfg << "/dev/ttyS3";
    QTest::newRow("com3 with its link") << "com3" << cfg << cfg + "/corvane/ports/com3";
    // A link that leads nowhere still wins over the fallback, so a wrong link shows as a failed
    // open and not as a different port being used.
    QTest::newRow("com2 with a dangling link") << "com2" << cfg << cfg + "/corvane/ports/com2";
    QTest::newRow("com3, no configuration folder") << "com3"
                                                   << ""
                                                   << "/dev/ttyS2";
    QTest::newRow("com3, links elsewhere") << "com3"
                                           << "/elsewhere"
                                           << "/dev/ttyS2";
    // From here on the names are not ports. Just com1 to com4 in lower case are accepted, as a
    // whole; the rest give an empty path, so a name can't add digits or lead out of the ports
    // folder.
    QTest::newRow("com0") << "com0" << cfg << "";
    QTest::newRow("com5") << "com5" << cfg << "";
    QTest::newRow("COM2") << "COM2" << cfg << "";
    QTest::newRow("com") << "com" << cfg << "";
    QTest::newRow("com22") << "com22" << cfg << "";
    QTest::newRow("empty") << "" << cfg << "";
    QTest::newRow("path in the name") << "../com2" << cfg << "";
}

void TestScreenCapture::portPath()
{
    QFETCH(QString, name);
    QFETCH(QString, configHome);
    QFETCH(QString, expected);
    m_ports = FakeSerialPorts();
    m_ports.add(Com3);
    m_ports.addDangling(Com2);
    QCOMPARE(QString::fromStdString(PortPathToOpen(name.toStdString(), configHome.toStdString(), m_ports)), expected);
}

void TestScreenCapture::configHome_data()
{
    QTest::addColumn<QByteArray>("xdgConfigHome"); // "-": not set
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("expected");

    QTest::newRow("XDG_CONFIG_HOME") << QByteArray("/xdg/conf") << QByteArray("/home/u") << "/xdg/conf";
    QTest::newRow("not set: ~/.config") << QByteArray("-") << QByteArray("/home/u") << "/home/u/.config";
    // Set but empty counts as not set, and so does a relative path in the next row. The same rule
    // for HOME leaves an empty result when neither variable holds an absolute path.
    QTest::newRow("empty: ~/.config") << QByteArray("") << QByteArray("/home/u") << "/home/u/.config";
    QTest::newRow("relative: ignored") << QByteArray("conf") << QByteArray("/home/u") << "/home/u/.config";
    QTest::newRow("neither") << QByteArray("-") << QByteArray("-") << "";
    QTest::newRow("relative HOME: neither") << QByteArray("-") << QByteArray("home") << "";
}

void TestScreenCapture::configHome()
{
    QFETCH(QByteArray, xdgConfigHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);
    // Turns "-" into a null pointer, which is how an unset variable reaches ConfigHome. Other
    // pointers lead into the fetched byte arrays, which outlive the call.
    const auto value = [](const QByteArray &text) { return text == "-" ? nullptr : text.constData(); };
    const QString result = QString::fromStdString(ConfigHome(value(xdgConfigHome), value(home)));
    QCOMPARE(result, expected);
}

void TestScreenCapture::openUsesConfigHome()
{
    m_ports.add("/other-config/corvane/ports/com4");
    QVERIFY(OpenCapturePort("com4", "/other-config", m_ports).line);
    // com2 has no link under this folder, and the fake ports hold no /dev/ttyS1, so the open
    // fails. It is listed as tried all the same, which the next check uses to see the order and
    // the exact paths.
    QVERIFY(!OpenCapturePort("com2", "/other-config", m_ports).line);
    QCOMPARE(m_ports.opened, (std::vector<std::string>{"/other-config/corvane/ports/com4", "/dev/ttyS1"}));
}

QTEST_GUILESS_MAIN(TestScreenCapture)
#include "tst_screen_capture.moc"
