// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The program's title, from the running executable's file name: directory
// removed, cut at the first ".", every letter after the first lowered.
QString ApplicationTitle(const QString &executablePath);
