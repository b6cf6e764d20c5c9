// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The simulated device's side of things: its display, its screen files and the
// band records it sends. Written apart from Corvane's own code, so that the
// tests that use it check Corvane against an independent reading of the formats.
namespace sim {

inline constexpr int Width = 131;
inline constexpr int Height = 64;
inline constexpr std::size_t RowBytes = 17;
inline constexpr std::size_t PlaneBytes = RowBytes * Height; // 1088
inline constexpr std::size_t FileHeaderBytes = 18;
inline constexpr std::size_t GrayFileBytes = FileHeaderBytes + 2 * PlaneBytes; // 2194
inline constexpr std::size_t MonoFileBytes = FileHeaderBytes + PlaneBytes;     // 1106
inline constexpr std::size_t RecordBytes = 135;
inline constexpr int RecordRows = 8;
inline constexpr int RecordsPerPlane = Height / RecordRows; // 8

// One screen of one (two-level) or two (four-level) bit planes. Plane 0 weighs
// 2, plane 1 weighs 1; in each plane column c of a row is bit c%8 of byte c/8.
struct Screen
{
    int planeCount = 2;
    std::vector<std::uint8_t> planes = std::vector<std::uint8_t>(2 * PlaneBytes);

    static Screen blank(int planeCount);
    bool bit(int plane, int x, int y) const;
    void setBit(int plane, int x, int y, bool on);
    // 0 (white) to 3 (black); a two-level screen has 0 and 3 only.
    int level(int x, int y) const;
    void setLevel(int x, int y, int value);
};

// A screen file: 18 header bytes the device writes and nobody reads, then the
// planes. 2194 bytes is four-level, 1106 two-level; any other size throws.
Screen ScreenFromFile(const std::vector<std::uint8_t> &file);
std::vector<std::uint8_t> ScreenFile(const Screen &screen);

// Generated screens: "sample" (four-level, a picture for trying Corvane out),
// "levels" (four-level stripes of each gray), "checker" (two-level),
// "random" and "random-mono" (every bit drawn from seed), and "lesson-1" to
// "lesson-7", the screens of Lesson() in turn. Unknown names throw.
Screen Pattern(const std::string &name, unsigned seed = 1);
std::vector<std::string> PatternNames();

struct RecordOptions
{
    // How many records; -1: the screen's own count (8 a plane). More repeat
    // the screen from its first record.
    int records = -1;
    // The four unexamined bytes of every record; -1: values that differ from
    // record to record.
    int fill = -1;
    // Bytes more after the records, as the records would go on: a device that
    // sends more than a capture takes.
    int moreBytes = 0;
};

// The screen as the device sends it: record b carries rows 8(b%8) to 8(b%8)+7
// of plane b/8; byte 2+x is column x, its bit j row j of the band.
std::vector<std::uint8_t> BandRecords(const Screen &screen, const RecordOptions &options = {});

// How a screen goes wrong on its way, as a line can make it.
struct Damage
{
    // The bytes before this one are left out: a port opened in the middle of a screen.
    std::size_t startAt = 0;
    // This byte (of the whole screen, before startAt is applied) is left out,
    // a byte lost on the line; -1: none.
    long dropByte = -1;
    // A byte more goes in before this byte (of the whole screen, before
    // startAt is applied; its size: at the end), as a line that picks up a
    // spurious byte; -1: none.
    long extraByte = -1;

    bool any() const { return startAt > 0 || dropByte >= 0 || extraByte >= 0; }
};
std::vector<std::uint8_t> Damaged(const std::vector<std::uint8_t> &bytes, const Damage &damage);

// The screen of planeCount planes that the first 8 * planeCount records of
// bytes make, read as a capture reads them: nothing marks a record, so a
// byte gained or lost moves every later one. Throws when bytes are too few.
Screen ScreenFromRecords(const std::vector<std::uint8_t> &bytes, int planeCount);

// The screen's picture stretched to width x height as RGB bytes, rows top-down,
// each output pixel taking the screen pixel under its centre, nearest
// neighbour, as Corvane's window shows it.
std::vector<std::uint8_t> Picture(const Screen &screen, int width, int height);
// The same as a binary PPM (P6) file.
std::vector<std::uint8_t> PictureFile(const Screen &screen, int width, int height);

} // namespace sim
