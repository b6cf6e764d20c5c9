// SPDX-License-Identifier: MIT
#include "command_error.h"
#include "fake_files.h"
#include "gif_animation.h"
#include "image_bitmap.h"
#include "picture_colours.h"
#include "picture_file.h"
#include "png_file.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gif_lib.h>

#include <optional>

// Encodes pictures and raw screen planes as BMP, PNG and GIF and checks the bytes by reading them
// back with other code: QImage, a small PNG chunk reader, giflib and Pillow. The fixtures draw the
// input, the encoders or a GifAnimation turn it into a file, and the decoded pixels are compared
// with ScaledRgb. The scaledPixels test checks ScaledRgb itself against the source pixels, so the
// decoding tests lean on that one. Screens given as planes are also compared byte for byte with
// the same screens drawn first. The metatypes let these types be columns in the test tables.
Q_DECLARE_METATYPE(PictureFormat)
Q_DECLARE_METATYPE(WriteOutcome)
Q_DECLARE_METATYPE(ImageBitmap)
Q_DECLARE_METATYPE(std::vector<Rgb>)

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every pixel its own colour, so that a swapped channel, a flipped row or a
// shifted column can't pass.
ImageBitmap distinctPicture()
{
    // Each channel stays within a byte: x reaches 130, y * 4 reaches 252, and 255 - x - y goes no
    // lower than 62. Red and green alone tell all 131 * 64 = 8384 pixels apart, far more than the
    // 256 colours an indexed picture can hold, so this picture also serves where a palette must be
    // impossible.
    ImageBitmap picture;
    for (int y = 0; y < ImageBitmap::Height; ++y)
        for (int x = 0; x < ImageBitmap::Width; ++x)
            picture.setPixel(x, y,
                             {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 4),
                              static_cast<std::uint8_t>(255 - x - y)});
    return picture;
}

// A picture of the screen whose level at x, y is level(x, y).
ImageBitmap screenPicture(const std::function<int(int, int)> &level)
{
    // The callback must return 0 to 3, as its result indexes GrayPalette unchecked. Level 0 is
    // white and level 3 black.
    ImageBitmap picture;
    for (int y = 0; y < ImageBitmap::Height; ++y)
        for (int x = 0; x < ImageBitmap::Width; ++x)
            picture.setPixel(x, y, GrayPalette[static_cast<std::size_t>(level(x, y))]);
    return picture;
}

// Every level, no two rows or columns alike at the edges.
ImageBitmap fourGrays()
{
    // The first test puts in extra blacks that break up the regular pattern of the second. At 0,0
    // the sum is 0, giving 3; at 1,0 it is 3, so the level is 1 % 4 = 1; at 2,0 it is 6, giving 2;
    // at 2,1 it is 11, giving 4 % 4 = 0. So all four levels occur within the first two rows.
    return screenPicture([](int x, int y) { return (x * 3 + y * 5 + x * y / 7) % 4 == 0 ? 3 : (x + 2 * y) % 4; });
}

// White and black only, as a two-level capture draws.
ImageBitmap twoLevels()
{
    // Column 0 and the whole last row come out black, so a file that loses an edge differs from
    // the picture. Inside, 1,0 is white and 1,1 is black, since 1 * 1 % 11 is 1.
    return screenPicture([](int x, int y) { return (x % 3 == 0 || y == 63 || x * y % 11 == 1) ? 3 : 0; });
}

// The picture a decoder finds in the file, as rows of red, green, blue.
Bytes decoded(const Bytes &file, int &width, int &height)
{
    // QImage finds the format from the bytes themselves, so nothing here tells it which encoder
    // made them.
    QImage image = QImage::fromData(file.data(), static_cast<int>(file.size()));
    // A file that can't be read gives no pixels and leaves width and height as the caller set
    // them. The empty result then fails the caller's comparison with the expected pixels.
    if (image.isNull())
        return {};
    // The source may be indexed, so it is converted to three bytes a pixel, the layout ScaledRgb
    // uses.
    image = image.convertToFormat(QImage::Format_RGB888);
    width = image.width();
    height = image.height();
    Bytes rgb;
    // Rows are copied one by one because QImage pads each scan line to a multiple of four bytes.
    // At 131 pixels a row holds 393 bytes and takes 396; copying the image whole would put 3 stray
    // bytes after each row.
    for (int y = 0; y < height; ++y)
        rgb.insert(rgb.end(), image.constScanLine(y), image.constScanLine(y) + 3 * static_cast<qsizetype>(width));
    return rgb;
}

// Reads the four bytes from `at`, which must lie wholly inside the file.
std::uint32_t littleEndian(const Bytes &file, std::size_t at)
{
    // Goes from the last byte to the first, so the byte at `at` ends up lowest. The bytes 36 01 00
    // 00 in hexadecimal give 0, 0, 1 and then 0x136, which is 310.
    std::uint32_t value = 0;
    for (std::size_t k = 4; k-- > 0;)
        value = value << 8 | file[at + k];
    return value;
}

// The byte order of PNG's chunk lengths; the four bytes from `at` must lie inside the file.
std::uint32_t bigEndian(const Bytes &file, std::size_t at)
{
    // The first byte is shifted up the furthest: 00 00 00 0D gives 13, the length of an IHDR
    // chunk.
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
        value = value << 8 | file[at + k];
    return value;
}

// What a PNG file says of its pixels, read from its chunks.
struct PngHeader
{
    int bitDepth = 0;
    int colourType = 0;
    // Stays empty for a picture stored as plain RGB, which is how pngColours tells the two cases
    // apart.
    std::vector<Rgb> palette; // PLTE, when there is one
    QStringList chunks;
};

// Walks the chunks without unpacking pixels or checking checksums, so it suits files from the
// encoder under test, not arbitrary input.
PngHeader pngHeader(const Bytes &file)
{
    PngHeader header;
    // The first chunk follows the 8-byte signature. Each chunk spends 12 bytes beyond its data: 4
    // for the length, 4 for the type and 4 for the checksum. With fewer than 12 bytes left there
    // is no further chunk to read.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = bigEndian(file, at);
        const QString type = QString::fromLatin1(reinterpret_cast<const char *>(file.data() + at + 4), 4);
        const std::uint8_t *data = file.data() + at + 8;
        header.chunks << type;
        if (type == QLatin1String("IHDR")) {
            // IHDR begins with a width and a height of four bytes each, so the bit depth is its
            // byte 8 and the colour type its byte 9.
            header.bitDepth = data[8];
            header.colourType = data[9];
        } else if (type == QLatin1String("PLTE")) {
            // PLTE holds three bytes for each colour. A length of 12 gives i = 0, 3, 6 and 9, so
            // four colours; the bound i + 2 < length keeps an incomplete last entry from being
            // read.
            for (std::uint32_t i = 0; i + 2 < length; i += 3)
                header.palette.push_back({data[i], data[i + 1], data[i + 2]});
        }
        // An IHDR at 8 with 13 bytes of data puts the next chunk at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return header;
}

