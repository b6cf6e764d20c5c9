// SPDX-License-Identifier: MIT
#pragma once

#include "files.h"
#include "screen_planes.h"

#include <span>
#include <string>

// Writes the screens, in their order, as one animated GIF: each a frame of its
// picture at `scale`, shown `seconds` (see GifAnimation). The colour table is
// white and black when every picture is, else the four grays. No screen
// writes nothing. The file replaces one of that name only once it is whole;
// errors as SavePicture's.
void SaveScreenAnimation(std::span<const ScreenPlanes> screens, int scale, double seconds, const std::string &fileName,
                         Files &files);
