// SPDX-License-Identifier: MIT
#pragma once

#include "picture_colours.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A PNG file of the indexed picture enlarged `scale` times: colour type 3
// (palette) at IndexBits(colours) bits per pixel, a PLTE of exactly the
// picture's colours, no other chunk. std::invalid_argument for a scale
// beyond 1 to 16 or for no colour or more than 256.
std::vector<std::uint8_t> EncodePng(const IndexedPicture &picture, int scale);

// The same file for the screen's picture, made from its levels: white and
// black at 1 bit where every pixel is one of them, else the four grays at 2
// bits, each at the index of its level (the table ScreenColours finds).
std::vector<std::uint8_t> EncodePng(const ScreenPlanes &screen, int scale);

// A PNG file of 8-bit RGB, for a picture of width x height pixels given as
// rows top-down of red, green, blue bytes, no larger than a picture at scale 16.
std::vector<std::uint8_t> EncodePngRgb(const std::uint8_t *rgb, int width, int height);

// How the rows of an enlarged picture are filtered before deflate: each row
// of the screen comes `scale` times in a row.
enum class PngRowFilter {
    None,        // every row as it is
    UpOnRepeats, // the copies after a row's first as "Up", all zeros
};

// How the scan lines are deflated.
enum class PngStrategy {
    LibdeflateLazy,   // the whole picture in one call, matches chosen lazily (its level 6)
    LibdeflateGreedy, // the same, the first match found taken (its level 1)
    Default,          // by zlib, matches of any length, chosen lazily
    RunLength,        // by zlib, matches one byte back only
};

// How a picture's rows are coded. For zlib's lazy matches, its tuning
// (deflateTune): a match of `good` bytes shortens the search, one of `lazy`
// is taken without looking one byte further, one of `nice` ends the search,
// and at most `chain` earlier places are tried.
struct PngCoding
{
    PngRowFilter filter = PngRowFilter::None;
    PngStrategy strategy = PngStrategy::Default;
    int good = 0;
    int lazy = 0;
    int nice = 0;
    int chain = 0;

    friend bool operator==(const PngCoding &, const PngCoding &) = default;
};

// What tells the pictures apart for coding, rows read one after the other:
// how many pixels differ from the one before them, and how many are not of
// index 0 (white, on the device's screens).
struct PictureMeasure
{
    int changes = 0;
    int inked = 0;

    friend bool operator==(const PictureMeasure &, const PictureMeasure &) = default;
};

PictureMeasure MeasurePicture(const std::array<std::uint8_t, ScreenPixels> &indices);

// Where a picture of so many changes counts as scattered dots.
inline constexpr int DotChanges = 2000;

// How to code a picture so measured, enlarged `scale` times, whose rows take
// `rowBytes` bytes, as measured beside optipng on the device's screens. At 1x
// libdeflate, whose one call costs a third of zlib's set-up and coding of a
// picture so small: its lazy matches for filled areas (twice as many inked
// pixels as changes), else its greedy ones, at half the time. Scattered dots
// at 2x to 4x: runs, the repeated rows as "Up". Else zlib's lazy matches with
// a search long enough to reach the row above through a row of white, and the
// repeats as "Up" where a row is longer than two of deflate's longest matches.
PngCoding PngCodingFor(const PictureMeasure &measure, int scale, std::size_t rowBytes);
