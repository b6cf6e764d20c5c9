// SPDX-License-Identifier: MIT
#pragma once

#include "command_error.h"
#include "picture_file.h"
#include "screen_file_conversion.h"

#include <optional>
#include <string>
#include <vector>

class Files;

// How a batch of screen files is converted.
struct BatchSettings
{
    ScreenKind kind = ScreenKind::FourLevel;
    PictureFormat format = PictureFormat::Bmp;
    int scale = 1;
    std::string outputDir; // empty: each picture beside its source
};

// BitmapFileName(source), with ".PNG" in place of ".BMP" for PNG (and so on), and in the
// output folder when there is one.
std::string PictureFileName(const std::string &source, const BatchSettings &settings);

// What becomes of each source before anything is read: its picture's name, or
// why it is refused. A file that is read is never written, and a refused source
// is not read and claims no name. So a source is refused when its picture would
// be the source itself, or the file of another source, or when an earlier
// source's picture has the same name: the same name in the same folder (by the
// folder's identity, however it is spelt or linked), or the same existing file.
struct BatchPlan
{
    std::vector<std::string> outputs;
    std::vector<std::optional<CommandError>> refusals;
};
// Each name is looked up once, on up to `jobs` threads; `files` must be safe to
// use from several threads when jobs isn't 1.
BatchPlan PlanBatch(const std::vector<std::string> &sources, const BatchSettings &settings, Files &files,
                    unsigned jobs = 1);
