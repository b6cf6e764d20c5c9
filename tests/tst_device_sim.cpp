// SPDX-License-Identifier: MIT
// The device simulator's own reading of screen files and its band records,
// which the capture tests trust as the device's side of the line.
#include "screen.h"

#include <QTest>

#include <stdexcept>

using Bytes = std::vector<std::uint8_t>;

// Checks the simulator in both directions: screen files become screens, screens become band
// records, and records, damaged or whole, become screens again. The slots ending in _data fill
// tables, and Qt Test runs the slot of the matching name once for each row, which it reads with
// QFETCH. The expected bytes are worked out here by hand from the layout: a record is 135 bytes
// with 131 column bytes starting at offset 2, and eight records make a plane. No state is shared
// between tests, since each builds its own screens.
class TestDeviceSim : public QObject
{
    Q_OBJECT

private slots:
    void screenFileSizes_data();
    void screenFileSizes();
    void screenFileLayout();
    void bandRecords();
    void recordCountAndFill();
    void moreBytes_data();
    void moreBytes();
    void damaged_data();
    void damaged();
    void screenFromRecords_data();
    void screenFromRecords();
    void screenFromRecordsTooShort();
};

void TestDeviceSim::screenFileSizes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("planes"); // 0: refused
    // The header takes 18 bytes and a plane 17 * 64 = 1088, so two planes give 18 + 2176 = 2194
    // and one gives 18 + 1088 = 1106.
    QTest::newRow("gray, 2194") << 2194 << 2;
    QTest::newRow("two-level, 1106") << 1106 << 1;
    // The size must match exactly: a byte missing or left over is refused, not padded or cut.
    QTest::newRow("one byte short of gray") << 2193 << 0;
    QTest::newRow("one byte more than two-level") << 1107 << 0;
    QTest::newRow("empty") << 0 << 0;
}

void TestDeviceSim::screenFileSizes()
{
    QFETCH(int, size);
    QFETCH(int, planes);
    // The content is zero throughout, so the size is all that can decide the outcome.
    const Bytes file(static_cast<std::size_t>(size), 0);
    // A refused size has to end here, as the comparison below would call ScreenFromFile again and
    // let its exception escape.
    if (planes == 0) {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, sim::ScreenFromFile(file));
        return;
    }
    QCOMPARE(sim::ScreenFromFile(file).planeCount, planes);
}

void TestDeviceSim::screenFileLayout()
{
    // Header ignored; column c of a row is bit c%8 of byte c/8; plane 1 follows plane 0.
    Bytes file(2194, 0);
    // A header full of set bits would show up in the levels below if it were read as picture data,
    // first of all at (0, 0).
    std::fill(file.begin(), file.begin() + 18, 0xFF);
    // A row takes 17 bytes; column 130 = 16 * 8 + 2 is therefore bit 2 of byte 16, which is 0x04.
    file[18 + 17 * 2 + 16] = 0x04;        // plane 0, row 2, column 130
    file[18 + 1088 + 17 * 63 + 0] = 0x02; // plane 1, row 63, column 1
    const sim::Screen screen = sim::ScreenFromFile(file);
    // Plane 0 carries the 2 of a level and plane 1 the 1, so a bit in only one plane tells whether
    // the planes were swapped.
    QCOMPARE(screen.level(130, 2), 2);
    QCOMPARE(screen.level(1, 63), 1);
    QCOMPARE(screen.level(0, 0), 0);
    QCOMPARE(sim::ScreenFile(screen).size(), std::size_t(2194));
    // The comparison starts after the header, because the 0xFF bytes put there are not part of the
    // screen and need not come back.
    QVERIFY(std::equal(file.begin() + 18, file.end(), sim::ScreenFile(screen).begin() + 18));
}

