// SPDX-License-Identifier: MIT
#pragma once

#include "screen_planes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

// A picture leaves the program enlarged 1 to 16 times by whole pixels.
inline constexpr int MinPictureScale = 1;
inline constexpr int MaxPictureScale = 16;

// The program's one picture: 131 x 64 pixels of 24-bit colour, rows top-down,
// each pixel red, green, blue. Its size never changes.
class ImageBitmap
{
public:
    static constexpr Rgb StartColour{248, 252, 248};
    static constexpr int Width = ScreenWidth;
    static constexpr int Height = ScreenHeight;
    static constexpr std::size_t BytesPerLine = 3 * static_cast<std::size_t>(Width);
    static constexpr std::size_t ByteCount = BytesPerLine * Height;

    ImageBitmap();

    // x and y must be inside the picture; setPixel leaves any other pixel alone.
    Rgb pixel(int x, int y) const
    {
        const std::size_t i = offset(x, y);
        return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2]};
    }

    void setPixel(int x, int y, Rgb colour)
    {
        if (x < 0 || x >= Width || y < 0 || y >= Height)
            return;
        const std::size_t i = offset(x, y);
        m_pixels[i] = colour.red;
        m_pixels[i + 1] = colour.green;
        m_pixels[i + 2] = colour.blue;
    }

    // Sets `count` pixels of row y from x on, from packed red, green, blue bytes.
    void setPixels(int x, int y, const std::uint8_t *rgb, int count)
    {
        if (y < 0 || y >= Height || x < 0 || count <= 0 || x + count > Width)
            return;
        std::copy_n(rgb, 3 * static_cast<std::size_t>(count), m_pixels.data() + offset(x, y));
    }

    // Top-down rows of Width x RGB bytes, no padding.
    const std::uint8_t *rgbData() const { return m_pixels.data(); }

    // Called by notifyChanged(), so that a view can schedule its repaint.
    void setChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }
    void notifyChanged() const;

private:
    static std::size_t offset(int x, int y)
    {
        return static_cast<std::size_t>(y) * BytesPerLine + 3 * static_cast<std::size_t>(x);
    }

    std::array<std::uint8_t, ByteCount> m_pixels{};
    std::function<void()> m_changed;
};

// Paints all 8384 pixels of the bitmap from its own copy of the planes.
void RenderPlanes(ScreenPlanes planes, ImageBitmap &picture);
