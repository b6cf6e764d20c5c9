// SPDX-License-Identifier: MIT
#include "screen_planes.h"

#include <bit>
#include <cstring>

// Turns the two bit planes into gray levels, pixel by pixel in PixelLevel or eight columns at a
// time through a lookup table in LevelsOf. TwoLevelScreen needs no levels and compares the planes'
// bytes directly.
int PixelLevel(const ScreenPlanes &planes, int row, int column)
{
    // Row 1, column 10 is bit 2 (mask 4) of byte 17 + 1 = 18, and of byte 1088 + 18 in the other
    // plane.
    const auto mask = static_cast<std::uint8_t>(1U << (column % 8));
    const auto index = static_cast<std::size_t>(row) * PlaneRowBytes + static_cast<std::size_t>(column / 8);
    int level = 0;
    if ((planes[index] & mask) != 0)
        level += 2;
    if ((planes[PlaneBytes + index] & mask) != 0)
        level += 1;
    return level;
}

namespace {

// Byte i of entry b is bit i of b: eight pixels of a plane byte, one a byte.
constexpr std::array<std::uint64_t, 256> SpreadBits = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::size_t byte = 0; byte < 256; ++byte)
        for (std::size_t bit = 0; bit < 8; ++bit)
            table[byte] |= std::uint64_t{(byte >> bit) & 1U} << (8 * bit);
    return table;
}();

} // namespace

ScreenLevels LevelsOf(const ScreenPlanes &planes)
{
    static_assert(std::endian::native == std::endian::little, "SpreadBits puts column 0 in the lowest byte");
    constexpr std::size_t WholeBytes = ScreenWidth / 8; // 16; the 17th holds columns 128..130
    constexpr std::size_t LastColumns = ScreenWidth % 8;
    ScreenLevels levels;
    for (std::size_t row = 0; row < ScreenHeight; ++row) {
        const std::uint8_t *high = planes.data() + row * PlaneRowBytes;
        const std::uint8_t *low = high + PlaneBytes;
        std::uint8_t *out = levels.data() + row * ScreenWidth;
        for (std::size_t b = 0; b < WholeBytes; ++b) {
            // Each spread byte is 0 or 1, so the shift doubles it without spilling into its
            // neighbour, and the OR adds the low bit: levels 0 to 3.
            const std::uint64_t eight = SpreadBits[high[b]] << 1 | SpreadBits[low[b]];
            std::memcpy(out + 8 * b, &eight, sizeof eight);
        }
        const std::uint64_t last = SpreadBits[high[WholeBytes]] << 1 | SpreadBits[low[WholeBytes]];
        // Only three of the eight bytes are copied: the rest come from the meaningless bits, and
        // would run into the next row or, on the last row, past the end of the array.
        std::memcpy(out + 8 * WholeBytes, &last, LastColumns);
    }
    return levels;
}

bool TwoLevelScreen(const ScreenPlanes &planes)
{
    constexpr std::uint8_t LastColumns = (1U << (ScreenWidth % 8)) - 1; // columns 128..130 of byte 16
    for (std::size_t row = 0; row < ScreenHeight; ++row) {
        const std::uint8_t *high = planes.data() + row * PlaneRowBytes;
        const std::uint8_t *low = high + PlaneBytes;
        // The first 16 bytes must match whole; in the 17th the mask 7 leaves out the unused bits,
        // which may differ.
        if (std::memcmp(high, low, PlaneRowBytes - 1) != 0
            || ((high[PlaneRowBytes - 1] ^ low[PlaneRowBytes - 1]) & LastColumns) != 0)
            return false;
    }
    return true;
}
