#include "screen_planes.h"

#include "image_bitmap.h"

int PixelLevel(const ScreenPlanes &planes, int row, int column)
{
    const auto mask = static_cast<std::uint8_t>(1U << (column % 8));
    const auto index = static_cast<std::size_t>(row) * PlaneRowBytes + static_cast<std::size_t>(column / 8);
    int level = 0;
    if ((planes[index] & mask) != 0)
        level += 2;
    if ((planes[PlaneBytes + index] & mask) != 0)
        level += 1;
    return level;
}

void RenderPlanes(ScreenPlanes planes, ImageBitmap &bitmap)
{
    for (int row = 0; row < ScreenHeight; ++row) {
        for (int column = 0; column < ScreenWidth; ++column)
            bitmap.setPixel(column, row, GrayPalette[static_cast<std::size_t>(PixelLevel(planes, row, column))]);
    }
    // One notification for the whole screen: the view repaints once, after the command returns.
    bitmap.notifyChanged();
}
