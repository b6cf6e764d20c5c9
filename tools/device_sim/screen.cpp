// SPDX-License-Identifier: MIT
#include "screen.h"

#include "glyphs.h"
#include "lesson.h"

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>

namespace sim {

namespace {

// Rows take 17 whole bytes, room for 136 columns, so the top five bits of a row's last byte belong
// to no pixel. Column 130 of row 1 is in byte 17 + 16 = 33. There is no range check here; setBit()
// makes one before calling, bit() leaves it to its caller.
std::size_t index(int x, int y)
{
    return static_cast<std::size_t>(y) * RowBytes + static_cast<std::size_t>(x / 8);
}

// The lowest bit is the leftmost column of its byte: x = 10 gives bit 2, 0x04.
std::uint8_t mask(int x)
{
    return static_cast<std::uint8_t>(1U << (x % 8));
}

struct Colour
{
    std::uint8_t red, green, blue;
};
// Picture() indexes this by what Screen::level() returns, so the order must stay white to black.
constexpr std::array<Colour, 4> Palette{{{255, 255, 255}, {120, 120, 120}, {80, 80, 80}, {0, 0, 0}}};

Screen samplePattern()
{
    Screen screen = Screen::blank(2);
    for (int x = 0; x < Width; ++x) {
        screen.setLevel(x, 0, 3);
        screen.setLevel(x, Height - 1, 3);
    }
    for (int y = 0; y < Height; ++y) {
        screen.setLevel(0, y, 3);
        screen.setLevel(Width - 1, y, 3);
    }
    DrawText(screen, "CORVANE", 4, 4, 3, 3);
    DrawText(screen, "DEMO", 4, 30, 1, 2);
    // The four gray levels, lightest on the left.
    for (int level = 0; level < 4; ++level) {
        // Bars are 28 pixels wide and start every 30, which leaves gaps of two; the last one ends
        // at column 121, inside the screen.
        for (int x = 4 + 30 * level; x < 4 + 30 * level + 28; ++x) {
            for (int y = 42; y < 59; ++y)
                screen.setLevel(x, y, level);
        }
    }
    // A frame round the white bar, so that it shows on a white background.
    for (int x = 4; x < 32; ++x) {
        screen.setLevel(x, 42, 1);
        screen.setLevel(x, 58, 1);
    }
    for (int y = 42; y < 59; ++y) {
        screen.setLevel(4, y, 1);
        screen.setLevel(31, y, 1);
    }
    // A staircase on the right of the text, one pixel a step.
    for (int step = 0; step < 20; ++step)
        screen.setLevel(30 + step, 31 + step / 2, 1);
    return screen;
}

Screen levelsPattern()
{
    Screen screen = Screen::blank(2);
    // The integer division gives stripes from columns 0, 33, 66 and 99; the first three are 33
    // wide, the last 32.
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x)
            screen.setLevel(x, y, x * 4 / Width);
    }
    // Marks that show a flipped, shifted or mirrored picture at once.
    for (int x = 0; x < 20; ++x)
        screen.setLevel(x, 5, 3);
    // Each corner mark differs from the stripe it sits on, so these must be set after the stripes,
    // which would otherwise paint over them.
    screen.setLevel(0, 0, 1);
    screen.setLevel(Width - 1, Height - 1, 0);
    screen.setLevel(Width - 1, 0, 2);
    return screen;
}

Screen checkerPattern()
{
    Screen screen = Screen::blank(1);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x)
            screen.setLevel(x, y, ((x / 8 + y / 8) % 2) != 0 ? 3 : 0);
        // The last column is solid black whatever square it falls in.
        screen.setLevel(Width - 1, y, 3);
    }
    // This pixel lies in the white top left square, so it stands out there.
    screen.setLevel(1, 1, 3);
    return screen;
}

// The draws run plane by plane, then row by row, so one seed gives a one-plane screen equal to
// plane 0 of the two-plane one. Reordering the loops would change the picture that belongs to a
// seed.
Screen randomPattern(int planeCount, unsigned seed)
{
    Screen screen = Screen::blank(planeCount);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int plane = 0; plane < planeCount; ++plane) {
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x)
                screen.setBit(plane, x, y, coin(random) != 0);
        }
    }
    return screen;
}

} // namespace

// Zero bits mean level 0, so the screen starts white. The assign also replaces the two planes a
// Screen has by default.
Screen Screen::blank(int count)
{
    Screen screen;
    screen.planeCount = count;
    screen.planes.assign(static_cast<std::size_t>(count) * PlaneBytes, 0);
    return screen;
}

// Unlike setBit(), this does not check its arguments: plane, x and y must lie within the screen.
bool Screen::bit(int plane, int x, int y) const
{
    return (planes[static_cast<std::size_t>(plane) * PlaneBytes + index(x, y)] & mask(x)) != 0;
}

