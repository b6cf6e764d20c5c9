// SPDX-License-Identifier: MIT
#pragma once

#include "screen.h"

#include <string>

namespace sim {

// Writes text in the device's 5 x 7 letters, 6 pixels a letter, each pixel
// scale x scale, at level; letters it has no glyph for stay blank, and the
// pixels around the letters are left as they are.
void DrawText(Screen &screen, const std::string &text, int left, int top, int scale, int level);

} // namespace sim
