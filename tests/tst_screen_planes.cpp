// SPDX-License-Identifier: MIT
#include "image_bitmap.h"
#include "screen_planes.h"

#include <QTest>

#include <map>
#include <utility>

namespace {

using Writes = std::vector<std::pair<int, std::uint8_t>>; // (buffer offset, value)
using Pixels = std::map<std::pair<int, int>, int>;        // (x, y) -> level

// The fill goes in first and the writes after it, so a write wins over the fill and a later write
// over an earlier one at the same offset. Offsets run from 0 to 2175, with plane 1 starting at
// 1088.
ScreenPlanes planesWith(const Writes &writes, std::uint8_t fill = 0)
{
    ScreenPlanes planes;
    planes.fill(fill);
    for (const auto &[offset, value] : writes)
        planes[static_cast<std::size_t>(offset)] = value;
    return planes;
}

// The end is left out: 0 to 1088 is the whole of plane 0 and no byte of plane 1.
Writes fillRange(int from, int to, std::uint8_t value)
{
    Writes writes;
    for (int i = from; i < to; ++i)
        writes.emplace_back(i, value);
    return writes;
}

// Compares the whole picture with one level everywhere but at the listed pixels.
void verifyPicture(const ImageBitmap &picture, int level, const Pixels &exceptions)
{
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            // Looked up for the pixels of the picture alone, so an exception listed outside it
            // would go unnoticed.
            const auto found = exceptions.find({x, y});
            const int expected = found == exceptions.end() ? level : found->second;
            const Rgb colour = picture.pixel(x, y);
            // QFAIL leaves only this function, at the first wrong pixel; the calling test goes on,
            // so the call is best its last step. The expected level indexes the palette and must
            // be 0 to 3.
            if (colour != GrayPalette[static_cast<std::size_t>(expected)])
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is (%3, %4, %5), not level %6")
                                     .arg(x)
                                     .arg(y)
                                     .arg(colour.red)
                                     .arg(colour.green)
                                     .arg(colour.blue)
                                     .arg(expected)));
        }
    }
}

} // namespace

// Lets the test tables carry these types as columns. The macro has to stand outside the unnamed
// namespace, and the aliases keep the commas of the template arguments from splitting its
// argument.
Q_DECLARE_METATYPE(Writes)
Q_DECLARE_METATYPE(Pixels)

class TestScreenPlanes : public QObject
{
    Q_OBJECT

private slots:
    void sizes();
    void palette();
    void startPicture();
    void render_data();
    void render();
    void tablesAgreeWithPixelLevel();
    void renderLeavesCallerBufferUnchanged();
    void secondRenderReplacesFirst();
    void renderNotifiesOnce();
};

// The numbers hang together: 131 pixels need 16 whole bytes and 3 bits, so 17 bytes a row; 64 rows
// make 1088 bytes a plane, two planes 2176; and 131 * 64 is 8384 pixels.
void TestScreenPlanes::sizes()
{
    QCOMPARE(PlaneRowBytes, 17u);
    QCOMPARE(PlaneBytes, 1088u);
    QCOMPARE(sizeof(ScreenPlanes), 2176u);
    QCOMPARE(ScreenPixels, 8384);
}

void TestScreenPlanes::palette()
{
    // The inner parentheses keep the macro from taking the commas between the braces for its own.
    QCOMPARE(GrayPalette[0], (Rgb{255, 255, 255}));
    QCOMPARE(GrayPalette[1], (Rgb{120, 120, 120}));
    QCOMPARE(GrayPalette[2], (Rgb{80, 80, 80}));
    QCOMPARE(GrayPalette[3], (Rgb{0, 0, 0}));
}

// A new picture is not the palette's white of 255, so a picture never rendered can't pass for one
// rendered from zeros.
void TestScreenPlanes::startPicture()
{
    const ImageBitmap picture;
    for (int y = 0; y < ImageBitmap::Height; ++y)
        for (int x = 0; x < ImageBitmap::Width; ++x)
            QCOMPARE(picture.pixel(x, y), (Rgb{248, 252, 248}));
}

