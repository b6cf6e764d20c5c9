// SPDX-License-Identifier: MIT
#pragma once

#include "image_bitmap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The colour tables of the device's pictures: a two-level screen is white and
// black; a four-level one the four grays, each at the index of its level.
inline constexpr std::array<Rgb, 2> TwoLevelColours{GrayPalette[0], GrayPalette[3]};
inline constexpr std::span<const Rgb> FourGrayColours{GrayPalette};

// A picture of 131 x 64 pixels as a colour table and, rows top-down, the
// index of each pixel's colour in it.
struct IndexedPicture
{
    std::vector<Rgb> colours;
    std::array<std::uint8_t, ScreenPixels> indices{};
};

// The picture's colours as the smallest table that holds them: TwoLevelColours
// when it has no colour beside white and black, FourGrayColours when it has
// only grays, else its own colours in the order they first come (rows
// top-down, each from the left). None for more than 256 colours.
std::optional<IndexedPicture> PictureColours(const ImageBitmap &picture);

// The screen's picture as PictureColours gives it, found from its levels
// without drawing it: TwoLevelColours when every pixel is white or black, else
// FourGrayColours, whose index is the level.
IndexedPicture ScreenColours(const ScreenPlanes &planes);

// The picture's pixels as indices into `colours`; none when a pixel's colour
// is not there.
std::optional<IndexedPicture> IndexedIn(const ImageBitmap &picture, std::span<const Rgb> colours);

// The fewest bits of 1, 2, 4 or 8 that number `count` colours (at least two).
int IndexBits(std::size_t count);
