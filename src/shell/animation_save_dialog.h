// SPDX-License-Identifier: MIT
#pragma once

#include "screen_animation.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EventLoop;
class QProgressDialog;
class QtEventLoop;
class QWidget;

// Writes frames as one animated GIF file: each a frame of its screen's picture
// at `scale`, shown for its own time; false when the user stopped it. Fails as
// SavePicture does, leaving any file of that name as it was.
// SaveScreenAnimation, unless a test puts another.
using WriteAnimation =
    std::function<bool(const std::vector<AnimationFrame> &frames, int scale, const std::string &fileName)>;

// Qt's own save dialog, captioned `title`, for a ".gif" name, starting in
// `folder` with `suggested` in its name field; it asks before it replaces a
// file, a name without an extension gets ".gif", and another extension is
// refused while the dialog stays open. Nothing on Cancel or when the program
// is ending. The name comes as the file system spells it.
std::optional<std::string> ChooseAnimationFile(QWidget *window, QtEventLoop &events, const QString &title,
                                               const QString &folder, const QString &suggested);

// The progress of a save of screens as an animation, as a SaveProgress. A long
// save (at least LongSave screen pixels to code, as 100 screens at 8×) shows
// at once a modal box over `window` with a bar and Cancel, and handles the
// waiting events after each screen, so that the windows repaint and Cancel is
// taken; a shorter one, over before a bar could be read, shows nothing.
// Cancel, or the program ending, stops the save.
class AnimationSaveProgress
{
public:
    static constexpr std::size_t LongSave = std::size_t{100} * 8 * 8 * ScreenPixels;

    AnimationSaveProgress(QWidget *window, EventLoop &events, std::size_t screens, int scale);
    ~AnimationSaveProgress();
    AnimationSaveProgress(const AnimationSaveProgress &) = delete;
    AnimationSaveProgress &operator=(const AnimationSaveProgress &) = delete;

    // True: the save goes on.
    bool operator()(std::size_t done, std::size_t total);

private:
    EventLoop &m_events;
    std::unique_ptr<QProgressDialog> m_box; // none for a short save
};
