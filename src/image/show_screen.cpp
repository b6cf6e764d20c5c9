// SPDX-License-Identifier: MIT
#include "show_screen.h"

#include "image_bitmap.h"

// Wraps RenderPlanes in a function that holds `picture` by reference, so the picture must outlive
// it.
ShowScreen DrawInto(ImageBitmap &picture)
{
    return [&picture](const ScreenPlanes &planes) { RenderPlanes(planes, picture); };
}