void Screen::setBit(int plane, int x, int y, bool on)
{
    // Writes outside the screen, or to a plane it lacks, are dropped, so drawing code may run over
    // an edge.
    if (x < 0 || x >= Width || y < 0 || y >= Height || plane < 0 || plane >= planeCount)
        return;
    std::uint8_t &byte = planes[static_cast<std::size_t>(plane) * PlaneBytes + index(x, y)];
    byte = static_cast<std::uint8_t>(on ? byte | mask(x) : byte & ~mask(x));
}

int Screen::level(int x, int y) const
{
    if (planeCount == 1)
        return bit(0, x, y) ? 3 : 0;
    return (bit(0, x, y) ? 2 : 0) + (bit(1, x, y) ? 1 : 0);
}

// One plane keeps only black or white: 0 and 1 become white, 2 and 3 black. With two planes just
// the two low bits of value count, so 4 would be stored as 0.
void Screen::setLevel(int x, int y, int value)
{
    if (planeCount == 1) {
        setBit(0, x, y, value >= 2);
        return;
    }
    setBit(0, x, y, (value & 2) != 0);
    setBit(1, x, y, (value & 1) != 0);
}

Screen ScreenFromFile(const std::vector<std::uint8_t> &file)
{
    int count = 0;
    if (file.size() == GrayFileBytes)
        count = 2;
    else if (file.size() == MonoFileBytes)
        count = 1;
    else
        throw std::runtime_error("a screen file has " + std::to_string(GrayFileBytes) + " (gray) or "
                                 + std::to_string(MonoFileBytes) + " (two-level) bytes, not "
                                 + std::to_string(file.size()));
    Screen screen = Screen::blank(count);
    // The size test above ensures that exactly count planes remain after the header, for instance
    // 2194 - 18 = 2 * 1088 bytes.
    screen.planes.assign(file.begin() + static_cast<std::ptrdiff_t>(FileHeaderBytes), file.end());
    return screen;
}

std::vector<std::uint8_t> ScreenFile(const Screen &screen)
{
    // The header's content is the device's business; these bytes are arbitrary.
    std::vector<std::uint8_t> file{'*', '*', 'S', 'I', 'M',  'S',  'C',  'R',  'E',
                                   'E', 'N', '*', '*', 0x1A, 0x00, 0x01, 0x02, 0x03};
    // The header above must stay FileHeaderBytes long, since ScreenFromFile() tells the kinds of
    // file apart by their total size alone.
    file.insert(file.end(), screen.planes.begin(), screen.planes.end());
    return file;
}

// Pattern() compares against the same names in its own list, so a new pattern has to be added in
// both places.
std::vector<std::string> PatternNames()
{
    std::vector<std::string> names{"sample", "levels", "checker", "random", "random-mono"};
    for (std::size_t n = 1; n <= Lesson().size(); ++n)
        names.push_back("lesson-" + std::to_string(n));
    return names;
}

Screen Pattern(const std::string &name, unsigned seed)
{
    if (name == "sample")
        return samplePattern();
    if (name == "levels")
        return levelsPattern();
    if (name == "checker")
        return checkerPattern();
    if (name == "random")
        return randomPattern(2, seed);
    if (name == "random-mono")
        return randomPattern(1, seed);
    // Lessons are fetched only once the fixed names have failed to match. Numbers count from 1 and
    // the whole name must agree, so "lesson-0" and "lesson-01" both end in the throw.
    const std::vector<Screen> lesson = Lesson();
    for (std::size_t n = 1; n <= lesson.size(); ++n) {
        if (name == "lesson-" + std::to_string(n))
            return lesson[n - 1];
    }
    throw std::runtime_error("no pattern called \"" + name + "\"");
}

std::vector<std::uint8_t> BandRecords(const Screen &screen, const RecordOptions &options)
{
    const int own = screen.planeCount * RecordsPerPlane;
    const int count = options.records < 0 ? own : options.records;
    // Rounded up to whole records: 1 to 135 more bytes take one record, 136 take two. The resize
    // at the end cuts off the surplus.
    const int more = (options.moreBytes + static_cast<int>(RecordBytes) - 1) / static_cast<int>(RecordBytes);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(count + more) * RecordBytes);
    for (int b = 0; b < count + more; ++b) {
        // Past the screen's own records the count wraps round. On a four-level screen record 16 is
        // record 0 again, and record 11 is plane 1 from row 24.
        const int record = b % own;
        const int plane = record / RecordsPerPlane;
        const int top = RecordRows * (record % RecordsPerPlane);
        // The callers pass values made from b, not from the wrapped record, so a repeated record
        // need not carry the same marker bytes as the first.
        const auto marker = [&](int value) {
            return static_cast<std::uint8_t>(options.fill >= 0 ? options.fill : value & 0xFF);
        };
        bytes.push_back(marker(0xA5 ^ b));
        bytes.push_back(marker(0x3C + 7 * b));
        // Turns eight rows into one byte per column, top row in bit 0. With two marker bytes on
        // either side, the 131 columns fill RecordBytes.
        for (int x = 0; x < Width; ++x) {
            std::uint8_t column = 0;
            for (int j = 0; j < RecordRows; ++j) {
                if (screen.bit(plane, x, top + j))
                    column = static_cast<std::uint8_t>(column | (1U << j));
            }
            bytes.push_back(column);
        }
        bytes.push_back(marker(0xFF - b));
        bytes.push_back(marker(0x81 + 3 * b));
    }
    // This only ever shortens: 16 records and 10 more bytes are built as 17 * 135 = 2295 bytes and
    // cut to 2170.
    bytes.resize(static_cast<std::size_t>(count) * RecordBytes + static_cast<std::size_t>(options.moreBytes));
    return bytes;
}

