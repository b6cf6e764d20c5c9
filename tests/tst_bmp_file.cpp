// SPDX-License-Identifier: MIT
#include "command_error.h"
#include "fake_clipboard.h"
#include "fake_files.h"
#include "file_name_text.h"
#include "image_bitmap.h"
#include "picture_file.h"
#include "screen_planes.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>

// Checks the bitmap files that EncodeBmp makes, byte by byte and through Qt's own reader, then
// saving a picture, copying it to the clipboard and turning file names into valid UTF-8. Pictures
// come from small hex tables or are drawn into an ImageBitmap by RenderPlanes. Fakes stand in for
// the disk and the clipboard and record what reaches them, so the tests can compare contents and
// also count the writes and copies.
Q_DECLARE_METATYPE(WriteOutcome)

namespace {

using Bytes = std::vector<std::uint8_t>;

// QByteArray::fromHex skips characters that aren't hex digits, so the tables can put spaces
// between header fields and pixels.
Bytes fromHex(const char *hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return Bytes(bytes.begin(), bytes.end());
}

// This constructor copies the bytes, so the result may outlive the vector, even a temporary one.
QByteArray toQByteArray(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Every level somewhere, and no two rows or columns alike at the edges.
ScreenPlanes asymmetricPlanes()
{
    // The braces clear both planes; the loops only set bits and rely on that.
    ScreenPlanes planes{};
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            // A row is packed eight pixels to the byte, the leftmost in the lowest bit. For x =
            // 130, y = 1 the byte is PlaneRowBytes + 16 and the bit 1 << 2 = 4.
            const auto byte = static_cast<std::size_t>(y) * PlaneRowBytes + static_cast<std::size_t>(x / 8);
            const auto bit = static_cast<std::uint8_t>(1 << (x % 8));
            // The two conditions have different periods, so the planes combine in all four ways:
            // both bits are set at (0, 0), only the first at (1, 0), only the second at (10, 0)
            // and neither at (9, 0).
            if ((x + 2 * y) % 7 == 0 || (x < 9 && y < 3))
                planes[byte] |= bit;
            // The second plane follows the first, PlaneBytes further on.
            if ((3 * x + y) % 5 == 0 || x == 130)
                planes[PlaneBytes + byte] |= bit;
        }
    }
    return planes;
}

// Returns the message of a CommandError, or an empty string if nothing was thrown. The text is
// copied before the error is destroyed, and exceptions of other types pass through.
std::string caught(const std::function<void()> &action)
{
    try {
        action();
    } catch (const CommandError &error) {
        return error.what();
    }
    return {};
}

} // namespace

// QTest runs the private slots in the order declared. A slot ending in _data isn't a test: it
// fills the table for the slot of the same name without the ending, which then runs once per row.
class TestBmpFile : public QObject
{
    Q_OBJECT

private slots:
    void encodeTiny_data();
    void encodeTiny();
    void whiteScreenFile();
    void pixelOffsets_data();
    void pixelOffsets();
    void decodesWithQt();

    void save_data();
    void save();
    void fileNameText_data();
    void fileNameText();

    void clipboardSnapshot();
};

