// SPDX-License-Identifier: MIT
#include "picture_colours.h"
#include "png_file.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <png.h>

#include <csetjmp>
#include <functional>
#include <span>
#include <thread>

// Puts EncodePng to the test by decoding its files with other decoders and comparing palette and
// indices with the picture that went in. Synthetic screens are built by screenOf from a level
// function, turned into an IndexedPicture by ScreenColours, and encoded at some scale. The result
// is read back through libpng, or through Pillow in a separate Python process. Expected pixels
// come from expectedIndices, which enlarges the picture without using the encoder. Further tests
// look at MeasurePicture and PngCodingFor directly, at refused arguments, and at encoding on
// several threads at once.
Q_DECLARE_METATYPE(ScreenPlanes)
Q_DECLARE_METATYPE(PngStrategy)
Q_DECLARE_METATYPE(PngRowFilter)
using Pixels = std::vector<std::pair<int, int>>; // pixel, index; the others 0
// The alias is needed here: the comma in std::pair<int, int> would split the macro's argument in
// two.
Q_DECLARE_METATYPE(Pixels)

namespace {

using Bytes = std::vector<std::uint8_t>;

// The screen whose level at column x of row y is level(x, y).
ScreenPlanes screenOf(const std::function<int(int, int)> &level)
{
    // Starts at zero because the loop below only sets bits; a pixel of level 0 is never written.
    ScreenPlanes planes{};
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            const int l = level(x, y);
            // Eight pixels share a byte and the leftmost sits in the lowest bit. Column 130 is bit
            // 2 of byte 16 in its row.
            const std::size_t at = static_cast<std::size_t>(y) * PlaneRowBytes + static_cast<std::size_t>(x / 8);
            const auto bit = static_cast<std::uint8_t>(1U << (x % 8));
            // The level's higher bit goes to the first plane and its lower bit to the second,
            // PlaneBytes further on. Level 2 sets a bit in the first plane only, level 3 in both.
            if ((l & 2) != 0)
                planes[at] |= bit;
            if ((l & 1) != 0)
                planes[PlaneBytes + at] |= bit;
        }
    return planes;
}

// A small generator of the same numbers on every run.
struct Random
{
    // The caller's seed goes in here and every draw replaces it, so the numbers depend on how many
    // draws came before.
    std::uint32_t state;
    int below(int n)
    {
        // The product wraps modulo 2^32, which unsigned arithmetic defines. The low bits of such a
        // generator repeat after short periods, so the next line drops eight of them. n must be
        // above 0; results run from 0 to n - 1.
        state = state * 1664525U + 1013904223U;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
    }
};

// Kinds of screens the device shows. Text: letters of 5 x 7 in rows, white
// on black in one reversed line; a graph in grays beside a menu bar.
ScreenPlanes textScreen()
{
    return screenOf([](int x, int y) {
        const int column = x % 6;
        const int line = y % 8;
        // Cells are 6 x 8 with an empty last column and last row, and every fifth cell stays blank
        // like a space between words. The term with % 3 closes the right side of some letters, so
        // that not all cells look alike.
        const bool ink = y < 48 && x / 6 % 5 != 4 && column < 5 && line < 7
                         && (column == 0 || line == 0 || line == 6 || (column == 4 && (x / 6 + y / 8) % 3 == 0));
        // Comparing the two flags with != reverses the fourth line, y 24 to 31. At (0, 0) there is
        // ink outside that line, giving 3; at (0, 24) there is ink inside it, giving 0.
        return (y / 8 == 3) != ink ? 3 : 0;
    });
}

// The order of the tests decides what lies on top: the menu bar, then the axes at x = 65 and y =
// 44, then the curve. The curve stays between y 28 and 44. At x = 10 it is 70 / 13 = 5 above the
// axis, so y = 39.
ScreenPlanes graphScreen()
{
    return screenOf([](int x, int y) {
        if (y < 8)
            return (x / 3 + y) % 7 == 0 ? 0 : 2;
        if (x == 65 || y == 44)
            return 1;
        return y == 44 - (x * 7 / 13 % 17) ? 3 : 0;
    });
}

