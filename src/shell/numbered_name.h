// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The series' file names, "screen-0001.png" on: four digits at least, so that
// they sort in capture order, and one more than the highest number already
// there (in any letter case), so that no file is ever replaced.
QString NextNumberedName(const QStringList &existingNames);
