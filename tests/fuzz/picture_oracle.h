// SPDX-License-Identifier: MIT
#pragma once

#include "screen_planes.h"

// Aborts unless the picture drawn from `planes` and encoded as a BMP file is
// 25398 bytes in the four gray colours, rows padded with zeros, and decodes back
// to the planes' pixels (the bits beyond column 130 aside).
void CheckPicture(const ScreenPlanes &planes);
