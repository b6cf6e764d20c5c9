// SPDX-License-Identifier: MIT
#pragma once

#include "screen_planes.h"

#include <functional>

class ImageBitmap;

// Where a whole screen goes once a capture or a conversion has it: drawn into
// a picture, and whatever else the one who shows it does with it.
using ShowScreen = std::function<void(const ScreenPlanes &planes)>;

// Draws the screen into the picture, and nothing more.
ShowScreen DrawInto(ImageBitmap &picture);
