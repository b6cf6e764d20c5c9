// SPDX-License-Identifier: MIT
#include "screen_planes.h"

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