// A GIF as giflib reads it back, each frame drawn over the one before, as
// disposal "leave in place" asks.
struct GifFrame
{
    QRect rectangle;
    // The -1 values stay when a frame has no graphics control block, so a test that expects a real
    // disposal or time fails instead of matching a default by chance.
    int disposal = -1;
    int hundredths = -1;
    bool transparent = false;
    // Also -1 when the control block names no transparent colour, as giflib's NO_TRANSPARENT_COLOR
    // has that value.
    int transparentIndex = -1;
    Bytes rgb; // the whole canvas after this frame
};

struct DecodedGif
{
    int width = 0;
    int height = 0;
    std::vector<Rgb> colours; // the global table
    std::vector<GifFrame> frames;
    // Empty when the file was read and each frame uses the global table without interlacing. Tests
    // compare it first, because after a failure to open or read the file the other fields hold no
    // decoded data.
    QString error;
};

// giflib's read callback. It takes the next bytes from the span that UserData points to and
// shortens that span, so the span itself is the read position.
int readFrom(GifFileType *gif, GifByteType *into, int length)
{
    auto *source = static_cast<std::span<const std::uint8_t> *>(gif->UserData);
    // Near the end fewer bytes remain than were asked for. The short count is returned as it is,
    // and giflib reports a truncated file from it instead of reading past the span.
    const auto count = std::min(source->size(), static_cast<std::size_t>(length));
    std::copy_n(source->begin(), count, into);
    *source = source->subspan(count);
    return static_cast<int>(count);
}

// Decodes the whole file, then replays its frames on one canvas and keeps a picture of that canvas
// after each frame. The span comes in by value, so reading uses up this function's copy and leaves
// the caller's view whole.
DecodedGif decodeGif(std::span<const std::uint8_t> file)
{
    DecodedGif result;
    int error = 0;
    // giflib keeps the address of `file` as UserData, so the parameter has to outlive every read,
    // including those DGifSlurp makes.
    GifFileType *gif = DGifOpen(&file, readFrom, &error);
    if (gif == nullptr) {
        result.error = GifErrorString(error);
        return result;
    }
    if (DGifSlurp(gif) == GIF_ERROR) {
        // The message is taken before DGifCloseFile, which frees `gif` together with its error
        // code.
        result.error = QStringLiteral("slurp: ") + GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return result;
    }
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    if (gif->SColorMap != nullptr)
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType &c = gif->SColorMap->Colors[i];
            result.colours.push_back({c.Red, c.Green, c.Blue});
        }
    // Holds colour indices, not colours, with -1 for a pixel that no frame has drawn. It lives
    // outside the frame loop because a frame may code only a rectangle or leave pixels
    // transparent, and what it doesn't draw must still show the frames before it.
    std::vector<int> canvas(static_cast<std::size_t>(result.width * result.height), -1);
    for (int f = 0; f < gif->ImageCount; ++f) {
        const SavedImage &image = gif->SavedImages[f];
        const GifImageDesc &desc = image.ImageDesc;
        GifFrame frame;
        frame.rectangle = QRect(desc.Left, desc.Top, desc.Width, desc.Height);
        GraphicsControlBlock control;
        // NO_TRANSPARENT_COLOR is -1, which no raster byte can equal once widened to int. A frame
        // without a control block therefore draws all its pixels.
        int transparent = NO_TRANSPARENT_COLOR;
        if (DGifSavedExtensionToGCB(gif, f, &control) == GIF_OK) {
            frame.disposal = control.DisposalMode;
            frame.hundredths = control.DelayTime;
            transparent = control.TransparentColor;
            frame.transparent = transparent != NO_TRANSPARENT_COLOR;
            frame.transparentIndex = transparent;
        }
        // The animation code is expected to use the global table and plain row order. The replay
        // below relies on both, as it looks up indices in the global table alone and takes the
        // raster's rows from top to bottom, so any other frame is reported as an error.
        if (desc.ColorMap != nullptr || desc.Interlace)
            result.error = QStringLiteral("frame %1 has a local table or is interlaced").arg(f);
        // Raster rows are as wide as the frame, canvas rows as wide as the whole picture. In a
        // canvas 131 wide, row 1, column 2 of a frame placed at 40,9 lands at (9 + 1) * 131 + 40 +
        // 2 = 1352. Transparent pixels are skipped, which keeps what was there.
        for (int y = 0; y < desc.Height; ++y)
            for (int x = 0; x < desc.Width; ++x)
                if (const int index = image.RasterBits[y * desc.Width + x]; index != transparent)
                    canvas[static_cast<std::size_t>(desc.Top + y) * static_cast<std::size_t>(result.width)
                           + static_cast<std::size_t>(desc.Left + x)] = index;
        // Every frame stores the full canvas, however small its own rectangle, so a test can
        // compare it directly with a whole scaled screen.
        frame.rgb.resize(3 * canvas.size());
        std::uint8_t *rgb = frame.rgb.data();
        // An undrawn pixel, or an index past the global table, becomes the colour 1, 2, 3 instead
        // of reading outside `colours`. The pixel comparison then shows it as a mismatch in the
        // tests that compare pixels.
        for (const int index : canvas) {
            const Rgb colour = index < 0 || static_cast<std::size_t>(index) >= result.colours.size()
                                   ? Rgb{1, 2, 3}
                                   : result.colours[static_cast<std::size_t>(index)];
            *rgb++ = colour.red;
            *rgb++ = colour.green;
            *rgb++ = colour.blue;
        }
        result.frames.push_back(std::move(frame));
    }
    // The frames and the table have been copied by now, so nothing in `result` refers to memory
    // that giflib frees here.
    DGifCloseFile(gif, &error);
    return result;
}

QByteArray asBytes(std::span<const std::uint8_t> bytes)
{
    // QByteArray copies the bytes, so the result stays as it is when the animation later grows.
    return {reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// A picture of one level.
ImageBitmap filled(int level)
{
    return screenPicture([level](int, int) { return level; });
}

// A copy of `picture` with every pixel of `area` changed: white and black
// swapped, and the two middle grays.
ImageBitmap changed(ImageBitmap picture, const QRect &area)
{
    // QRect's bottom() and right() are the last row and column inside the area, hence <=. For an
    // empty rectangle they lie before top() and left(), and nothing changes.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // Finds the level from the colour, so each pixel in the area must be one of the four
            // in GrayPalette. For another colour the search ends at 4, and 3 - level would wrap
            // round and index far outside the palette.
            const auto level = static_cast<std::size_t>(
                std::find(GrayPalette.begin(), GrayPalette.end(), picture.pixel(x, y)) - GrayPalette.begin());
            // 0 and 3 trade places, as do 1 and 2. No level maps to itself, so every pixel of the
            // area really changes, and a picture of white and black stays one. Changing the same
            // area twice restores it.
            picture.setPixel(x, y, GrayPalette[3 - level]);
        }
    return picture;
}

} // namespace

// The class has no fields: each test builds its own pictures and animations, so tests can run
// alone or in any order. Qt Test calls a slot ending in _data first and then runs the slot of the
// same name once for each row.
class TestPictureFile : public QObject
{
    Q_OBJECT

private slots:
    void formatForName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bmpWithout"); // the type of a name without an extension
        QTest::addColumn<QString>("format");  // bmp, png, gif or refused

