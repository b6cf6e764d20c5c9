// SPDX-License-Identifier: MIT
#pragma once

#include "command_error.h"
#include "command_line.h"
#include "screen_file.h"
#include "shell_quoted.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>

// How both tools begin: read the command line, or answer a usage error (2),
// --help or --version (0, or 1 when standard output can't be written).
// Returns the exit status when the tool is done already.
template <typename Options>
std::optional<int> ReadCommandLine(int argc, char **argv, const char *program, const char *version,
                                   Options (*parse)(std::span<const std::string>), std::string (*help)(),
                                   Options &options)
{
    try {
        options = parse(ArgumentsOf(argc, argv));
    } catch (const UsageError &error) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, error.what(), program);
        return 2;
    }
    if (options.action == Options::Action::Help) {
        std::fputs(help().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.action == Options::Action::Version) {
        std::printf("%s (Corvane) %s\n", program, version);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return std::nullopt;
}

// The message of a failed command as the tools print it: the French message,
// its full stop, then the system's words for the cause where it gave them:
// "Ne peut créer le fichier x.BMP. (Is a directory)", or the window's hint of
// a two-level screen file, naming the option that reads it.
inline std::string ToolErrorText(const CommandError &error)
{
    std::string text = error.text(ShellQuoted) + ".";
    const ErrorDetails &details = error.details();
    if (details.systemCause)
        text += " (" + details.cause + ")";
    else if (details.hint == TwoLevelFileHint(WindowTwoLevelWay))
        text += " (" + TwoLevelFileHint("--mono") + ")";
    return text;
}