void TestDeviceSim::bandRecords()
{
    sim::Screen screen = sim::Screen::blank(2);
    screen.setLevel(130, 9, 2); // plane 0, band 1, row 1 of it
    screen.setLevel(0, 63, 1);  // plane 1, band 7, row 7 of it
    // A fixed fill of zero makes the bytes around the columns predictable, so that the loop can
    // check complete records.
    const Bytes bytes = sim::BandRecords(screen, {.fill = 0x00});
    QCOMPARE(bytes.size(), std::size_t(16 * 135));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Row 9 is bit 1 of band 1, giving 0x02 at 135 + 2 + 130 = 267. Band 7 of plane 1 is
        // record 8 + 7 = 15 and row 63 its bit 7, giving 0x80 at 2025 + 2 = 2027.
        const std::uint8_t expected = i == 1 * 135 + 2 + 130 ? 0x02 : i == 15 * 135 + 2 ? 0x80 : 0x00;
        if (bytes[i] != expected)
            QFAIL(qPrintable(QStringLiteral("byte %1 is %2, not %3").arg(i).arg(bytes[i]).arg(expected)));
    }
}

void TestDeviceSim::recordCountAndFill()
{
    const sim::Screen mono = sim::Pattern("checker");
    QCOMPARE(sim::BandRecords(mono).size(), std::size_t(8 * 135));
    const Bytes twelve = sim::BandRecords(mono, {.records = 12, .fill = 0xAB});
    QCOMPARE(twelve.size(), std::size_t(12 * 135));
    // Past its own eight, the screen again from its first record.
    QVERIFY(std::equal(twelve.begin(), twelve.begin() + 4L * 135, twelve.begin() + 8L * 135));
    // The columns take offsets 2 to 132, so 0, 1, 133 and 134 are the filled bytes on either side.
    // Records 8 to 11 are included, so the repeated ones must be filled too.
    for (std::size_t b = 0; b < 12; ++b) {
        for (std::size_t at : {0UL, 1UL, 133UL, 134UL})
            QCOMPARE(twelve[b * 135 + at], std::uint8_t(0xAB));
    }
    // Left to vary, the unexamined bytes differ between records.
    const Bytes varied = sim::BandRecords(mono);
    QVERIFY(varied[0] != varied[135]);
}

void TestDeviceSim::moreBytes_data()
{
    QTest::addColumn<int>("records"); // -1: the screen's own
    QTest::addColumn<int>("moreBytes");
    QTest::addColumn<int>("asWholeRecords"); // the same bytes as this many records, cut

    QTest::newRow("a two-level screen and 3 bytes") << -1 << 3 << 9;
    QTest::newRow("a two-level screen and a record") << -1 << 135 << 9;
    // 2 * 135 + 136 = 406 bytes is one more than three records hold, so a fourth is needed to
    // cover them.
    QTest::newRow("two records and 136 bytes") << 2 << 136 << 4;
    QTest::newRow("none") << 5 << 0 << 5;
}

void TestDeviceSim::moreBytes()
{
    QFETCH(int, records);
    QFETCH(int, moreBytes);
    QFETCH(int, asWholeRecords);
    const sim::Screen mono = sim::Pattern("checker");
    const Bytes bytes = sim::BandRecords(mono, {.records = records, .moreBytes = moreBytes});
    const std::size_t expectedSize = std::size_t(records < 0 ? 8 : records) * 135 + std::size_t(moreBytes);
    QCOMPARE(bytes.size(), expectedSize);
    const Bytes whole = sim::BandRecords(mono, {.records = asWholeRecords});
    // This form of std::equal reads as many bytes from the second range as the first has, so
    // asWholeRecords must be rounded up, never down. The filler is left to vary here, so it also
    // has to come out the same on both calls.
    QVERIFY(std::equal(bytes.begin(), bytes.end(), whole.begin()));
}

void TestDeviceSim::damaged_data()
{
    QTest::addColumn<int>("startAt");
    QTest::addColumn<int>("dropByte");  // -1: none
    QTest::addColumn<int>("extraByte"); // -1: none
    QTest::addColumn<Bytes>("expected");

    // Damage to the bytes 0, 1, 2, 3, 4; 0x55 is the spurious byte.
    QTest::newRow("none") << 0 << -1 << -1 << Bytes{0, 1, 2, 3, 4};
    QTest::newRow("started late") << 2 << -1 << -1 << Bytes{2, 3, 4};
    QTest::newRow("byte 2 lost") << 0 << 2 << -1 << Bytes{0, 1, 3, 4};
    QTest::newRow("a byte more before byte 2") << 0 << -1 << 2 << Bytes{0, 1, 0x55, 2, 3, 4};
    QTest::newRow("a byte more before the first") << 0 << -1 << 0 << Bytes{0x55, 0, 1, 2, 3, 4};
    // Position 5 equals the length and appends; position 6 in the next row but one step further is
    // past it and adds nothing.
    QTest::newRow("a byte more at the end") << 0 << -1 << 5 << Bytes{0, 1, 2, 3, 4, 0x55};
    QTest::newRow("a byte more beyond the end: none") << 0 << -1 << 6 << Bytes{0, 1, 2, 3, 4};
    // The lost byte and the spurious one share position 3, so 0x55 takes the place of the 3 and
    // the length stays 5.
    QTest::newRow("a byte more where one is lost") << 0 << 3 << 3 << Bytes{0, 1, 2, 0x55, 4};
    // Positions count from the start of the undamaged bytes, not from startAt: 1 lies before the
    // start at 3, so nothing is added.
    QTest::newRow("a byte more before the start: none") << 3 << -1 << 1 << Bytes{3, 4};
}

