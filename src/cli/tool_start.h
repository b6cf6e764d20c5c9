// SPDX-License-Identifier: MIT
#pragma once

#include "command_line.h"

#include <csignal>
#include <cstdio>
#include <initializer_list>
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

// Sends the given signals to handler, which only notes that a stop was asked.
void CatchStopSignals(void (*handler)(int), std::initializer_list<int> numbers);
