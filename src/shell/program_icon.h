// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

// The program's icon: the same drawing rendered at every size of the icon
// theme. Asked for a size it has no rendering of, as Qt asks on a scaled
// screen (33 x 33 for 22 x 22 at 150 %), it gives the nearest larger
// rendering as drawn, never one resampled, so that a task bar shows it sharp.
QIcon ProgramIcon();