// Pixel (x, y) lies in byte y * 17 + x / 8 of its plane, at bit x % 8 counted from the lowest. Its
// level is twice the plane 0 bit plus the plane 1 bit. Column 130 of row 0 is thus byte 16, bit 2,
// value 4.
void TestScreenPlanes::render_data()
{
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<int>("fill");
    QTest::addColumn<int>("level");
    QTest::addColumn<Pixels>("exceptions");

    QTest::newRow("all zero: white") << Writes{} << 0 << 0 << Pixels{};
    QTest::newRow("all 255: black") << Writes{} << 255 << 3 << Pixels{};
    QTest::newRow("plane 0 alone: level 2") << fillRange(0, 1088, 255) << 0 << 2 << Pixels{};
    QTest::newRow("plane 1 alone: level 1") << fillRange(1088, 2176, 255) << 0 << 1 << Pixels{};
    QTest::newRow("byte 0 = 1: top-left level 2") << Writes{{0, 1}} << 0 << 0 << Pixels{{{0, 0}, 2}};
    QTest::newRow("byte 0 = 128: column 7") << Writes{{0, 128}} << 0 << 0 << Pixels{{{7, 0}, 2}};
    QTest::newRow("byte 1 = 1: column 8") << Writes{{1, 1}} << 0 << 0 << Pixels{{{8, 0}, 2}};
    QTest::newRow("byte 17 = 1: second row") << Writes{{17, 1}} << 0 << 0 << Pixels{{{0, 1}, 2}};
    QTest::newRow("byte 16 = 4: column 130") << Writes{{16, 4}} << 0 << 0 << Pixels{{{130, 0}, 2}};
    // 248 sets bits 3 to 7 of a row's last byte, columns 131 to 135, which the picture does not
    // have.
    QTest::newRow("byte 16 = 248: beyond column 130, nothing")
        << Writes{{16, 248}, {1088 + 16, 248}, {63 * 17 + 16, 248}} << 0 << 0 << Pixels{};
    QTest::newRow("byte 1088 = 1: top-left level 1") << Writes{{1088, 1}} << 0 << 0 << Pixels{{{0, 0}, 1}};
    QTest::newRow("bytes 0 and 1088 = 1: top-left black") << Writes{{0, 1}, {1088, 1}} << 0 << 0 << Pixels{{{0, 0}, 3}};
    // Offset 1087 is 63 * 17 + 16, the last row's last byte. Value 4 is column 130 there, and
    // value 2 in plane 1's last byte is column 129.
    QTest::newRow("last byte of each plane: bottom-right")
        << Writes{{1087, 4}, {2175, 2}} << 0 << 0 << Pixels{{{130, 63}, 2}, {{129, 63}, 1}};
    // 0x21 sets columns 16 and 21 of row 5; plane 1 adds column 16, making it 2 + 1 = 3. Bit 7 of
    // byte 9 is column 79.
    QTest::newRow("asymmetric mix") << Writes{{5 * 17 + 2, 0x21}, {1088 + 40 * 17 + 9, 0x80}, {1088 + 5 * 17 + 2, 0x01}}
                                    << 0 << 0 << Pixels{{{16, 5}, 3}, {{21, 5}, 2}, {{79, 40}, 1}};
}

void TestScreenPlanes::render()
{
    QFETCH(Writes, writes);
    QFETCH(int, fill);
    QFETCH(int, level);
    QFETCH(Pixels, exceptions);

    ImageBitmap picture;
    RenderPlanes(planesWith(writes, static_cast<std::uint8_t>(fill)), picture);
    verifyPicture(picture, level, exceptions);
}

// The colours and the levels are found four pixels at a time from tables;
// every pixel must still be its level, for every pair of plane-0 and plane-1
// nibbles in both halves of a byte (plane 1 holds plane 0's bytes with their
// nibbles swapped).
void TestScreenPlanes::tablesAgreeWithPixelLevel()
{
    ScreenPlanes planes;
    for (std::size_t i = 0; i < PlaneBytes; ++i) {
        // The value wraps at 256, so each comes at least four times in 1088 bytes. As 256 is 15 *
        // 17 + 1, it recurs one byte further along the row, so it is also met outside the last
        // byte, which shows three pixels only.
        const auto value = static_cast<std::uint8_t>(i);
        planes[i] = value;
        // 0x12 in plane 0 meets 0x21 in plane 1.
        planes[PlaneBytes + i] = static_cast<std::uint8_t>((value << 4) | (value >> 4));
    }
    ImageBitmap picture;
    RenderPlanes(planes, picture);
    const ScreenLevels levels = LevelsOf(planes);
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            const int level = PixelLevel(planes, y, x);
            if (picture.pixel(x, y) != GrayPalette[static_cast<std::size_t>(level)])
                QFAIL(qPrintable(
                    QStringLiteral("pixel (%1, %2) is not the colour of level %3").arg(x).arg(y).arg(level)));
            // The levels lie row by row with no padding: pixel (2, 1) is at 131 + 2 = 133.
            if (levels[static_cast<std::size_t>(y) * ScreenWidth + static_cast<std::size_t>(x)] != level)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is not of level %3").arg(x).arg(y).arg(level)));
        }
}

void TestScreenPlanes::renderLeavesCallerBufferUnchanged()
{
    ScreenPlanes planes;
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const ScreenPlanes before = planes;
    ImageBitmap picture;
    RenderPlanes(planes, picture);
    QVERIFY(planes == before);
}

// Starts from all black, so any pixel the second render fails to clear shows. Offset 17 with value
// 2 is row 1, column 1.
void TestScreenPlanes::secondRenderReplacesFirst()
{
    ImageBitmap picture;
    RenderPlanes(planesWith({}, 255), picture);
    RenderPlanes(planesWith({{17, 2}}), picture);
    verifyPicture(picture, 0, {{{1, 1}, 2}});
}

// Drawing the whole picture must reach the listener as a single change, not one for each pixel or
// row.
void TestScreenPlanes::renderNotifiesOnce()
{
    ImageBitmap picture;
    int notifications = 0;
    picture.setChangeListener([&notifications] { ++notifications; });
    RenderPlanes(planesWith({}), picture);
    QCOMPARE(notifications, 1);
}

QTEST_APPLESS_MAIN(TestScreenPlanes)
#include "tst_screen_planes.moc"