// Random pixels of the four grays, or black on white, `percent` of them set.
ScreenPlanes noiseScreen(int percent, bool twoLevel, std::uint32_t seed)
{
    Random random{seed};
    // The generator is captured by reference so that its state moves on from pixel to pixel. A set
    // pixel in grays takes a second draw for its level, so the pattern also depends on screenOf
    // going through the rows in order.
    return screenOf([&](int, int) {
        if (random.below(100) >= percent)
            return 0;
        return twoLevel ? 3 : 1 + random.below(3);
    });
}

// A few hundred points on white, as a scatter plot shows them.
ScreenPlanes pointsScreen()
{
    Random random{7};
    // Here the pairs hold x and y, not a pixel number and an index.
    Pixels points;
    for (int n = 0; n < 400; ++n)
        points.emplace_back(random.below(ScreenWidth), random.below(ScreenHeight));
    return screenOf([&](int x, int y) {
        // The axes come first and hide points that fall on them. Points may also coincide, so at
        // most 400 are seen.
        if (x == 0 || y == ScreenHeight - 1)
            return 1;
        return std::find(points.begin(), points.end(), std::pair{x, y}) != points.end() ? 3 : 0;
    });
}

// What libpng reads back from a file: the header, the palette and each
// pixel's index, rows top-down.
struct ReadPng
{
    QString error;
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<Rgb> palette;
    Bytes indices;
};

// libpng calls this whenever it wants bytes. The span behind the io pointer is shortened by what
// was handed over, so it always holds the unread rest, and readInto can tell from it whether
// anything follows the image.
void readFrom(png_structp png, png_bytep into, std::size_t length)
{
    auto *source = static_cast<std::span<const std::uint8_t> *>(png_get_io_ptr(png));
    // png_error does not return: it goes through errorTo and jumps back to readInto, so the copy
    // below never runs past the end of the file.
    if (source->size() < length)
        png_error(png, "the file ends early");
    std::copy_n(source->begin(), length, into);
    *source = source->subspan(length);
}

// libpng requires that an error handler does not return. The message is stored first, in the
// QString that readPng registered, and then control jumps to the setjmp in readInto.
void errorTo(png_structp png, png_const_charp message)
{
    *static_cast<QString *>(png_get_error_ptr(png)) = QString::fromUtf8(message);
    png_longjmp(png, 1);
}

// Given no handler, libpng prints warnings to stderr; this one drops them, so a warning does not
// make a file count as bad.
void noWarning(png_structp, png_const_charp) {}

// Returns false in two cases: after a libpng error, when the error text is set, and when bytes
// remain after the image, when it is not. readPng tells them apart by that text. The results go
// into the caller's object, so what was read before an error is still there after the jump.
bool readInto(png_structp png, png_infop info, ReadPng &read, std::span<const std::uint8_t> &source)
{
    // Must come before the reading calls, since errorTo jumps here. setjmp gives 0 the first time
    // and 1 when reached through that jump.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_read_fn(png, &source, readFrom);
    png_read_info(png, info);
    read.width = static_cast<int>(png_get_image_width(png, info));
    read.height = static_cast<int>(png_get_image_height(png, info));
    // Taken before packing is requested, so this is the depth stored in the file and not the one
    // byte a pixel of the decoded rows.
    read.bitDepth = png_get_bit_depth(png, info);
    read.colourType = png_get_color_type(png, info);
    // libpng points this at its own table, which goes away with the info struct, so the colours
    // are copied out here.
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) != 0)
        for (int i = 0; i < count; ++i)
            read.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    png_set_packing(png); // one byte a pixel
    png_read_update_info(png, info);
    // Valid for the unpacked rows only after png_read_update_info; before that it would give the
    // packed length and the buffer would be too small. With one byte a pixel it equals the width.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    read.indices.assign(rowBytes * static_cast<std::size_t>(read.height), 0);
    std::vector<png_bytep> rows(static_cast<std::size_t>(read.height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = read.indices.data() + y * rowBytes;
    png_read_image(png, rows.data());
    // Reads on through IEND, so that whatever the span still holds afterwards lies beyond the end
    // of the PNG.
    png_read_end(png, nullptr);
    return source.empty();
}

// The span is taken by value because reading uses it up; the caller's bytes stay as they are. An
// empty error in the result means that the file was read to its end with nothing left over.
ReadPng readPng(std::span<const std::uint8_t> file)
{
    ReadPng read;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read.error, errorTo, noWarning);
    png_infop info = png_create_info_struct(png);
    if (!readInto(png, info, read, file) && read.error.isEmpty())
        read.error = QStringLiteral("bytes after IEND");
    png_destroy_read_struct(&png, &info, nullptr);
    return read;
}

