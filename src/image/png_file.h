// SPDX-License-Identifier: MIT
#pragma once

#include "picture_colours.h"

#include <cstdint>
#include <vector>

// A PNG file of the indexed picture enlarged `scale` times: colour type 3
// (palette) at IndexBits(colours) bits per pixel, a PLTE of exactly the
// picture's colours, no other chunk. std::invalid_argument for a scale
// beyond 1 to 16 or for no colour or more than 256.
std::vector<std::uint8_t> EncodePng(const IndexedPicture &picture, int scale);

// A PNG file of 8-bit RGB, for a picture of width x height pixels given as
// rows top-down of red, green, blue bytes, no larger than a picture at scale 16.
std::vector<std::uint8_t> EncodePngRgb(const std::uint8_t *rgb, int width, int height);