        // Rows cover three outcomes: a known extension in any letter case decides, a missing one
        // leaves the choice to the fallback, and an unknown one is refused. Only the last
        // extension of the file name counts, so a dot in a folder name has no effect and
        // shot.png.gz is refused.
        QTest::newRow(".png") << "/a/shot.png" << true << "png";
        QTest::newRow(".BMP, any letter case") << "/a/SHOT.BMP" << false << "bmp";
        QTest::newRow(".Png") << "shot.Png" << true << "png";
        QTest::newRow(".Gif") << "shot.Gif" << false << "gif";
        QTest::newRow("the last of two picture extensions") << "shot.png.bmp" << false << "bmp";
        QTest::newRow("no extension") << "shot" << true << "bmp";
        QTest::newRow("no extension, PNG wanted") << "shot" << false << "png";
        QTest::newRow("a dot in the folder only") << "/a.png/shot" << true << "bmp";
        QTest::newRow("a bare final dot") << "shot." << false << "png";
        QTest::newRow("a name that is an extension") << ".png" << true << "png";
        QTest::newRow(".jpg refused") << "/a/shot.jpg" << true << "refused";
        QTest::newRow("the last extension counts") << "shot.png.gz" << true << "refused";
        QTest::newRow("a longer extension") << "shot.pngx" << true << "refused";
    }
    void formatForName()
    {
        QFETCH(QString, name);
        QFETCH(bool, bmpWithout);
        QFETCH(QString, format);
        const std::optional<PictureFormat> found =
            PictureFormatForName(name.toStdString(), bmpWithout ? PictureFormat::Bmp : PictureFormat::Png);
        // An empty optional becomes the word "refused", so one text column can hold both the
        // formats and the refusal. It also shows that PictureSuffix gives the extension without
        // its dot.
        QCOMPARE(found ? QString::fromStdString(PictureSuffix(*found)) : QStringLiteral("refused"), format);
    }

    void scaledPixels_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
        QTest::newRow("3") << 3;
        QTest::newRow("16") << 16;
    }
    void scaledPixels()
    {
        QFETCH(int, scale);
        const ImageBitmap picture = distinctPicture();
        const Bytes rgb = ScaledRgb(picture, scale);
        const int width = ImageBitmap::Width * scale;
        // Three bytes a pixel with no padding between rows: at scale 1 that is 3 * 131 * 64 =
        // 25152 bytes, and at scale 16 it is 256 times as many.
        QCOMPARE(rgb.size(), static_cast<std::size_t>(3 * width * ImageBitmap::Height * scale));
        for (int y = 0; y < ImageBitmap::Height * scale; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t at =
                    3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
                // Each source pixel becomes a block of scale by scale equal pixels, so integer
                // division leads back to it. At scale 3 the output columns 3, 4 and 5 all show
                // source column 1.
                const Rgb expected = picture.pixel(x / scale, y / scale);
                if (Rgb{rgb[at], rgb[at + 1], rgb[at + 2]} != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
    }

    void scaleOutOfRange()
    {
        const ImageBitmap picture;
        // 1 and 16 are the ends of the allowed range, so 0 and 17 are the nearest values that must
        // be refused.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ScaledRgb(picture, 0));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ScaledRgb(picture, 17));
        for (const PictureFormat format : {PictureFormat::Bmp, PictureFormat::Png, PictureFormat::Gif}) {
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EncodePicture(picture, format, 0));
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EncodePicture(picture, format, 17));
        }
        // The encoder below refuses it too, rather than libpng's own limit much further.
        const std::optional<IndexedPicture> indexed = PictureColours(picture);
        // A picture not yet drawn has one colour, so a table for it must exist; without this check
        // the next line could read an empty optional.
        QVERIFY(indexed);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EncodePng(*indexed, 17));
        // One row of 131 * 16 + 1 = 2097 pixels, one more than the widest scaled picture. The
        // buffer really holds its 6291 bytes, so the width is the only thing to refuse.
        const std::vector<std::uint8_t> rgb(std::size_t{3} * (ImageBitmap::Width * 16 + 1), 0);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EncodePngRgb(rgb.data(), ImageBitmap::Width * 16 + 1, 1));
    }

    void bmpAtScaleOneIsTheWindowsFile()
    {
        const ImageBitmap picture = distinctPicture();
        // Compares whole files, not decoded pixels, so headers and padding count too.
        QCOMPARE(EncodePicture(picture, PictureFormat::Bmp, 1), EncodeBmp(picture));
    }

    void decodesToTheScaledPixels_data()
    {
        QTest::addColumn<PictureFormat>("format");
        QTest::addColumn<int>("scale");
        QTest::addColumn<ImageBitmap>("picture");
        // The PNG rows vary how pixels pack into bytes. Four grays take 2 bits each, so a row at
        // scale 3 is 393 * 2 = 786 bits, or 98 bytes and 2 bits. Two levels take 1 bit each, so a
        // row at scale 5 is 655 bits, or 81 bytes and 7 bits.
        QTest::newRow("png four grays 1") << PictureFormat::Png << 1 << fourGrays();
        QTest::newRow("png four grays 3: rows end within a byte") << PictureFormat::Png << 3 << fourGrays();
        QTest::newRow("png four grays 16") << PictureFormat::Png << 16 << fourGrays();
        QTest::newRow("png two levels 1") << PictureFormat::Png << 1 << twoLevels();
        QTest::newRow("png two levels 5") << PictureFormat::Png << 5 << twoLevels();
        QTest::newRow("png not yet drawn") << PictureFormat::Png << 2 << ImageBitmap();
        QTest::newRow("png of every colour 1") << PictureFormat::Png << 1 << distinctPicture();
        QTest::newRow("png of every colour 3") << PictureFormat::Png << 3 << distinctPicture();
        QTest::newRow("bmp 2") << PictureFormat::Bmp << 2 << distinctPicture();
        QTest::newRow("bmp 3, rows padded") << PictureFormat::Bmp << 3 << distinctPicture();
        QTest::newRow("gif four grays 1") << PictureFormat::Gif << 1 << fourGrays();
        QTest::newRow("gif four grays 7") << PictureFormat::Gif << 7 << fourGrays();
        QTest::newRow("gif two levels 16") << PictureFormat::Gif << 16 << twoLevels();
        QTest::newRow("gif not yet drawn") << PictureFormat::Gif << 1 << ImageBitmap();
    }
    void decodesToTheScaledPixels()
    {
        QFETCH(PictureFormat, format);
        QFETCH(int, scale);
        QFETCH(ImageBitmap, picture);
        const Bytes file = EncodePicture(picture, format, scale);
        const int width = ImageBitmap::Width * scale;
        const int height = ImageBitmap::Height * scale;
        // GIF goes through decodeGif, which also shows the frame's place and size: a single
        // picture must be one frame that covers the whole canvas.
        if (format == PictureFormat::Gif) {
            const DecodedGif gif = decodeGif(file);
            QCOMPARE(gif.error, QString());
            QCOMPARE(gif.width, width);
            QCOMPARE(gif.height, height);
            QCOMPARE(gif.frames.size(), 1U);
            QCOMPARE(gif.frames[0].rectangle, QRect(0, 0, width, height));
            QVERIFY(gif.frames[0].rgb == ScaledRgb(picture, scale));
            return;
        }
        int decodedWidth = 0, decodedHeight = 0;
        // This call fills in the decoded width and height, so it has to come before the two
        // comparisons below.
        QVERIFY(decoded(file, decodedWidth, decodedHeight) == ScaledRgb(picture, scale));
        QCOMPARE(decodedWidth, width);
        QCOMPARE(decodedHeight, height);
        if (format == PictureFormat::Bmp) {
            QCOMPARE(file.size(), BmpFileBytes(width, height));
            // QImage may accept a file whose header fields are off, so they are read directly: the
            // file size at byte 2, the width at 18 and the height at 22. The height must be
            // positive, which in a BMP means that rows are stored from the bottom up.
            QCOMPARE(littleEndian(file, 2), static_cast<std::uint32_t>(file.size()));
            QCOMPARE(littleEndian(file, 18), static_cast<std::uint32_t>(width));
            QCOMPARE(littleEndian(file, 22), static_cast<std::uint32_t>(height));
        }
    }

    void pngColours_data()
    {
        QTest::addColumn<ImageBitmap>("picture");
        QTest::addColumn<int>("colourType");
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<std::vector<Rgb>>("palette");
        // Colour type 3 is a picture with a palette and 2 is plain RGB. The table depends on the
        // kind of picture, not on the colours it happens to use: one middle gray brings in all
        // four grays, while all white counts as two levels and gets white and black at 1 bit.
        QTest::newRow("four grays: the levels in order at 2 bits")
            << fourGrays() << 3 << 2 << std::vector<Rgb>(GrayPalette.begin(), GrayPalette.end());
        QTest::newRow("a few grays still take the four")
            << filled(1) << 3 << 2 << std::vector<Rgb>(GrayPalette.begin(), GrayPalette.end());
        QTest::newRow("two levels: white, black at 1 bit")
            << twoLevels() << 3 << 1 << std::vector<Rgb>(TwoLevelColours.begin(), TwoLevelColours.end());
        QTest::newRow("all white: two levels")
            << filled(0) << 3 << 1 << std::vector<Rgb>(TwoLevelColours.begin(), TwoLevelColours.end());
        QTest::newRow("not yet drawn: its one colour")
            << ImageBitmap() << 3 << 1 << std::vector<Rgb>{ImageBitmap::StartColour};
        QTest::newRow("more than 256 colours: RGB") << distinctPicture() << 2 << 8 << std::vector<Rgb>{};
    }
    void pngColours()
    {
        QFETCH(ImageBitmap, picture);
        QFETCH(int, colourType);
        QFETCH(int, bitDepth);
        QFETCH(std::vector<Rgb>, palette);
        // Enlarging adds pixels but no colours, so the header and the palette must be the same at
        // every scale.
        for (const int scale : {1, 2, 9}) {
            const PngHeader header = pngHeader(EncodePicture(picture, PictureFormat::Png, scale));
            QCOMPARE(header.colourType, colourType);
            QCOMPARE(header.bitDepth, bitDepth);
            QVERIFY(header.palette == palette);
            const QStringList expected =
                palette.empty() ? QStringList{"IHDR", "IDAT", "IEND"} : QStringList{"IHDR", "PLTE", "IDAT", "IEND"};
            // removeDuplicates keeps the first of each name and their order, so IHDR, PLTE, IDAT,
            // IDAT, IEND becomes the expected four names.
            QStringList chunks = header.chunks;
            chunks.removeDuplicates(); // the pixels may take several IDAT
            QCOMPARE(chunks, expected);
        }
    }

    void gifTakesNoMoreThan256Colours()
    {
        // The picture's 8384 colours can't fit a GIF table. PNG and BMP take the same picture, so
        // the refusal belongs to this format.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EncodePicture(distinctPicture(), PictureFormat::Gif, 1));
    }

    void saveErrors_data()
    {
        QTest::addColumn<PictureFormat>("format");
        QTest::addColumn<int>("scale");
        QTest::addColumn<WriteOutcome>("outcome");
        QTest::addColumn<QString>("message");
        // The outcome column is what the fake file system is told to answer for the name, and the
        // message is the exact text of the error. An empty message means that nothing may be
        // thrown.
        QTest::newRow("bmp written") << PictureFormat::Bmp << 1 << WriteOutcome::Written << QString();
        QTest::newRow("png written") << PictureFormat::Png << 2 << WriteOutcome::Written << QString();
        QTest::newRow("gif written") << PictureFormat::Gif << 3 << WriteOutcome::Written << QString();
        QTest::newRow("bmp can't create") << PictureFormat::Bmp << 1 << WriteOutcome::CannotCreate
                                          << QStringLiteral("Ne peut créer le fichier d/é.X");
        QTest::newRow("scaled bmp can't create") << PictureFormat::Bmp << 4 << WriteOutcome::CannotCreate
                                                 << QStringLiteral("Ne peut créer le fichier d/é.X");
        QTest::newRow("png short write") << PictureFormat::Png << 1 << WriteOutcome::ShortWrite
                                         << QStringLiteral("Erreur d'écriture dans le flux");
        QTest::newRow("gif short write") << PictureFormat::Gif << 1 << WriteOutcome::ShortWrite
                                         << QStringLiteral("Erreur d'écriture dans le flux");
    }
    void saveErrors()
    {
        QFETCH(PictureFormat, format);
        QFETCH(int, scale);
        QFETCH(WriteOutcome, outcome);
        QFETCH(QString, message);
        FakeFiles files;
        // The name holds é as its two UTF-8 bytes, so the message test also covers text beyond
        // ASCII. Its extension .X belongs to no format, which shows that SavePicture goes by its
        // format argument.
        const std::string name = "d/\xC3\xA9.X";
        files.writeOutcomes[name] = outcome;
        const ImageBitmap picture = fourGrays();
        QString thrown;
        try {
            SavePicture(picture, format, scale, name, files);
        } catch (const CommandError &error) {
            thrown = QString::fromStdString(error.what());
        }
        // `thrown` stays empty when no CommandError comes, so one comparison covers both an error
        // that is missing and one that isn't wanted.
        QCOMPARE(thrown, message);
        // A written file must hold exactly what EncodePicture gives. After either failure the name
        // must have no content at all, so a short write may not leave part of a picture behind.
        if (outcome == WriteOutcome::Written)
            QCOMPARE(files.content.at(name), EncodePicture(picture, format, scale));
        else
            QVERIFY(!files.content.contains(name));
    }

    // Screens in order, each with its time; decoded after every frame, each
    // frame drawn over the last is its screen, and only the rectangle that
    // changed is coded.
    void animationFrames_data()
    {
        QTest::addColumn<int>("scale");
        for (int scale = MinPictureScale; scale <= MaxPictureScale; ++scale)
            QTest::addRow("scale %d", scale) << scale;
    }
    void animationFrames()
    {
        QFETCH(int, scale);
        const ImageBitmap first = fourGrays();
        // Each picture builds on the one before, so the rectangle changed in a step is just the
        // area passed here. Corner and edge test the first pixel and the last, 130,63.
        const ImageBitmap corner = changed(first, QRect(0, 0, 1, 1));
        const ImageBitmap block = changed(corner, QRect(40, 9, 13, 6));
        const ImageBitmap edge = changed(block, QRect(130, 63, 1, 1));
        const ImageBitmap spots = changed(changed(edge, QRect(5, 3, 1, 1)), QRect(120, 60, 1, 1));
        // Changed pixels of all four colours: no index is free but the one past the table.
        const ImageBitmap allColours = changed(changed(spots, QRect(60, 30, 6, 6)), QRect(10, 50, 1, 1));
        struct Step
        {
            const ImageBitmap *screen;
            double seconds;
            QRect changed;  // in screen pixels; empty: none
            int hundredths; // of the last frame once this one is added
        };
        // A changed rectangle spans all changed pixels: 5,3 and 120,60 give columns 5 to 120 and
        // rows 3 to 60, so 116 by 58. Going back to the first picture undoes the changes at both
        // corners, so the whole screen is coded again. Times are in hundredths: 0.254 s gives 25,
        // the unchanged screen adds 200 to make 225, and 0.01 s is raised to 2.
        const std::vector<Step> steps{
            {&first, 1.0, QRect(0, 0, 131, 64), 100},
            {&corner, 0.5, QRect(0, 0, 1, 1), 50},
            {&block, 0.254, QRect(40, 9, 13, 6), 25},
            {&block, 2.0, QRect(), 225}, // changed nothing: the frame before lasts longer
            {&edge, 0.01, QRect(130, 63, 1, 1), 2},
            // Two changed pixels far apart: the many unchanged ones between are transparent.
            {&spots, 1.0, QRect(5, 3, 116, 58), 100},
            {&allColours, 1.0, QRect(10, 30, 56, 21), 100},
            {&first, 1.0, QRect(0, 0, 131, 64), 100},
        };
        GifAnimation animation(FourGrayColours, scale);
        std::size_t images = 0;
        for (std::size_t n = 0; n < steps.size(); ++n) {
            const Step &step = steps[n];
            animation.addFrame(*step.screen, step.seconds);
            // frameCount counts the screens added, including one that changed nothing, while
            // `images` counts the frames that the file really holds.
            QCOMPARE(animation.frameCount(), n + 1);
            if (!step.changed.isEmpty())
                ++images;
            // The file is decoded after every step, so bytes() must give a complete GIF each time
            // and the animation must still take more frames afterwards.
            const DecodedGif gif = decodeGif(animation.bytes());
            QCOMPARE(gif.error, QString());
            QCOMPARE(gif.frames.size(), images);
            const GifFrame &last = gif.frames.back();
            if (!step.changed.isEmpty()) {
                // The rectangle is found in screen pixels and then enlarged: at scale 3, 40,9 with
                // 13 by 6 becomes 120,27 with 39 by 18.
                const QRect &r = step.changed;
                QCOMPARE(last.rectangle, QRect(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale));
            }
            QCOMPARE(last.disposal, DISPOSE_DO_NOT);
            if (step.screen == &spots)
                QVERIFY(last.transparent);
            // Indices 0 to 3 all occur among the changed pixels, so none of them can stand for
            // "unchanged"; 4 is the first index past the table.
            if (step.screen == &allColours)
                QCOMPARE(last.transparentIndex, 4);
            QCOMPARE(last.hundredths, step.hundredths);
            QVERIFY2(last.rgb == ScaledRgb(*step.screen, scale), qPrintable(QStringLiteral("step %1").arg(n)));
        }
    }

    // The same kind of session read by Pillow, a decoder apart from giflib:
    // each frame drawn over the last is its screen, for its time.
    void animationDecodedByPillow()
    {
        QProcess probe;
        probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import PIL")});
        // A missing interpreter makes waitForFinished return false and a missing module gives an
        // exit code other than 0. Either one skips the test, as this decoder is optional.
        if (!probe.waitForFinished() || probe.exitCode() != 0)
            QSKIP("/usr/bin/python3 has no PIL (python3-pil)");
        const int scale = 3;
        const ImageBitmap first = fourGrays();
        const ImageBitmap block = changed(first, QRect(40, 9, 13, 6));
        const ImageBitmap spots = changed(changed(block, QRect(5, 3, 1, 1)), QRect(120, 60, 1, 1));
        const ImageBitmap allColours = changed(changed(spots, QRect(60, 30, 6, 6)), QRect(10, 50, 1, 1));
        GifAnimation animation(FourGrayColours, scale);
        animation.addFrame(first, 0.5);
        animation.addFrame(block, 0.25);
        animation.addFrame(block, 1); // changed nothing
        animation.addFrame(spots, 2);
        animation.addFrame(allColours, 0.1);
        // Pillow gives times in milliseconds. The block lasts 0.25 s plus the 1 s of the screen
        // that changed nothing, so five screens make four frames and the second lasts 1250.
        const std::vector<std::pair<const ImageBitmap *, int>> expected{
            {&first, 500}, {&block, 1250}, {&spots, 2000}, {&allColours, 100}};

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString name = folder.filePath(QStringLiteral("session.gif"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(asBytes(animation.bytes()));
        // Closing writes out what is still buffered; the Python process would otherwise read an
        // incomplete file.
        file.close();

        // Prints each frame's time in milliseconds and its pixels as RGB in hexadecimal.
        static const char Script[] = R"(import sys
from PIL import Image, ImageSequence
image = Image.open(sys.argv[1])
print(image.info.get("loop"))
for frame in ImageSequence.Iterator(image):
    print(frame.info["duration"], frame.convert("RGB").tobytes().hex()))";
        QProcess pillow;
        pillow.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(Script), name});
        QVERIFY(pillow.waitForFinished(60000));
        // Any text on standard error fails the test, warnings included, and this comparison shows
        // a Python error's message in the test log.
        QCOMPARE(QString::fromUtf8(pillow.readAllStandardError()), QString());
        const QList<QByteArray> lines = pillow.readAllStandardOutput().trimmed().split('\n');
        // One line for each frame, after a first line with the loop count. The frame lines are
        // therefore read from n + 1 below.
        QCOMPARE(lines.size(), static_cast<qsizetype>(expected.size() + 1));
        QCOMPARE(lines[0], QByteArray("0")); // loop for ever
        for (std::size_t n = 0; n < expected.size(); ++n) {
            const QList<QByteArray> fields = lines[static_cast<qsizetype>(n) + 1].split(' ');
            QCOMPARE(fields.size(), 2);
            QCOMPARE(fields[0].toInt(), expected[n].second);
            const Bytes rgb = ScaledRgb(*expected[n].first, scale);
            QVERIFY2(QByteArray::fromHex(fields[1]) == asBytes(rgb), qPrintable(QStringLiteral("frame %1").arg(n)));
        }
    }

    void animationHeader_data()
    {
        QTest::addColumn<std::vector<Rgb>>("colours");
        QTest::addColumn<ImageBitmap>("screen");
        QTest::addColumn<int>("tableEntries");
        QTest::newRow("four grays") << std::vector<Rgb>(GrayPalette.begin(), GrayPalette.end()) << fourGrays() << 4;
        QTest::newRow("two levels") << std::vector<Rgb>(TwoLevelColours.begin(), TwoLevelColours.end()) << twoLevels()
                                    << 2;
        // A GIF colour table has a power of two as its size, so three colours take four entries.
        QTest::newRow("three colours padded to four")
            << std::vector<Rgb>(GrayPalette.begin(), GrayPalette.begin() + 3) << filled(2) << 4;
    }
    void animationHeader()
    {
        QFETCH(std::vector<Rgb>, colours);
        QFETCH(ImageBitmap, screen);
        QFETCH(int, tableEntries);
        GifAnimation animation(colours, 2);
        animation.addFrame(screen, 1);
        const QByteArray bytes = asBytes(animation.bytes());
        QVERIFY(bytes.startsWith("GIF89a"));
        QVERIFY(bytes.endsWith(';'));
        const DecodedGif gif = decodeGif(animation.bytes());
        QCOMPARE(gif.error, QString());
        QCOMPARE(gif.colours.size(), static_cast<std::size_t>(tableEntries));
        // Only the colours given are compared, so the value of a padding entry is left open.
        QVERIFY(std::equal(colours.begin(), colours.end(), gif.colours.begin()));
        // Loop for ever: the application extension and its sub-block of count 0.
        const QByteArray loop("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
        // The table follows the 6-byte signature and the 7-byte screen descriptor, and takes three
        // bytes an entry. With four entries the loop block starts at 13 + 12 = 25, with two at 19.
        const qsizetype loopAt = 13 + 3 * tableEntries;
        QCOMPARE(bytes.mid(loopAt, loop.size()), loop);
        // The LZW minimum code size, after the frame's control extension and image descriptor.
        QCOMPARE(int(bytes.at(loopAt + loop.size() + 8 + 10)), 2);
    }

    void frameTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("hundredths");
        // Seconds are rounded to the nearest hundredth and then held between 2 and 65535: 0.014 s
        // rounds to 1 and is raised to 2, and 655.35 s is the largest value two bytes can hold.
        QTest::newRow("1 s") << 1.0 << 100;
        QTest::newRow("rounded down") << 0.314 << 31;
        QTest::newRow("rounded up") << 0.316 << 32;
        QTest::newRow("0.02 s, the least") << 0.02 << 2;
        QTest::newRow("below the least") << 0.014 << 2;
        QTest::newRow("zero") << 0.0 << 2;
        QTest::newRow("negative") << -5.0 << 2;
        QTest::newRow("655.35 s, the most") << 655.35 << 65535;
        QTest::newRow("beyond the most") << 1e9 << 65535;
    }
    void frameTime()
    {
        QFETCH(double, seconds);
        QFETCH(int, hundredths);
        QCOMPARE(GifAnimation::Hundredths(seconds), hundredths);
        GifAnimation animation(FourGrayColours, 1);
        animation.addFrame(fourGrays(), seconds);
        // The time is also read back from the file, so the value that was calculated and the two
        // bytes that were written must agree.
        QCOMPARE(decodeGif(animation.bytes()).frames.at(0).hundredths, hundredths);
    }

    void lengthenedBeyondTheMostTime()
    {
        GifAnimation animation(FourGrayColours, 3);
        const ImageBitmap screen = fourGrays();
        animation.addFrame(screen, 600);
        animation.addFrame(screen, 100); // 700 s don't fit one frame's time
        const DecodedGif gif = decodeGif(animation.bytes());
        QCOMPARE(gif.error, QString());
        QCOMPARE(gif.frames.size(), 2U);
        QCOMPARE(gif.frames[0].hundredths, 60000);
        QCOMPARE(gif.frames[1].hundredths, 10000);
        // The second frame has to code something although the screen is the same. It codes the one
        // pixel at 0,0, which at scale 3 is 3 by 3.
        QCOMPARE(gif.frames[1].rectangle, QRect(0, 0, 3, 3));
        QVERIFY(gif.frames[1].rgb == ScaledRgb(screen, 3));
    }

    // Screens that changed nothing add their times to the frame before up to
    // 655.35 s, the most a frame's two bytes hold; a time that would pass it
    // starts a frame of its own, of one unchanged pixel.
    void frameTimesAtTheMost_data()
    {
        QTest::addColumn<QList<double>>("seconds");
        QTest::addColumn<QList<int>>("hundredths");
        // The sums are made in hundredths: 60000 + 5534 is 65534 and 60000 + 5535 is exactly
        // 65535, so both stay in one frame, while 60000 + 5536 would pass the limit and starts a
        // second. In the last row that second frame takes 600 s and then 55.35 s more, so a frame
        // started this way can itself be lengthened.
        QTest::newRow("just under the most: one frame") << QList<double>{600, 55.34} << QList<int>{65534};
        QTest::newRow("the most: one frame") << QList<double>{600, 55.35} << QList<int>{65535};
        QTest::newRow("a hundredth more: two frames") << QList<double>{600, 55.36} << QList<int>{60000, 5536};
        QTest::newRow("the most in three screens") << QList<double>{300, 300, 55.35} << QList<int>{65535};
        QTest::newRow("a frame of the most, then the least") << QList<double>{655.35, 0.02} << QList<int>{65535, 2};
        QTest::newRow("the carried frame lengthened to the most")
            << QList<double>{655.35, 600, 55.35} << QList<int>{65535, 65535};
    }
    void frameTimesAtTheMost()
    {
        QFETCH(QList<double>, seconds);
        QFETCH(QList<int>, hundredths);
        ScreenPlanes screen{};
        // Any screen would do, as it never changes. 0x2C sets bits 2, 3 and 5 of byte 5 in the
        // first plane, so columns 42, 43 and 45 of the top row get level 2.
        screen[5] = 0x2C;
        GifAnimation animation(FourGrayColours, 2);
        for (const double time : seconds)
            animation.addScreen(screen, time);
        QCOMPARE(animation.frameCount(), static_cast<std::size_t>(seconds.size()));
        const DecodedGif gif = decodeGif(animation.bytes());
        QCOMPARE(gif.error, QString());
        ImageBitmap picture;
        RenderPlanes(screen, picture);
        QList<int> decoded;
        for (const GifFrame &frame : gif.frames) {
            decoded.push_back(frame.hundredths);
            // Every frame must show the same full picture, including one that codes a single
            // unchanged pixel.
            QVERIFY(frame.rgb == ScaledRgb(picture, 2));
        }
        QCOMPARE(decoded, hundredths);
    }

    // Over a busy screen, the unchanged pixels of a frame are transparent
    // where that breaks the fewest runs of one index: a few changed pixels far
    // apart are, a rectangle changed throughout is not (transparency would
    // only cost it); where the changes take every colour, the index past the
    // table is transparent.
    void transparencyWhereShorter_data()
    {
        QTest::addColumn<QList<QPoint>>("pixels");
        QTest::addColumn<QList<int>>("levels");    // each pixel's new level
        QTest::addColumn<QRect>("block");          // every pixel changed to 3 minus its level
        QTest::addColumn<int>("transparentIndex"); // -1: none
        // The transparent index is one that no changed pixel uses: new levels 1 and 2 leave 0
        // free, while 0, 1, 3 and 2 leave none, so 4 is taken. A single pixel is its own
        // rectangle, with no unchanged pixels around it to make transparent.
        QTest::newRow("two pixels far apart") << QList<QPoint>{{3, 2}, {120, 60}} << QList<int>{1, 2} << QRect() << 0;
        QTest::newRow("a block changed throughout") << QList<QPoint>{} << QList<int>{} << QRect(40, 9, 13, 6) << -1;
        QTest::newRow("one pixel") << QList<QPoint>{{70, 30}} << QList<int>{0} << QRect() << -1;
        QTest::newRow("every colour among the changes")
            << QList<QPoint>{{3, 2}, {60, 30}, {10, 40}, {100, 5}} << QList<int>{0, 1, 3, 2} << QRect() << 4;
    }
    void transparencyWhereShorter()
    {
        QFETCH(QList<QPoint>, pixels);
        QFETCH(QList<int>, levels);
        QFETCH(QRect, block);
        QFETCH(int, transparentIndex);
        ScreenPlanes busy{};
        // The cast keeps the low eight bits, which gives a repeatable, busy pattern: i = 10 gives
        // 290 + 1 = 291, stored as 35. Long runs of one level would make transparency pay off less
        // often.
        for (std::size_t i = 0; i < busy.size(); ++i)
            busy[i] = static_cast<std::uint8_t>(i * 29 + i / 7);
        // Eight columns share a byte, the leftmost in its lowest bit. Column 130 is in byte 16 of
        // its row, at bit 130 % 8 = 2.
        const auto byteOf = [](int x, int y) {
            return static_cast<std::size_t>(y) * PlaneRowBytes + static_cast<std::size_t>(x) / 8;
        };
        const auto levelAt = [&](const ScreenPlanes &planes, int x, int y) {
            // The first plane's bit counts 2 and the second's counts 1, so 1 and 0 make level 2.
            return ((planes[byteOf(x, y)] >> (x % 8)) & 1) * 2 + ((planes[PlaneBytes + byteOf(x, y)] >> (x % 8)) & 1);
        };
        const auto setLevel = [&](ScreenPlanes &planes, int x, int y, int level) {
            const auto bit = static_cast<std::uint8_t>(1U << (x % 8));
            // Sets or clears the pixel's bit in both planes, so the old level doesn't matter.
            // Level 1 clears the bit in the first plane and sets it in the second; the neighbours
            // in the byte stay as they were.
            for (const std::size_t at : {byteOf(x, y), PlaneBytes + byteOf(x, y)}) {
                const bool on = (level & (at < PlaneBytes ? 2 : 1)) != 0;
                planes[at] = static_cast<std::uint8_t>(on ? planes[at] | bit : planes[at] & ~bit);
            }
        };
        ScreenPlanes next = busy;
        for (qsizetype n = 0; n < pixels.size(); ++n) {
            // The fixture changes each pixel it names.
            QVERIFY(levelAt(busy, pixels[n].x(), pixels[n].y()) != levels[n]);
            setLevel(next, pixels[n].x(), pixels[n].y(), levels[n]);
        }
        // An empty block has its bottom above its top, so the rows that name only pixels skip this
        // loop.
        for (int y = block.top(); y <= block.bottom(); ++y)
            for (int x = block.left(); x <= block.right(); ++x)
                setLevel(next, x, y, 3 - levelAt(busy, x, y));

        GifAnimation animation(FourGrayColours, 2);
        animation.addScreen(busy, 1);
        animation.addScreen(next, 1);
        const DecodedGif gif = decodeGif(animation.bytes());
        QCOMPARE(gif.error, QString());
        QCOMPARE(gif.frames.size(), 2U);
        const GifFrame &frame = gif.frames[1];
        QCOMPARE(frame.transparent ? frame.transparentIndex : -1, transparentIndex);
        ImageBitmap picture;
        RenderPlanes(next, picture);
        QVERIFY(frame.rgb == ScaledRgb(picture, 2));
    }

    // White and black only: a 2-entry table; where both changed, the
    // transparent index is the one past the table, at the same code size.
    void twoLevelAnimation()
    {
        const ImageBitmap first = twoLevels();
        // The two areas span columns 7 to 100 and rows 5 to 40, so 94 by 36. The larger one
        // contains both white and black, so both table indices are taken by changed pixels and
        // only index 2 is free.
        const ImageBitmap second = changed(changed(first, QRect(7, 5, 9, 4)), QRect(100, 40, 1, 1));
        for (const int scale : {1, 4}) {
            GifAnimation animation(TwoLevelColours, scale);
            animation.addFrame(first, 1);
            animation.addFrame(second, 1);
            const DecodedGif gif = decodeGif(animation.bytes());
            QCOMPARE(gif.error, QString());
            QCOMPARE(gif.colours.size(), 2U);
            QCOMPARE(gif.frames.size(), 2U);
            QCOMPARE(gif.frames[1].rectangle, QRect(7 * scale, 5 * scale, 94 * scale, 36 * scale));
            QCOMPARE(gif.frames[1].transparentIndex, 2);
            QVERIFY(gif.frames[0].rgb == ScaledRgb(first, scale));
            QVERIFY(gif.frames[1].rgb == ScaledRgb(second, scale));
        }
    }

    // A screen encoded from its planes is byte for byte its picture drawn and
    // encoded, and ScreenColours finds the table that PictureColours would: two
    // colours only where every pixel is white or black, whatever the bits
    // beyond column 130.
    void screenAsItsPicture_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("colours");
        QTest::newRow("four grays") << 0 << 4;
        QTest::newRow("two levels") << 1 << 2;
        QTest::newRow("two levels, the planes apart beyond column 130") << 2 << 2;
        QTest::newRow("all white") << 3 << 2;
        QTest::newRow("two levels but column 130 of the last row") << 4 << 4;
    }
    void screenAsItsPicture()
    {
        QFETCH(int, screen);
        QFETCH(int, colours);
        ScreenPlanes planes{};
        // Screen 3 keeps all bits at zero, which is level 0 everywhere. The others get the busy
        // pattern, and all but screen 0 then copy the first plane over the second: equal bits make
        // only level 0 or 3, so white and black.
        if (screen != 3) {
            for (std::size_t i = 0; i < planes.size(); ++i)
                planes[i] = static_cast<std::uint8_t>(i * 29 + i / 7);
            if (screen != 0)
                std::copy_n(planes.begin(), PlaneBytes, planes.begin() + PlaneBytes);
        }
        // A row has 17 bytes for 131 columns, so in byte 16 bits 0 to 2 are columns 128 to 130 and
        // the five bits of 0xF8 lie outside the picture. The planes differ there, yet the screen
        // must still count as two levels.
        if (screen == 2)
            planes[PlaneBytes + 5 * PlaneRowBytes + 16] ^= 0xF8;
        // Bit 2 is column 130, the last one shown. Its planes now differ, which makes one pixel
        // gray in the last row, and that alone must bring in the four-gray table.
        if (screen == 4)
            planes[PlaneBytes + 63 * PlaneRowBytes + 16] ^= 0x04;
        ImageBitmap picture;
        RenderPlanes(planes, picture);

        const IndexedPicture found = ScreenColours(planes);
        const std::optional<IndexedPicture> expected = PictureColours(picture);
        QVERIFY(expected.has_value());
        QCOMPARE(found.colours.size(), static_cast<std::size_t>(colours));
        QVERIFY(found.colours == expected->colours);
        QVERIFY(found.indices == expected->indices);
        for (const PictureFormat format : {PictureFormat::Bmp, PictureFormat::Png, PictureFormat::Gif})
            for (const int scale : {1, 3, 16})
                QVERIFY2(
                    EncodeScreen(planes, format, scale) == EncodePicture(picture, format, scale),
                    qPrintable(
                        QStringLiteral("%1 at %2x").arg(QString::fromStdString(PictureSuffix(format))).arg(scale)));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EncodeScreen(planes, PictureFormat::Png, 17));
    }

    // A screen given as its planes makes the very bytes of its picture drawn
    // first, in any table that holds its grays: changed rectangles, a screen
    // that changed nothing and every scale's enlargement included.
    void screensAsPlanes_data()
    {
        QTest::addColumn<std::vector<Rgb>>("colours");
        QTest::addColumn<bool>("twoLevel");
        QTest::addColumn<int>("scale");
        const std::vector<Rgb> grays(FourGrayColours.begin(), FourGrayColours.end());
        const std::vector<Rgb> twoLevel(TwoLevelColours.begin(), TwoLevelColours.end());
        QTest::newRow("four grays at 1×") << grays << false << 1;
        QTest::newRow("four grays at 7×") << grays << false << 7;
        QTest::newRow("four grays at 16×") << grays << false << 16;
        QTest::newRow("two-level table, two-level screens") << twoLevel << true << 2;
        // Here and in the next row a level isn't its own index. With black first, level 3 is index
        // 0 and level 0 is index 1, so the planes must be translated through the table.
        QTest::newRow("black before white") << std::vector<Rgb>{GrayPalette[3], GrayPalette[0]} << true << 1;
        // Levels 0, 1, 2 and 3 are at indices 2, 4, 1 and 3, and index 0 is a colour that no
        // screen uses.
        QTest::newRow("grays among other colours")
            << std::vector<Rgb>{{1, 2, 3}, GrayPalette[2], GrayPalette[0], GrayPalette[3], GrayPalette[1]} << false
            << 3;
    }
    void screensAsPlanes()
    {
        QFETCH(std::vector<Rgb>, colours);
        QFETCH(bool, twoLevel);
        QFETCH(int, scale);
        const auto screen = [twoLevel](std::size_t n) {
            ScreenPlanes planes{};
            // n * 53 shifts every byte, so screens 1 and 2 differ all over while each stays
            // repeatable.
            for (std::size_t i = 0; i < planes.size(); ++i)
                planes[i] = static_cast<std::uint8_t>(i * 29 + i / 7 + n * 53);
            if (twoLevel)
                std::copy_n(planes.begin(), PlaneBytes, planes.begin() + PlaneBytes);
            return planes;
        };
        ScreenPlanes spot = screen(1);
        // Flipping one bit in both planes turns level l into 3 - l. The pixel at column 76 of row
        // 40 changes, and a two-level screen stays two-level.
        spot[40 * PlaneRowBytes + 9] ^= 0x10;
        spot[PlaneBytes + 40 * PlaneRowBytes + 9] ^= 0x10;
        ScreenPlanes lastColumn = spot;
        lastColumn[63 * PlaneRowBytes + 16] ^= 0x04; // column 130 of the last row
        // With two-level tables the second plane must follow the first, or the pixel would turn
        // gray and be refused. Otherwise only the first plane flips, which moves the level by 2.
        lastColumn[PlaneBytes + 63 * PlaneRowBytes + 16] ^= twoLevel ? 0x04 : 0;
        // The session covers a first screen, one changed pixel, a repeat, the last column, a full
        // change and a return to the first screen.
        const std::vector<ScreenPlanes> session{screen(1), spot, spot, lastColumn, screen(2), screen(1)};

        GifAnimation fromPlanes(colours, scale);
        GifAnimation fromPictures(colours, scale);
        ImageBitmap picture;
        for (std::size_t n = 0; n < session.size(); ++n) {
            fromPlanes.addScreen(session[n], 0.5);
            RenderPlanes(session[n], picture);
            fromPictures.addFrame(picture, 0.5);
            // The files are compared after each screen, so a difference is reported at the step
            // that caused it. begin and end come from separate calls, so bytes() has to give the
            // same storage each time.
            QVERIFY2(Bytes(fromPlanes.bytes().begin(), fromPlanes.bytes().end())
                         == Bytes(fromPictures.bytes().begin(), fromPictures.bytes().end()),
                     qPrintable(QStringLiteral("screen %1").arg(n)));
        }
        QCOMPARE(fromPlanes.frameCount(), session.size());
        QCOMPARE(decodeGif(fromPlanes.bytes()).error, QString());
    }

    void grayScreenOutsideTheTable()
    {
        ScreenPlanes twoLevel{};
        twoLevel[3] = 0x0F;
        twoLevel[PlaneBytes + 3] = 0x0F;
        ScreenPlanes gray = twoLevel;
        // The bit is set in the second plane alone, which makes level 1, a gray that is missing
        // from the two-level table.
        gray[PlaneBytes + 20] = 0x01; // one pixel of level 1
        GifAnimation animation(TwoLevelColours, 1);
        animation.addScreen(twoLevel, 1);
        // A copy, because the comparison needs the bytes as they were before the refused screen,
        // whatever happens to the animation's own.
        const Bytes before(animation.bytes().begin(), animation.bytes().end());
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, animation.addScreen(gray, 1));
        // A refused screen must leave no trace: neither the count nor a single byte may change, so
        // the colours have to be checked before anything is stored.
        QCOMPARE(animation.frameCount(), 1U);
        QVERIFY(Bytes(animation.bytes().begin(), animation.bytes().end()) == before);
    }

    void colourOutsideTheTable()
    {
        GifAnimation animation(TwoLevelColours, 1);
        animation.addFrame(twoLevels(), 1);
        const Bytes before(animation.bytes().begin(), animation.bytes().end());
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, animation.addFrame(fourGrays(), 1));
        QCOMPARE(animation.frameCount(), 1U);
        QVERIFY(Bytes(animation.bytes().begin(), animation.bytes().end()) == before);
        // The animation must still be usable after the refusal. This valid screen becomes the
        // second frame, coded against the last one accepted.
        animation.addFrame(changed(twoLevels(), QRect(3, 4, 2, 1)), 1);
        QCOMPARE(decodeGif(animation.bytes()).frames.size(), 2U);
    }

    void animationRefusesBadTables()
    {
        // A table needs 1 to 256 colours and a scale of 1 to 16. The constructor itself refuses
        // the rest, so no animation exists with a table or scale that can't be written.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, GifAnimation({}, 1));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, GifAnimation(FourGrayColours, 0));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, GifAnimation(FourGrayColours, 17));
        const std::vector<Rgb> tooMany(257);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, GifAnimation(tooMany, 1));
    }
};

// No application object is created, so the tests can't rely on an event loop;
// animationDecodedByPillow runs its processes with blocking waits instead.
QTEST_APPLESS_MAIN(TestPictureFile)
#include "tst_picture_file.moc"