// The index of each pixel of the screen's picture enlarged `scale` times, as
// the file must hold it.
Bytes expectedIndices(const std::array<std::uint8_t, ScreenPixels> &indices, int scale)
{
    Bytes wide;
    // Walks the enlarged picture and divides back to the screen's pixel. At scale 3, columns 3, 4
    // and 5 all take screen column 1.
    for (int y = 0; y < ScreenHeight * scale; ++y)
        for (int x = 0; x < ScreenWidth * scale; ++x)
            wide.push_back(
                indices[static_cast<std::size_t>(y / scale) * ScreenWidth + static_cast<std::size_t>(x / scale)]);
    return wide;
}

// Where the two pictures first differ, for the failure message.
QString firstDifference(const Bytes &found, const Bytes &expected, int width)
{
    // Must come first, as the loop indexes both by the size of found. An empty result stands for
    // equal pictures, which is why callers compare it with QString().
    if (found.size() != expected.size())
        return QStringLiteral("%1 pixels instead of %2").arg(found.size()).arg(expected.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i] != expected[i])
            return QStringLiteral("pixel %1,%2 is %3, not %4")
                .arg(i % static_cast<std::size_t>(width))
                .arg(i / static_cast<std::size_t>(width))
                .arg(found[i])
                .arg(expected[i]);
    return {};
}

// Works out the packed row length that the choice depends on, rounded up to whole bytes. Two
// colours at 3x take 131 * 3 = 393 bits, so 50 bytes; four colours take 786 bits, so 99. Only
// depths 1 and 2 are covered, enough for the four levels of a screen.
PngCoding codingOf(const IndexedPicture &picture, int scale)
{
    const int bits = picture.colours.size() <= 2 ? 1 : 2;
    return PngCodingFor(MeasurePicture(picture.indices), scale,
                        static_cast<std::size_t>(ScreenWidth * scale * bits + 7) / 8);
}

} // namespace