void TestBmpFile::encodeTiny_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("rgb");
    QTest::addColumn<QByteArray>("expected");

    // The pictures are top-down red-green-blue; the files bottom-up blue-green-red, rows padded to 4 bytes.
    QTest::newRow("1 x 1: one padding byte")
        << 1 << 1 << QByteArray::fromHex("112233")
        << QByteArray::fromHex(
               "424d 3a000000 0000 0000 36000000"
               "28000000 01000000 01000000 0100 1800 00000000 04000000 00000000 00000000 00000000 00000000"
               "332211 00");
    QTest::newRow("2 x 1: two padding bytes")
        << 2 << 1 << QByteArray::fromHex("112233 445566")
        << QByteArray::fromHex(
               "424d 3e000000 0000 0000 36000000"
               "28000000 02000000 01000000 0100 1800 00000000 08000000 00000000 00000000 00000000 00000000"
               "332211 665544 0000");
    // A row of 9 bytes is padded to 12, so the image size is 2 * 12 = 24 (18 hex) and the file
    // size 54 + 24 = 78 (4e hex), both stored lowest byte first.
    QTest::newRow("3 x 2: three padding bytes, rows bottom-up")
        << 3 << 2 << QByteArray::fromHex("010203 040506 070809  0a0b0c 0d0e0f 101112")
        << QByteArray::fromHex(
               "424d 4e000000 0000 0000 36000000"
               "28000000 03000000 02000000 0100 1800 00000000 18000000 00000000 00000000 00000000 00000000"
               "0c0b0a 0f0e0d 121110 000000"
               "030201 060504 090807 000000");
    // A row of 12 bytes needs no padding; a formula such as 4 - 12 % 4 would wrongly add 4.
    QTest::newRow("4 x 1: no padding")
        << 4 << 1 << QByteArray::fromHex("010203 040506 070809 0a0b0c")
        << QByteArray::fromHex(
               "424d 42000000 0000 0000 36000000"
               "28000000 04000000 01000000 0100 1800 00000000 0c000000 00000000 00000000 00000000 00000000"
               "030201 060504 090807 0c0b0a");
    // Padding belongs to each row, not to the whole picture: three rows of 3 + 1 bytes make 12 (0c
    // hex).
    QTest::newRow("1 x 3: a column, top pixel last")
        << 1 << 3 << QByteArray::fromHex("010203 040506 070809")
        << QByteArray::fromHex(
               "424d 42000000 0000 0000 36000000"
               "28000000 01000000 03000000 0100 1800 00000000 0c000000 00000000 00000000 00000000 00000000"
               "090807 00  060504 00  030201 00");
}

void TestBmpFile::encodeTiny()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, rgb);
    QFETCH(QByteArray, expected);
    const Bytes file = EncodeBmp(reinterpret_cast<const std::uint8_t *>(rgb.constData()), width, height);
    // Compared as spaced hex, so that a failure prints readable bytes.
    QCOMPARE(toQByteArray(file).toHex(' '), expected.toHex(' '));
}

void TestBmpFile::whiteScreenFile()
{
    ImageBitmap picture;
    // Planes with no bit set render as pure white, unlike an ImageBitmap not yet drawn on, which
    // is (248, 252, 248).
    RenderPlanes(ScreenPlanes{}, picture);
    const Bytes file = EncodeBmp(picture);
    // 131 pixels take 393 bytes, padded to 396; 64 rows make 25344 (6300 hex), and the 54 header
    // bytes bring it to 25398 (6336 hex).
    QCOMPARE(file.size(), 25398u);
    const Bytes header =
        fromHex("424d 36630000 0000 0000 36000000"
                "28000000 83000000 40000000 0100 1800 00000000 00630000 00000000 00000000 00000000 00000000");
    QCOMPARE(Bytes(file.begin(), file.begin() + 54), header);
    Bytes row(393, 0xFF);
    // The padding must be zeros, not white.
    row.insert(row.end(), 3, 0);
    for (std::size_t r = 0; r < 64; ++r) {
        const auto start = file.begin() + 54 + static_cast<std::ptrdiff_t>(r * 396);
        QCOMPARE(Bytes(start, start + 396), row);
    }
}

void TestBmpFile::pixelOffsets_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("offset");

    // An offset is 54 + (63 - y) * 396 + 3 * x, since the bottom row comes first. Here that is 54
    // + 63 * 396 = 25002; the bottom right pixel is at 54 + 390 = 444.
    QTest::newRow("top left") << 0 << 0 << 25002;
    QTest::newRow("bottom right") << 130 << 63 << 444;
    QTest::newRow("top right") << 130 << 0 << 25392;
    QTest::newRow("bottom left") << 0 << 63 << 54;
    QTest::newRow("(7, 1)") << 7 << 1 << 54 + 62 * 396 + 21;
}

