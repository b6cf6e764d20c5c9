// SPDX-License-Identifier: MIT
#pragma once

#include "batch_report.h"
#include "command_error.h"
#include "screen_file_conversion.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

class Files;

// How a list of screen files becomes one animated GIF.
struct AnimationSettings
{
    ScreenKind kind = ScreenKind::FourLevel;
    int scale = 1;
    double frameSeconds = 1;
};

struct AnimationResult
{
    std::size_t frames = 0;  // the sources in the file written
    std::size_t failed = 0;  // left out, each reported
    std::size_t skipped = 0; // not read because a stop was asked for
    bool written = false;    // false when no source gave a frame, or the output would replace a source
};

// Makes one animation of the screen files, in their order, each shown for
// the settings' time (two colours for two-level files, else the four grays),
// and writes it to `output` once every source is read: beside its name,
// renamed over it once whole, as a picture is. Each screen is encoded as it
// is read, so that a stop takes effect at the next source. A source that
// can't be read is reported and left out. Nothing is written when no frame
// came: an animation of no screen is no file. Before anything is read, an
// output that is one of the sources (by name or link) refuses that source
// ("Le fichier GIF ... remplacerait le fichier source") and the whole run,
// and an output that can't be made throws CommandError, as does a failed
// write at the end. Once *stop is set no other source is read, and the
// screens read so far are written: what is complete is kept.
AnimationResult AnimateScreenFiles(const std::vector<std::string> &sources, const std::string &output,
                                   const AnimationSettings &settings, Files &files, const BatchReport &report,
                                   const std::atomic<bool> *stop = nullptr);
