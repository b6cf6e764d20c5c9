// SPDX-License-Identifier: MIT
#pragma once

#include "screen.h"

#include <string>

namespace sim {

// Writes text in the device's 5 x 7 letters, 6 pixels a letter, each pixel
// scale x scale, at level; letters it has no glyph for stay blank. A level
// of -1 leaves the letters' background as it is; background, where given,
// fills the whole 6 x 8 cell of each letter first (a highlighted menu entry).
void DrawText(Screen &screen, const std::string &text, int left, int top, int scale, int level, int background = -1);

} // namespace sim
