// SPDX-License-Identifier: MIT
#include "screen_output.h"

#include "picture_colours.h"
#include "picture_file.h"
#include "shell_quoted.h"

#include <span>

// Writes the screens of a run to one file, numbered files or an animation. The constructor settles
// once whether there is an animation, and the other methods go by whether that object exists. The
// count of screens kept gives both the next file's number and the closing text. Options and files
// are held by reference, so both must outlive this object.
ScreenOutput::ScreenOutput(const CaptureOptions &options, Files &files)
    : m_options(options)
    , m_files(files)
{
    if (Animates(options))
        m_animation = std::make_unique<GifRecording>(
            options.output,
            options.kind == ScreenKind::TwoLevel ? std::span<const Rgb>(TwoLevelColours) : FourGrayColours,
            options.scale, files);
}

std::string ScreenOutput::nextName() const
{
    // Numbers start at 1: with two screens kept, the next is 0003.
    return m_options.count && !m_animation ? NumberedOutput(m_options.output, m_kept + 1) : m_options.output;
}

void ScreenOutput::keep(const ScreenPlanes &screen)
{
    if (m_options.output.empty())
        return;
    if (m_animation) {
        m_animation->add(screen, m_options.frameSeconds);
    } else {
        const std::string name = nextName();
        ThrowUnlessWritten(m_files.writeWhole(name, EncodeScreen(screen, m_options.format, m_options.scale)), name);
    }
    // Reached only when the write didn't throw, so a failed screen uses up no number and isn't
    // claimed as kept.
    ++m_kept;
}

std::string ScreenOutput::keptText() const
{
    if (m_kept == 0 || m_options.output.empty())
        return "nothing written";
    if (!m_options.count || m_animation)
        return "kept in " + ShellQuoted(m_options.output);
    const std::string first = ShellQuoted(NumberedOutput(m_options.output, 1));
    if (m_kept == 1)
        return "kept in " + first;
    return "kept in " + first + " to " + ShellQuoted(NumberedOutput(m_options.output, m_kept));
}