std::vector<std::uint8_t> Damaged(const std::vector<std::uint8_t> &bytes, const Damage &damage)
{
    // The value of the spurious byte does not matter; this one is easy to spot.
    constexpr std::uint8_t Spurious = 0x55;
    // The sign is tested before the cast, because -1 as a std::size_t would be a huge index.
    const auto at = [](long index, std::size_t i) { return index >= 0 && i == static_cast<std::size_t>(index); };
    std::vector<std::uint8_t> damaged;
    // Runs one step past the last byte so that extraByte can equal the size and append; the test
    // on i below keeps that step from reading. Indices count from the undamaged start: with
    // startAt 2 and dropByte 3, five bytes leave bytes 2 and 4. A startAt beyond the size gives an
    // empty result.
    for (std::size_t i = damage.startAt; i <= bytes.size(); ++i) {
        if (at(damage.extraByte, i))
            damaged.push_back(Spurious);
        if (i < bytes.size() && !at(damage.dropByte, i))
            damaged.push_back(bytes[i]);
    }
    return damaged;
}

// Undoes BandRecords(). The marker bytes are skipped unchecked and anything after the needed
// records is ignored.
Screen ScreenFromRecords(const std::vector<std::uint8_t> &bytes, int planeCount)
{
    const std::size_t records = static_cast<std::size_t>(planeCount) * RecordsPerPlane;
    if (bytes.size() < records * RecordBytes)
        throw std::runtime_error("a screen of " + std::to_string(planeCount) + " plane(s) takes "
                                 + std::to_string(records * RecordBytes) + " bytes, not "
                                 + std::to_string(bytes.size()));
    Screen screen = Screen::blank(planeCount);
    for (std::size_t b = 0; b < records; ++b) {
        const int plane = static_cast<int>(b) / RecordsPerPlane;
        const int top = RecordRows * (static_cast<int>(b) % RecordsPerPlane);
        for (int x = 0; x < Width; ++x) {
            // The 2 steps over the leading marker bytes; the stride of RecordBytes passes the
            // trailing two.
            const std::uint8_t column = bytes[b * RecordBytes + 2 + static_cast<std::size_t>(x)];
            for (int j = 0; j < RecordRows; ++j)
                screen.setBit(plane, x, top + j, ((column >> j) & 1U) != 0);
        }
    }
    return screen;
}

std::vector<std::uint8_t> Picture(const Screen &screen, int width, int height)
{
    // Steps of 1/65536 screen pixel from the first centre on, as Qt's raster
    // engine scales an image: a screenshot of Corvane matches to the pixel,
    // even where a centre falls within rounding of a screen pixel's edge.
    const auto step = [](int from, int to) { return static_cast<std::int64_t>(65536.0 * from / to); };
    // Half a step, the centre of the first output pixel. At width 262 the start is 16384 and the
    // step 32768, so output columns 0 and 1 show screen column 0 and column 2 shows column 1. Both
    // sizes must be positive, as these lambdas divide by them.
    const auto first = [](int from, int to) { return static_cast<std::int64_t>(0.5 * from / to * 65536.0); };
    const std::int64_t stepX = step(Width, width), stepY = step(Height, height);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::int64_t fy = first(Height, height);
    for (int y = 0; y < height; ++y, fy += stepY) {
        // The shift drops the fraction, and the clamp keeps the row valid for level(), which does
        // not check it.
        const int sy = std::min(Height - 1, static_cast<int>(fy >> 16));
        std::int64_t fx = first(Width, width);
        for (int x = 0; x < width; ++x, fx += stepX) {
            const int sx = std::min(Width - 1, static_cast<int>(fx >> 16));
            const Colour colour = Palette[static_cast<std::size_t>(screen.level(sx, sy))];
            rgb.push_back(colour.red);
            rgb.push_back(colour.green);
            rgb.push_back(colour.blue);
        }
    }
    return rgb;
}

std::vector<std::uint8_t> PictureFile(const Screen &screen, int width, int height)
{
    // P6 wants width before height, then the largest sample value, then a single whitespace byte;
    // the pixel data starts right after that last newline.
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<std::uint8_t> file(header.begin(), header.end());
    const std::vector<std::uint8_t> rgb = Picture(screen, width, height);
    file.insert(file.end(), rgb.begin(), rgb.end());
    return file;
}

} // namespace sim
