// SPDX-License-Identifier: MIT
#pragma once

#include "batch_conversion.h"

#include <span>
#include <string>
#include <vector>

// What corvane-convert was asked to do.
struct ConvertOptions
{
    enum class Action { Convert, Help, Version };

    Action action = Action::Convert;
    BatchSettings settings;
    unsigned jobs = 0;     // 0: one per core
    std::string animation; // --animate: one GIF of all the files instead of a picture each
    double frameSeconds = 1;
    std::vector<std::string> files;
};

// Throws UsageError.
ConvertOptions ParseConvertOptions(std::span<const std::string> arguments);

std::string ConvertHelp();