void TestBmpFile::pixelOffsets()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, offset);
    ImageBitmap picture;
    // Encoded before the pixel is set, as the reference for the bytes that must not change.
    const Bytes blank = EncodeBmp(picture);
    picture.setPixel(x, y, Rgb{0x12, 0x34, 0x56});
    const Bytes file = EncodeBmp(picture);

    const auto at = static_cast<std::size_t>(offset);
    QCOMPARE(file[at], 0x56);
    QCOMPARE(file[at + 1], 0x34);
    QCOMPARE(file[at + 2], 0x12);
    // The header, the padding and the other pixels must stay as they were, so a pixel written
    // twice or over its neighbour is found.
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (i < at || i >= at + 3)
            QCOMPARE(file[i], blank[i]);
    }
    // The blank picture is (248, 252, 248) everywhere: stored as F8 FC F8.
    QCOMPARE(Bytes(blank.begin() + 54, blank.begin() + 57), fromHex("f8fcf8"));
}

// Reads the file with a decoder that shares no code with EncodeBmp, so a mistake made alike in the
// encoder and in the expected bytes above would show.
void TestBmpFile::decodesWithQt()
{
    ImageBitmap picture;
    RenderPlanes(asymmetricPlanes(), picture);
    QByteArray file = toQByteArray(EncodeBmp(picture));
    // The buffer works on file itself, not on a copy, so file has to outlive the buffer and the
    // reader.
    QBuffer buffer(&file);
    QImageReader reader(&buffer);
    // No format was given to the reader, so it has to recognize the file from its bytes.
    QCOMPARE(reader.format(), QByteArray("bmp"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(131, 64));
    int levels[4] = {};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 131; ++x) {
            const Rgb expected = picture.pixel(x, y);
            QCOMPARE(image.pixel(x, y), qRgb(expected.red, expected.green, expected.blue));
            // Counts the pixels of each gray. The check after the loops makes sure all four occur;
            // otherwise the comparison could pass without having tried some of them.
            for (int level = 0; level < 4; ++level)
                levels[level] += expected == GrayPalette[static_cast<std::size_t>(level)];
        }
    }
    for (const int count : levels)
        QVERIFY(count > 0);
}

void TestBmpFile::save_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<WriteOutcome>("outcome");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("written") << QByteArray("/data/SCREEN.BMP") << WriteOutcome::Written << QByteArray();
    QTest::newRow("missing folder") << QByteArray("/data/none/SCREEN.BMP") << WriteOutcome::CannotCreate
                                    << QByteArray("Ne peut créer le fichier /data/none/SCREEN.BMP");
    QTest::newRow("spaces and accents") << QByteArray("/data/mes écrans/A B.BMP") << WriteOutcome::CannotCreate
                                        << QByteArray("Ne peut créer le fichier /data/mes écrans/A B.BMP");
    // The literal is split because a hex escape takes in every hex digit that follows: the A would
    // become part of \xfe. Each of the two invalid bytes turns into U+FFFD, which is EF BF BD in
    // UTF-8.
    QTest::newRow("bytes that are not UTF-8") << QByteArray("/data/\xff\xfe"
                                                            "A.BMP")
                                              << WriteOutcome::CannotCreate
                                              << QByteArray("Ne peut créer le fichier /data/\xef\xbf\xbd\xef\xbf\xbd"
                                                            "A.BMP");
    // The file could be created but not filled, and this message carries no file name.
    QTest::newRow("full disk") << QByteArray("/data/SCREEN.BMP") << WriteOutcome::ShortWrite
                               << QByteArray("Erreur d'écriture dans le flux");
}

