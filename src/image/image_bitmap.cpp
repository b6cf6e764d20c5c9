// SPDX-License-Identifier: MIT
#include "image_bitmap.h"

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
