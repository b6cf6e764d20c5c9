// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <vector>

// What `corvane` was asked to do, read before any display is opened.
struct WindowOptions
{
    enum class Action { Show, Help, Version };

    Action action = Action::Show;
    bool demo = false;              // Com2 joined to a simulated calculator for this run
    std::vector<std::string> files; // screen files to show, in the order given
};

// Throws UsageError.
WindowOptions ParseWindowOptions(std::span<const std::string> arguments);

std::string WindowHelp();
