// SPDX-License-Identifier: MIT
#pragma once

#include "screen_planes.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QtEventLoop;
class QWidget;

// Writes screens as one animated GIF file: each screen a frame of its picture
// at `scale`, shown for `seconds`. Fails as SavePicture does, leaving any file
// of that name as it was. SaveScreenAnimation, unless a test puts another.
using WriteAnimation = std::function<void(const std::vector<ScreenPlanes> &screens, int scale, double seconds,
                                          const std::string &fileName)>;

// Qt's own save dialog, captioned `title`, for a ".gif" name, starting in
// `folder` with `suggested` in its name field; it asks before it replaces a
// file, a name without an extension gets ".gif", and another extension is
// refused while the dialog stays open. Nothing on Cancel or when the program
// is ending. The name comes as the file system spells it.
std::optional<std::string> ChooseAnimationFile(QWidget *window, QtEventLoop &events, const QString &title,
                                               const QString &folder, const QString &suggested);
