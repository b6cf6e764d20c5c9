// SPDX-License-Identifier: MIT
#include "show_screen.h"

ShowScreen DrawInto(ImageBitmap &bitmap)
{
    return [&bitmap](const ScreenPlanes &planes) { RenderPlanes(planes, bitmap); };
}
