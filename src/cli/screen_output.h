// SPDX-License-Identifier: MIT
#pragma once

#include "capture_options.h"
#include "files.h"
#include "gif_recording.h"
#include "screen_planes.h"

#include <memory>
#include <string>

// Where the screens of a corvane-capture run go: the one file named, or, with
// --count, a numbered file each, or one animation of them all.
class ScreenOutput
{
public:
    ScreenOutput(const CaptureOptions &options, Files &files);

    // The file the next screen goes to.
    std::string nextName() const;

    // Writes the screen's picture as the next screen's; throws CommandError.
    // The animation is whole after every frame, so that it is a valid file
    // whenever the run ends.
    void keep(const ScreenPlanes &screen);

    // "nothing written", "kept in shot-0001.png to shot-0003.png".
    std::string keptText() const;

private:
    const CaptureOptions &m_options;
    Files &m_files;
    std::unique_ptr<GifRecording> m_animation;
    int m_kept = 0;
};
