// SPDX-License-Identifier: MIT
#include "gif_recording.h"

#include "picture_file.h"

#include <utility>

// Keeps one growing GIF in memory and writes all of it again under a fixed name after each
// picture.
GifRecording::GifRecording(std::string fileName, std::span<const Rgb> colours, int scale, Files &files)
    : m_fileName(std::move(fileName))
    , m_animation(colours, scale)
    , m_files(files)
{
}

void GifRecording::add(const ScreenPlanes &screen, double seconds)
{
    m_animation.addScreen(screen, seconds);
    ThrowUnlessWritten(m_files.writeWhole(m_fileName, m_animation.bytes()), m_fileName);
}
