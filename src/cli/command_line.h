// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A command line read the way GNU tools read theirs: long options by their
// name or any unambiguous start of it, with "--name=value" or "--name value";
// short options alone or grouped ("-j4", "-j 4"); options and operands in any
// order; "--" ends the options.

// A mistake on the command line; what() is the message after "PROGRAM: ".
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct KnownOption
{
    std::string longName; // without "--"
    char shortName = 0;   // 0: no short form
    bool takesValue = false;
};

struct GivenOption
{
    std::string longName;
    std::string value; // empty when the option takes none
};

struct CommandLine
{
    std::vector<GivenOption> options; // in the order given
    std::vector<std::string> operands;
};

// Throws UsageError for an unknown or ambiguous option, a missing value or a
// value given to an option that takes none.
CommandLine ParseCommandLine(std::span<const std::string> arguments, std::span<const KnownOption> known);

// A whole number from minimum to maximum written in decimal digits alone, else nothing.
std::optional<int> WholeNumber(const std::string &text, int minimum, int maximum);

// Seconds written in decimal digits with at most one point, else nothing.
std::optional<double> DecimalSeconds(const std::string &text);

// An animation's frame time (--delay): seconds in decimal digits with at most
// one point, from 0.02 to 655.35, the times a GIF can hold; else nothing.
std::optional<double> FrameSeconds(const std::string &text);

// The arguments after the program's name.
std::vector<std::string> ArgumentsOf(int argc, char **argv);
