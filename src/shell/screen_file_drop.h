// SPDX-License-Identifier: MIT
#pragma once

#include "screen_file_conversion.h"

#include <QString>

#include <optional>

class QMimeData;
class QPoint;
class QWidget;

// The one local file a drop carries, or "" when it carries several, none, or
// anything else.
QString DroppedScreenFile(const QMimeData &data);

// The small menu a dropped file gets at the drop point: the two conversion
// commands. Nothing when it is left with Escape or a click elsewhere.
std::optional<ScreenKind> ChooseDropCommand(QWidget *parent, const QPoint &where);