void TestDeviceSim::damaged()
{
    QFETCH(int, startAt);
    QFETCH(int, dropByte);
    QFETCH(int, extraByte);
    QFETCH(Bytes, expected);
    const sim::Damage damage{.startAt = std::size_t(startAt), .dropByte = dropByte, .extraByte = extraByte};
    QCOMPARE(sim::Damaged(Bytes{0, 1, 2, 3, 4}, damage), expected);
}

void TestDeviceSim::screenFromRecords_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("extraByte"); // -1: none

    QTest::newRow("four-level, whole") << "random" << -1;
    QTest::newRow("two-level, whole") << "random-mono" << -1;
    // 5 * 135 + 40 = 715 is column 38 of record 5. Records 0 to 4 stay intact and later bytes move
    // on by one.
    QTest::newRow("four-level, a byte more in record 5") << "random" << 5 * 135 + 40;
    QTest::newRow("two-level, a byte more before the first") << "random-mono" << 0;
}

void TestDeviceSim::screenFromRecords()
{
    QFETCH(QString, pattern);
    QFETCH(int, extraByte);
    const sim::Screen screen = sim::Pattern(pattern.toStdString(), 9);
    // Kept for working out the expected columns: after a shift, column 0 of a record receives the
    // filler byte at offset 1, so this very copy is needed.
    const Bytes records = sim::BandRecords(screen);
    const sim::Screen taken =
        sim::ScreenFromRecords(sim::Damaged(records, {.extraByte = extraByte}), screen.planeCount);
    QCOMPARE(taken.planeCount, screen.planeCount);
    // Worked out from the record layout: byte 2 + x of record b is column x
    // of band b, its bit j row j; a byte gained moves every later byte on.
    for (int b = 0; b < 8 * screen.planeCount; ++b) {
        for (int x = 0; x < 131; ++x) {
            const long at = long(b) * 135 + 2 + x;
            // Strictly greater, since the position itself holds 0x55. With 715, byte 714 is
            // unchanged, 715 is 0x55 and 716 holds what was at 715.
            const bool moved = extraByte >= 0 && at > extraByte;
            const std::uint8_t column = at == extraByte ? 0x55 : records[std::size_t(moved ? at - 1 : at)];
            for (int j = 0; j < 8; ++j) {
                // Record 13 with j = 3, for example, is plane 1, row 8 * 5 + 3 = 43.
                if (taken.bit(b / 8, x, 8 * (b % 8) + j) != (((column >> j) & 1) != 0))
                    QFAIL(qPrintable(QStringLiteral("record %1, column %2, row %3").arg(b).arg(x).arg(j)));
            }
        }
    }
    if (extraByte < 0)
        QVERIFY(taken.planes == screen.planes);
}

void TestDeviceSim::screenFromRecordsTooShort()
{
    const Bytes records = sim::BandRecords(sim::Pattern("random"));
    // Two planes need 16 * 135 = 2160 bytes, and 2159 must throw rather than give a partly filled
    // screen.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, sim::ScreenFromRecords(Bytes(records.begin(), records.end() - 1), 2));
    // The caller states the plane count: the first eight records of a four-level screen are
    // accepted as a one-plane screen.
    QCOMPARE(sim::ScreenFromRecords(Bytes(records.begin(), records.begin() + 8L * 135), 1).planeCount, 1);
}

QTEST_GUILESS_MAIN(TestDeviceSim)
#include "tst_device_sim.moc"