void TestBmpFile::save()
{
    QFETCH(QByteArray, name);
    QFETCH(WriteOutcome, outcome);
    QFETCH(QByteArray, message);
    ImageBitmap picture;
    RenderPlanes(asymmetricPlanes(), picture);
    // A copy of the pixels, compared at the end: saving must leave the picture as it was, whether
    // it succeeds or fails.
    const Bytes drawn(picture.rgbData(), picture.rgbData() + ImageBitmap::ByteCount);
    FakeFiles files;
    // The fake looks outcomes up by the full name, so the name must be the same bytes that are
    // passed to the save.
    files.writeOutcomes[name.toStdString()] = outcome;

    const std::string error = caught([&] { SaveImageToFile(picture, name.toStdString(), files); });
    QCOMPARE(QByteArray::fromStdString(error), message);
    // Exactly one write, under the unchanged name: the replacement characters belong in messages
    // only.
    QCOMPARE(files.log, std::vector<std::string>{"write " + name.toStdString()});
    if (outcome == WriteOutcome::Written)
        QCOMPARE(files.content.at(name.toStdString()), EncodeBmp(picture));
    QCOMPARE(Bytes(picture.rgbData(), picture.rgbData() + ImageBitmap::ByteCount), drawn);
}

void TestBmpFile::fileNameText_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("ASCII") << QByteArray("/a b/SCREEN.GRB") << QByteArray("/a b/SCREEN.GRB");
    QTest::newRow("two, three and four-byte UTF-8") << QByteArray("é€😀") << QByteArray("é€😀");
    // E9 would start a three-byte character, but the dot can't continue it. Only E9 is replaced
    // and the dot is kept.
    QTest::newRow("Latin-1 byte") << QByteArray("sc\xe9.GRB") << QByteArray("sc\xef\xbf\xbd.GRB");
    QTest::newRow("lone continuation byte") << QByteArray("a\x80z") << QByteArray("a\xef\xbf\xbdz");
    // The rule is one replacement per byte, not per broken sequence: E2 82 gives two.
    QTest::newRow("sequence cut at the end") << QByteArray("a\xe2\x82") << QByteArray("a\xef\xbf\xbd\xef\xbf\xbd");
    // Decoded carelessly, C0 AF would give 2F, a slash; UTF-8 allows only the shortest form.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QByteArray("\xef\xbf\xbd\xef\xbf\xbd");
    // These bytes would decode to U+D800, which UTF-8 doesn't allow.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QByteArray("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                     << QByteArray("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    // Decoding picks up again at the very next byte, so C3 A9 survives.
    QTest::newRow("valid after invalid") << QByteArray("\xff\xc3\xa9") << QByteArray("\xef\xbf\xbd\xc3\xa9");
}

void TestBmpFile::fileNameText()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(FileNameText(name.toStdString())).toHex(' '), text.toHex(' '));
}

void TestBmpFile::clipboardSnapshot()
{
    ImageBitmap picture;
    FakeClipboard clipboard;
    CopyImageToClipboard(picture, clipboard);
    QCOMPARE(clipboard.pictures(), 1);
    QCOMPARE(clipboard.width(), 131);
    QCOMPARE(clipboard.height(), 64);
    // The clipboard gets plain red-green-blue rows without the file's padding: 131 * 64 * 3 =
    // 25152 bytes.
    Bytes blank;
    for (int i = 0; i < 131 * 64; ++i)
        blank.insert(blank.end(), {248, 252, 248});
    QCOMPARE(clipboard.rgb(), blank);

    // A later render doesn't reach what was copied; the next copy replaces it.
    RenderPlanes(asymmetricPlanes(), picture);
    QCOMPARE(clipboard.rgb(), blank);
    CopyImageToClipboard(picture, clipboard);
    QCOMPARE(clipboard.pictures(), 2);
    QCOMPARE(clipboard.rgb(), Bytes(picture.rgbData(), picture.rgbData() + ImageBitmap::ByteCount));
}

// Needs no display: pictures are plain bytes or QImage, and the clipboard is a fake.
QTEST_GUILESS_MAIN(TestBmpFile)
#include "tst_bmp_file.moc"
