// SPDX-License-Identifier: MIT
#include "window_options.h"

#include "command_line.h"

#include <algorithm>
#include <array>

namespace {

// Turns the window's arguments into WindowOptions and holds its help text. ParseWindowOptions
// first passes them through withoutQtOptions, which drops Qt's options with their values, then
// gives the rest to ParseCommandLine with the table below. The options found are walked in order
// to choose the action, and the operands become the files to show.
const std::array<KnownOption, 3> Known{{
    {"demo", 0, false},
    {"help", 'h', false},
    {"version", 0, false},
}};

// Qt's own options, written with one dash, which QApplication takes from the
// command line itself: the window passes over them.
struct QtOption
{
    const char *name;
    bool takesValue;
};
const std::array<QtOption, 12> QtOptions{{
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-qwindowgeometry", true},
    {"-qwindowtitle", true},
    {"-style", true},
    {"-stylesheet", true},
    {"-display", true},
    {"-geometry", true},
    {"-reverse", false},
    {"-sync", false},
}};

std::vector<std::string> withoutQtOptions(std::span<const std::string> arguments)
{
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // The "--" itself is kept along with all that follows, so ParseCommandLine still sees it
        // and a file named -style after it isn't dropped.
        if (arguments[i] == "--") {
            kept.insert(kept.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
            break;
        }
        // The whole argument must match, so "--style" is kept. A value is skipped unread:
        // "-style", "x", "a" leaves only "a". When the value is missing at the end, i passes the
        // size and the loop stops.
        const auto *const qt = std::find_if(QtOptions.begin(), QtOptions.end(),
                                            [&](const QtOption &option) { return arguments[i] == option.name; });
        if (qt == QtOptions.end())
            kept.push_back(arguments[i]);
        else if (qt->takesValue)
            ++i;
    }
    return kept;
}

} // namespace

WindowOptions ParseWindowOptions(std::span<const std::string> arguments)
{
    const CommandLine line = ParseCommandLine(withoutQtOptions(arguments), Known);
    WindowOptions options;
    // The first of help and version wins: "--version --help" gives Version. Either returns at
    // once, leaving files empty.
    for (const GivenOption &option : line.options) {
        if (option.longName == "help") {
            options.action = WindowOptions::Action::Help;
            return options;
        }
        if (option.longName == "version") {
            options.action = WindowOptions::Action::Version;
            return options;
        }
        if (option.longName == "demo")
            options.demo = true;
    }
    options.files = line.operands;
    return options;
}

std::string WindowHelp()
{
    return R"(Usage: corvane [OPTION]... [FILE]...
Show the screen of a handheld calculator: received over the serial line
(IOGray, IOWandB) or read from screen files the calculator saved.

  FILE       a screen file to show: 2194 bytes or more is a four-level
               (gray) screen, 1106 to 2193 bytes a two-level one; with
               several, each is shown in turn and the last one stays.
               Nothing is written.
  --demo     join Com2 to a simulated calculator for this run, so that
               IOGray receives its sample screen without any hardware
  -h, --help display this help and exit
  --version  output version information and exit

Qt's own options, such as -platform NAME or -display DISPLAY, work as for
every Qt program.

Exit status: 0, 1 if no display could be opened, or 2 if the command line
is wrong.
)";
}
