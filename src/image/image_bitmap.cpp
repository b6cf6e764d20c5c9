// SPDX-License-Identifier: MIT
#include "image_bitmap.h"

#include <algorithm>

ImageBitmap::ImageBitmap()
{
    for (std::size_t i = 0; i < ByteCount; i += 3) {
        m_pixels[i] = StartColour.red;
        m_pixels[i + 1] = StartColour.green;
        m_pixels[i + 2] = StartColour.blue;
    }
}

void ImageBitmap::notifyChanged() const
{
    if (m_changed)
        m_changed();
}

namespace {

// The colours of four neighbouring pixels, for every pair of plane-0 and plane-1 nibbles:
// entry (p0 << 4 | p1) holds the RGB bytes of columns 0..3 of the nibble, lowest bit first.
using FourPixels = std::array<std::uint8_t, 12>;

constexpr std::array<FourPixels, 256> NibbleColours = [] {
    std::array<FourPixels, 256> table{};
    for (std::size_t entry = 0; entry < 256; ++entry) {
        for (std::size_t bit = 0; bit < 4; ++bit) {
            const std::size_t level = 2 * ((entry >> (4 + bit)) & 1U) + ((entry >> bit) & 1U);
            const Rgb colour = GrayPalette[level];
            table[entry][3 * bit] = colour.red;
            table[entry][3 * bit + 1] = colour.green;
            table[entry][3 * bit + 2] = colour.blue;
        }
    }
    return table;
}();

} // namespace

void RenderPlanes(ScreenPlanes planes, ImageBitmap &picture)
{
    // Same result as setting each pixel to GrayPalette[PixelLevel(...)], four pixels at a time.
    std::array<std::uint8_t, 3 * ScreenWidth + 24> line{};
    for (int row = 0; row < ScreenHeight; ++row) {
        const std::size_t start = static_cast<std::size_t>(row) * PlaneRowBytes;
        for (std::size_t b = 0; b < PlaneRowBytes; ++b) {
            const unsigned p0 = planes[start + b];
            const unsigned p1 = planes[PlaneBytes + start + b];
            const FourPixels &low = NibbleColours[((p0 & 0x0FU) << 4) | (p1 & 0x0FU)];
            const FourPixels &high = NibbleColours[(p0 & 0xF0U) | (p1 >> 4)];
            std::copy(low.begin(), low.end(), line.begin() + static_cast<std::ptrdiff_t>(24 * b));
            std::copy(high.begin(), high.end(), line.begin() + static_cast<std::ptrdiff_t>(24 * b + 12));
        }
        // The last byte's columns 131..135 land in the spare end of the line and are never set.
        picture.setPixels(0, row, line.data(), ScreenWidth);
    }
    // One notification for the whole screen: the view repaints once, after the command returns.
    picture.notifyChanged();
}
