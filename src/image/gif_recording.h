// SPDX-License-Identifier: MIT
#pragma once

#include "files.h"
#include "gif_animation.h"

#include <span>
#include <string>

// An animated GIF of the screens as they come, written whole after every
// frame, beside its name and renamed over it: whenever the recording ends, a
// crash or a pulled cable included, the file holds every frame added before
// and is valid. Nothing is written before the first frame.
class GifRecording
{
public:
    GifRecording(std::string fileName, std::span<const Rgb> colours, int scale, Files &files);

    // Adds the screen's picture, shown for `seconds`, and writes the file;
    // throws CommandError as SavePicture does.
    void add(const ScreenPlanes &screen, double seconds);

    const std::string &fileName() const { return m_fileName; }

private:
    std::string m_fileName;
    GifAnimation m_animation;
    Files &m_files;
};
