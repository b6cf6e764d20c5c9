#include "image_bitmap.h"

ImageBitmap::ImageBitmap()
{
    for (std::size_t i = 0; i < ByteCount; i += 3) {
        m_pixels[i] = StartColour.red;
        m_pixels[i + 1] = StartColour.green;
        m_pixels[i + 2] = StartColour.blue;
    }
}

std::size_t ImageBitmap::offset(int x, int y)
{
    return static_cast<std::size_t>(y) * BytesPerLine + 3 * static_cast<std::size_t>(x);
}

Rgb ImageBitmap::pixel(int x, int y) const
{
    const std::size_t i = offset(x, y);
    return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2]};
}

void ImageBitmap::setPixel(int x, int y, Rgb colour)
{
    if (x < 0 || x >= Width || y < 0 || y >= Height)
        return;
    const std::size_t i = offset(x, y);
    m_pixels[i] = colour.red;
    m_pixels[i + 1] = colour.green;
    m_pixels[i + 2] = colour.blue;
}

void ImageBitmap::notifyChanged() const
{
    if (m_changed)
        m_changed();
}
