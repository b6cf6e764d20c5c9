// SPDX-License-Identifier: MIT
#pragma once

#include "screen.h"

#include <vector>

namespace sim {

// A short lesson as a person at the device would send it, a screen each time
// the send key is pressed: the main menu, a function typed in, its graph
// drawn, traced and tabled. Four-level screens, each unlike the one before.
std::vector<Screen> Lesson();

} // namespace sim