// QTest runs each private slot as a test and pairs a slot with the one named the same plus _data,
// whose rows it runs one by one. Renaming one of a pair means renaming the other.
class TestPngFile : public QObject
{
    Q_OBJECT

private slots:
    // Every kind of screen at the scales where the coding changes, read back
    // by libpng's decoder: the picture's own table and each enlarged pixel's
    // index. The coding column says which way of coding the row reaches, so
    // that every one is decoded.
    void screenRoundTrip_data()
    {
        QTest::addColumn<ScreenPlanes>("screen");
        QTest::addColumn<int>("scale");
        QTest::addColumn<PngStrategy>("strategy");
        QTest::addColumn<PngRowFilter>("filter");
        using enum PngStrategy;
        using enum PngRowFilter;
        // The strategy and filter columns depend on how these screens measure, so changing a
        // pattern, percentage or seed may move a row to another way of coding.
        const ScreenPlanes text = textScreen();
        const ScreenPlanes graph = graphScreen();
        const ScreenPlanes grayNoise = noiseScreen(60, false, 1);
        const ScreenPlanes blackNoise = noiseScreen(50, true, 2);
        const ScreenPlanes points = pointsScreen();
        QTest::newRow("text 1x") << text << 1 << LibdeflateGreedy << None;
        QTest::newRow("text 3x: rows end within a byte") << text << 3 << Default << None;
        // With two colours a pixel takes one bit: 131 * 16 / 8 = 262 bytes.
        QTest::newRow("text 16x: a row of 262 bytes, not filtered") << text << 16 << Default << None;
        QTest::newRow("graph 1x") << graph << 1 << LibdeflateLazy << None;
        QTest::newRow("graph 4x") << graph << 4 << Default << None;
        QTest::newRow("graph 8x") << graph << 8 << Default << None;
        // Four grays take two bits a pixel, so this row is 524 bytes, twice that of the text at
        // the same scale, and the filter changes.
        QTest::newRow("graph 16x: repeats Up") << graph << 16 << Default << UpOnRepeats;
        QTest::newRow("gray noise 1x") << grayNoise << 1 << LibdeflateGreedy << None;
        QTest::newRow("gray noise 2x: runs, repeats Up") << grayNoise << 2 << RunLength << UpOnRepeats;
        QTest::newRow("gray noise 4x") << grayNoise << 4 << RunLength << UpOnRepeats;
        QTest::newRow("gray noise 5x: matches again") << grayNoise << 5 << Default << None;
        QTest::newRow("black noise 1x: 1 bit") << blackNoise << 1 << LibdeflateGreedy << None;
        QTest::newRow("black noise 3x: 1 bit, runs") << blackNoise << 3 << RunLength << UpOnRepeats;
        QTest::newRow("points 1x") << points << 1 << LibdeflateGreedy << None;
        QTest::newRow("points 4x") << points << 4 << Default << None;
        // Value-initialised planes are all zero bits, level 0 everywhere, which is white.
        QTest::newRow("all white 2x") << ScreenPlanes{} << 2 << Default << None;
        QTest::newRow("all black 15x") << screenOf([](int, int) { return 3; }) << 15 << Default << None;
        // Column 130 is the rightmost, so its ink lands in the last, partly filled byte: 131 * 7 =
        // 917 pixels fill no whole number of bytes at 1 or 2 bits.
        QTest::newRow("column 130 alone gray 7x")
            << screenOf([](int x, int) { return x == 130 ? 1 : 0; }) << 7 << Default << None;
    }
    void screenRoundTrip()
    {
        QFETCH(ScreenPlanes, screen);
        QFETCH(int, scale);
        QFETCH(PngStrategy, strategy);
        QFETCH(PngRowFilter, filter);
        const IndexedPicture picture = ScreenColours(screen);
        // Asks PngCodingFor directly, because EncodePng gives back only bytes and not the choice
        // behind them. A moved threshold therefore fails the row here, even though the file would
        // still decode correctly.
        const PngCoding coding = codingOf(picture, scale);
        QCOMPARE(coding.strategy, strategy);
        QCOMPARE(coding.filter, filter);

        const Bytes file = EncodePng(screen, scale);
        const ReadPng read = readPng(file);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.width, ScreenWidth * scale);
        QCOMPARE(read.height, ScreenHeight * scale);
        QCOMPARE(read.colourType, PNG_COLOR_TYPE_PALETTE);
        QCOMPARE(read.bitDepth, picture.colours.size() == 2 ? 1 : 2);
        QVERIFY(read.palette == picture.colours);
        // Comparing the text of the first difference, rather than the two arrays, makes a failure
        // name the pixel and both indices.
        QCOMPARE(firstDifference(read.indices, expectedIndices(picture.indices, scale), read.width), QString());
        // The same screen given as its indexed picture makes the same file.
        QVERIFY(EncodePng(picture, scale) == file);
    }

    // Tables of other sizes than the screen's: 4 and 8 bits a pixel.
    void indexedRoundTrip_data()
    {
        QTest::addColumn<int>("colours");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("bitDepth");
        QTest::newRow("5 colours at 4 bits, 1x") << 5 << 1 << 4;
        QTest::newRow("16 colours at 4 bits, 3x") << 16 << 3 << 4;
        QTest::newRow("17 colours at 8 bits, 2x") << 17 << 2 << 8;
        QTest::newRow("256 colours at 8 bits, 16x") << 256 << 16 << 8;
    }
    void indexedRoundTrip()
    {
        QFETCH(int, colours);
        QFETCH(int, scale);
        QFETCH(int, bitDepth);
        IndexedPicture picture;
        // Red alone makes every entry distinct, so a swapped or missing entry shows. Blue wraps at
        // 256: entry 37 gets 259 - 256 = 3.
        for (int i = 0; i < colours; ++i)
            picture.colours.push_back(
                {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)});
        // Steps through the table along a row and shifts by 7 more at each new row. With 5 colours
        // pixel 130 has index 0 and pixel 131 has (4061 + 7) % 5 = 3, where the plain step would
        // give 1.
        for (std::size_t i = 0; i < picture.indices.size(); ++i)
            picture.indices[i] = static_cast<std::uint8_t>((i * 31 + i / 131 * 7) % static_cast<std::size_t>(colours));
        const ReadPng read = readPng(EncodePng(picture, scale));
        QCOMPARE(read.error, QString());
        QCOMPARE(read.bitDepth, bitDepth);
        QVERIFY(read.palette == picture.colours);
        QCOMPARE(firstDifference(read.indices, expectedIndices(picture.indices, scale), read.width), QString());
    }

    void refusals()
    {
        IndexedPicture picture;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EncodePng(picture, 1)); // no colour
        // One more than the 256 entries a PNG palette can have and a one-byte index can reach.
        picture.colours.resize(257);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EncodePng(picture, 1));
        // A valid table again, so that the scale is the only ground for refusing the next two
        // calls. Scales 1 and 16 are accepted in other tests, so 0 and 17 lie just outside the
        // range.
        picture.colours.resize(2);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EncodePng(picture, 0));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EncodePng(picture, 17));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EncodePng(ScreenPlanes{}, 0));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, EncodePng(ScreenPlanes{}, 17));
    }

    // Pillow, a decoder apart from libpng, finds the same palette and indices.
    void decodedByPillow()
    {
        QProcess probe;
        probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import PIL")});
        // The exit code means something only once the process has finished, so the wait is tested
        // first. It also fails when Python cannot be started, and then the test is skipped, not
        // failed.
        if (!probe.waitForFinished() || probe.exitCode() != 0)
            QSKIP("/usr/bin/python3 has no PIL (python3-pil)");
        const std::vector<std::pair<ScreenPlanes, int>> cases{
            {textScreen(), 1},
            {textScreen(), 16},
            {graphScreen(), 4},
            {noiseScreen(60, false, 3), 1},
            {noiseScreen(60, false, 3), 4},
            {noiseScreen(50, true, 4), 2},
            {pointsScreen(), 4},
        };
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QStringList names;
        for (std::size_t n = 0; n < cases.size(); ++n) {
            const Bytes file = EncodePng(cases[n].first, cases[n].second);
            names << folder.filePath(QStringLiteral("%1.png").arg(n));
            // Lives for one round of the loop: its destructor flushes and closes the file, so all
            // files are complete before Pillow opens them.
            QFile out(names.back());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(reinterpret_cast<const char *>(file.data()), static_cast<qint64>(file.size()));
        }
        // Prints each file's mode, palette and indices, in hexadecimal.
        static const char Script[] = R"(import sys
from PIL import Image
for name in sys.argv[1:]:
    image = Image.open(name)
    image.load()
    print(image.mode, image.size[0], image.size[1], bytes(image.getpalette()).hex(), image.tobytes().hex()))";
        QProcess pillow;
        // With -c, Python sets sys.argv[0] to "-c", so the names added here are exactly the
        // script's sys.argv[1:], in the order of the cases.
        pillow.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral("-c"), QString::fromLatin1(Script)} << names);
        QVERIFY(pillow.waitForFinished(60000));
        // Checked before the output, so that a Python traceback appears as the failure instead of
        // a wrong number of lines.
        QCOMPARE(QString::fromUtf8(pillow.readAllStandardError()), QString());
        // Trimming removes the last newline, which would otherwise add an empty line to the count.
        const QList<QByteArray> lines = pillow.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), static_cast<qsizetype>(cases.size()));
        for (std::size_t n = 0; n < cases.size(); ++n) {
            const IndexedPicture picture = ScreenColours(cases[n].first);
            const int scale = cases[n].second;
            const QList<QByteArray> fields = lines[static_cast<qsizetype>(n)].split(' ');
            QCOMPARE(fields.size(), 5);
            QCOMPARE(fields[0], QByteArray("P"));
            QCOMPARE(fields[1].toInt(), ScreenWidth * scale);
            QCOMPARE(fields[2].toInt(), ScreenHeight * scale);
            QByteArray palette;
            for (const Rgb &colour : picture.colours)
                for (const std::uint8_t value : {colour.red, colour.green, colour.blue})
                    palette += static_cast<char>(value);
            // Compared only over the length of the picture's own table, so entries Pillow may list
            // after it do not matter. A palette that is too short still fails.
            QCOMPARE(QByteArray::fromHex(fields[3]).left(palette.size()), palette);
            const Bytes expected = expectedIndices(picture.indices, scale);
            // For mode P, tobytes gives one index byte a pixel whatever the file's bit depth, the
            // same form as expectedIndices.
            QVERIFY2(QByteArray::fromHex(fields[4])
                         == QByteArray(reinterpret_cast<const char *>(expected.data()),
                                       static_cast<qsizetype>(expected.size())),
                     qPrintable(QStringLiteral("case %1").arg(n)));
        }
    }

    // Each thread codes with a stream of its own: pictures made side by side
    // are the bytes each makes alone.
    void threadsApart()
    {
        const std::vector<std::pair<ScreenPlanes, int>> cases{
            {textScreen(), 1}, {noiseScreen(60, false, 5), 1}, {graphScreen(), 4}, {noiseScreen(40, true, 6), 2}};
        std::vector<Bytes> alone;
        alone.reserve(cases.size());
        // Made on this thread before the others start, as the reference each of them is compared
        // with.
        for (const auto &[screen, scale] : cases)
            alone.push_back(EncodePng(screen, scale));
        // Sized before the threads start, and thread t writes element t only, so no lock is
        // needed. With bool elements, std::vector would pack several into one byte and the threads
        // would share it.
        std::vector<int> wrong(cases.size(), 0);
        {
            // The inner block matters: the jthread destructors join at its end, so every count is
            // final before it is compared.
            std::vector<std::jthread> threads;
            // t is captured by value, since the loop changes it while the threads already run.
            for (std::size_t t = 0; t < cases.size(); ++t)
                threads.emplace_back([&, t] {
                    for (int round = 0; round < 200; ++round)
                        if (EncodePng(cases[t].first, cases[t].second) != alone[t])
                            ++wrong[t];
                });
        }
        QCOMPARE(wrong, std::vector<int>(cases.size(), 0));
    }

    void measure_data()
    {
        QTest::addColumn<Pixels>("pixels");
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("inked");
        QTest::newRow("all index 0") << Pixels{} << 0 << 0;
        QTest::newRow("the first pixel") << Pixels{{0, 2}} << 1 << 1;
        // No pixel follows, so there is one change and not two. The 8384 pixels make 8383
        // neighbouring pairs, 1047 eights and 7 more, and this change is in the last pair.
        QTest::newRow("the last pixel, past the last whole eight") << Pixels{{8383, 1}} << 1 << 1;
        QTest::newRow("a pixel inside") << Pixels{{500, 3}} << 2 << 1;
        QTest::newRow("two alike in a row") << Pixels{{500, 3}, {501, 3}} << 2 << 2;
        QTest::newRow("two apart") << Pixels{{500, 3}, {501, 1}} << 3 << 2;
        // Pixels 130 and 131 count as neighbours although they are on different rows: 0 to 1, 1 to
        // 2 and 2 to 0 make three changes.
        QTest::newRow("a row's end and the next row's start") << Pixels{{130, 1}, {131, 2}} << 3 << 2;
        // The steps 0 to 0x80 and 0x81 to 0x01 differ in bit 7 alone; a comparison that lost that
        // bit would find two changes instead of four.
        QTest::newRow("indices that differ in the highest bit only")
            << Pixels{{9, 0x80}, {10, 0x81}, {11, 0x01}} << 4 << 3;
    }
    void measure()
    {
        QFETCH(Pixels, pixels);
        QFETCH(int, changes);
        QFETCH(int, inked);
        std::array<std::uint8_t, ScreenPixels> indices{};
        for (const auto &[pixel, index] : pixels)
            indices[static_cast<std::size_t>(pixel)] = static_cast<std::uint8_t>(index);
        QCOMPARE(MeasurePicture(indices), (PictureMeasure{changes, inked}));
        // The most changes a picture can have: every pixel differs from the one before, giving
        // 8383, and every odd one is inked, giving 4192.
        std::array<std::uint8_t, ScreenPixels> alternating{};
        for (std::size_t i = 0; i < alternating.size(); ++i)
            alternating[i] = static_cast<std::uint8_t>(i % 2);
        QCOMPARE(MeasurePicture(alternating), (PictureMeasure{ScreenPixels - 1, ScreenPixels / 2}));
    }

    // The choice, at its edges: the scale, scattered dots or not, filled areas
    // at 1x, the search's reach and the rows long enough for "Up".
    void codingChoice_data()
    {
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("inked");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("rowBytes");
        QTest::addColumn<PngStrategy>("strategy");
        QTest::addColumn<PngRowFilter>("filter");
        QTest::addColumn<int>("chain");
        using enum PngStrategy;
        using enum PngRowFilter;
        // This row and the next sit on either side of two inked pixels per change: 500 changes
        // with 1000 inked count as filled areas, with 999 they do not.
        QTest::newRow("1x, filled areas") << 500 << 1000 << 1 << 33 << LibdeflateLazy << None << 0;
        QTest::newRow("1x, letters and points") << 500 << 999 << 1 << 33 << LibdeflateGreedy << None << 0;
        QTest::newRow("1x, all white") << 0 << 0 << 1 << 33 << LibdeflateLazy << None << 0;
        QTest::newRow("1x dots") << DotChanges << 3000 << 1 << 33 << LibdeflateGreedy << None << 0;
        // Exactly DotChanges already counts as dots; the next row, with one change fewer, does
        // not. At 2x a row is 131 * 2 * 2 = 524 bits, so 66 bytes.
        QTest::newRow("2x dots") << DotChanges << 0 << 2 << 66 << RunLength << UpOnRepeats << 0;
        QTest::newRow("2x text") << DotChanges - 1 << 0 << 2 << 66 << Default << None << 256;
        QTest::newRow("4x dots") << 8000 << 0 << 4 << 131 << RunLength << UpOnRepeats << 0;
        QTest::newRow("5x dots: runs lose on the repeats") << 8000 << 0 << 5 << 164 << Default << None << 256;
        // From here the expected chain grows with the row: 335 is 262 + 262 / 4 + 8, and 663 and
        // 653 below fit the same sum. For the 164 bytes above it would give only 213, and 256 is
        // expected.
        QTest::newRow("8x: the search reaches a row back") << 0 << 0 << 8 << 262 << Default << None << 335;
        QTest::newRow("16x, 524 bytes a row: repeats Up") << 0 << 0 << 16 << 524 << Default << UpOnRepeats << 663;
        QTest::newRow("16x at 1 bit, 262 bytes a row") << 0 << 0 << 16 << 262 << Default << None << 335;
        // 516 is twice 258, the longest match DEFLATE allows. No screen at 15x has such a row; the
        // length is passed in directly to test the edge.
        QTest::newRow("just two longest matches a row") << 0 << 0 << 15 << 516 << Default << None << 653;
    }
    void codingChoice()
    {
        QFETCH(int, changes);
        QFETCH(int, inked);
        QFETCH(int, scale);
        QFETCH(int, rowBytes);
        QFETCH(PngStrategy, strategy);
        QFETCH(PngRowFilter, filter);
        QFETCH(int, chain);
        // The measure is made up too, so rows may hold what no picture could, such as 8000 changes
        // with nothing inked.
        const PngCoding coding = PngCodingFor({changes, inked}, scale, static_cast<std::size_t>(rowBytes));
        QCOMPARE(coding.strategy, strategy);
        QCOMPARE(coding.filter, filter);
        QCOMPARE(coding.chain, chain);
    }
};

// Creates no application object, so no event loop runs; the QProcess calls above rely on their
// blocking waits. The include below brings in moc's output, needed because the Q_OBJECT class is
// defined in a source file.
QTEST_APPLESS_MAIN(TestPngFile)
#include "tst_png_file.moc"
