#pragma once

#include "screen_planes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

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

    Rgb pixel(int x, int y) const;
    void setPixel(int x, int y, Rgb colour);

    // Top-down rows of Width x RGB bytes, no padding.
    const std::uint8_t *rgbData() const { return m_pixels.data(); }

    // Called by notifyChanged(), so that a view can schedule its repaint.
    void setChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }
    void notifyChanged() const;

private:
    static std::size_t offset(int x, int y);

    std::array<std::uint8_t, ByteCount> m_pixels{};
    std::function<void()> m_changed;
};
