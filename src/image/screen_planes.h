// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The device's display: 131 x 64 pixels, four gray levels, kept as two bit planes.
inline constexpr int ScreenWidth = 131;
inline constexpr int ScreenHeight = 64;
inline constexpr std::size_t PlaneRowBytes = (ScreenWidth + 7) / 8;     // 17
inline constexpr std::size_t PlaneBytes = PlaneRowBytes * ScreenHeight; // 1088
inline constexpr std::size_t ScreenPlanesBytes = 2 * PlaneBytes;        // 2176
inline constexpr int ScreenPixels = ScreenWidth * ScreenHeight;         // 8384

// Plane 0 (weight 2) in bytes 0..1087, plane 1 (weight 1) in bytes 1088..2175.
// Each plane is 64 rows of 17 bytes, top row first; column c of a row is bit
// (c mod 8) of byte (c div 8). Bits 3..7 of byte 16 lie beyond column 130 and mean nothing.
using ScreenPlanes = std::array<std::uint8_t, ScreenPlanesBytes>;

// What a screen holds, as it is captured or read from its file.
enum class ScreenKind {
    FourLevel, // "IO&Gray", GrayScreenFile: 16 records, plane 0 then plane 1
    TwoLevel,  // "IO&WandB", MonoScreenFile: 8 records into plane 0, copied to plane 1
};

struct Rgb
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb &, const Rgb &) = default;
};

// Levels are not evenly spaced: plane 0 alone (level 2) is darker than plane 1 alone (level 1).
inline constexpr std::array<Rgb, 4> GrayPalette{{
    {255, 255, 255},
    {120, 120, 120},
    {80, 80, 80},
    {0, 0, 0},
}};

// 2 x (bit in plane 0) + (bit in plane 1), for row 0..63 and column 0..130.
int PixelLevel(const ScreenPlanes &planes, int row, int column);

// The level of every pixel, rows top-down: PixelLevel of each, eight at a time.
using ScreenLevels = std::array<std::uint8_t, ScreenPixels>;
ScreenLevels LevelsOf(const ScreenPlanes &planes);

// Whether every pixel is white or black (level 0 or 3): both planes alike,
// the bits beyond column 130 aside.
bool TwoLevelScreen(const ScreenPlanes &planes);
