// SPDX-License-Identifier: MIT
#pragma once

#include "image_bitmap.h"
#include "screen_file_conversion.h"
#include "screen_planes.h"

#include <cstdint>
#include <vector>

// The picture a screen file stands for, worked out from the file layout alone
// (18-byte header, then plane 0 and, for a gray file, plane 1), independently
// of the readers under test.
inline ImageBitmap RenderedScreenFile(ScreenKind kind, const std::vector<std::uint8_t> &file)
{
    ScreenPlanes planes{};
    for (std::size_t i = 0; i < PlaneBytes; ++i) {
        planes[i] = file[18 + i];
        planes[PlaneBytes + i] = kind == ScreenKind::FourLevel ? file[1106 + i] : file[18 + i];
    }
    ImageBitmap picture;
    RenderPlanes(planes, picture);
    return picture;
}
