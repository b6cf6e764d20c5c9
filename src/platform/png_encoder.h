// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// PNG files, which the toolkit encodes for us. Safe to use from several threads
// at once.
class PngEncoder
{
public:
    virtual ~PngEncoder() = default;

    // The whole PNG file, lossless, for a picture of width x height pixels given
    // as rows top-down of red, green, blue bytes, no padding.
    virtual std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgb, int width, int height) = 0;
};
