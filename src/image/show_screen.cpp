// SPDX-License-Identifier: MIT
#include "show_screen.h"

#include "image_bitmap.h"

// The returned function holds a reference, so the bitmap must outlive it.
ShowScreen DrawInto(ImageBitmap &bitmap)
{
    return [&bitmap](const ScreenPlanes &planes) { RenderPlanes(planes, bitmap); };
}
