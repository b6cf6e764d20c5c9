// SPDX-License-Identifier: MIT
#include "command_line.h"

#include "gif_animation.h"

#include <charconv>
#include <cstdlib>

namespace {

// Splits arguments into options and operands by a table of known options, and checks the numbers
// given as values. ParseCommandLine walks the arguments once, asking findLong or findShort for the
// table entry. It records the entry's full long name, so that callers compare one spelling
// whatever was typed. The number readers return nothing for bad text and leave the wording to the
// caller, while the option lookups throw UsageError themselves.
const KnownOption &findLong(const std::string &name, std::span<const KnownOption> known)
{
    // Reached by an argument such as "--=x". An empty name is a start of every long name, so
    // without this check it would be reported as ambiguous.
    if (name.empty())
        throw UsageError("unrecognized option '--'");
    std::vector<const KnownOption *> starting;
    for (const KnownOption &option : known) {
        // An exact name wins at once, even when it also begins a longer one: with "out" and
        // "out-dir" both known, "--out" is not ambiguous.
        if (option.longName == name)
            return option;
        if (option.longName.starts_with(name))
            starting.push_back(&option);
    }
    if (starting.size() == 1)
        return *starting.front();
    if (starting.empty())
        throw UsageError("unrecognized option '--" + name + "'");
    std::string possibilities;
    for (const KnownOption *option : starting)
        possibilities += " '--" + option->longName + "'";
    throw UsageError("option '--" + name + "' is ambiguous; possibilities:" + possibilities);
}

const KnownOption &findShort(char letter, std::span<const KnownOption> known)
{
    for (const KnownOption &option : known) {
        // Zero marks an option without a short form, so it must not match a letter.
        if (option.shortName != 0 && option.shortName == letter)
            return option;
    }
    throw UsageError(std::string("invalid option -- '") + letter + "'");
}

} // namespace

CommandLine ParseCommandLine(std::span<const std::string> arguments, std::span<const KnownOption> known)
{
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument == "--") {
            line.operands.insert(line.operands.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                 arguments.end());
            break;
        }
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            // For "--scale=4" the sign is at index 7, so the name is the 5 characters from index
            // 2. The argument starts with "--", so the sign can't be before index 2 and the
            // subtraction can't wrap.
            const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const KnownOption &option = findLong(name, known);
            if (!option.takesValue) {
                if (equals != std::string::npos)
                    throw UsageError("option '--" + option.longName + "' doesn't allow an argument");
                line.options.push_back({option.longName, {}});
            } else if (equals != std::string::npos) {
                // The split is at the first "=", so the value may hold others, and it may be
                // empty.
                line.options.push_back({option.longName, argument.substr(equals + 1)});
            } else if (i + 1 < arguments.size()) {
                // The next argument is the value whatever it looks like, even "--". Advancing i
                // keeps it from being read again as an option or operand.
                line.options.push_back({option.longName, arguments[++i]});
            } else {
                throw UsageError("option '--" + option.longName + "' requires an argument");
            }
            continue;
        }
        // "-" alone is an operand, as for every GNU tool.
        if (argument.size() > 1 && argument[0] == '-') {
            // With -m taking no value and -j taking one, "-mj4" records the first, then the second
            // with "4". In "-mj 4" the value comes from the next argument.
            for (std::size_t k = 1; k < argument.size(); ++k) {
                const KnownOption &option = findShort(argument[k], known);
                if (!option.takesValue) {
                    line.options.push_back({option.longName, {}});
                    continue;
                }
                if (k + 1 < argument.size())
                    line.options.push_back({option.longName, argument.substr(k + 1)});
                else if (i + 1 < arguments.size())
                    line.options.push_back({option.longName, arguments[++i]});
                else
                    throw UsageError(std::string("option requires an argument -- '") + argument[k] + "'");
                // The rest of the group was the value, or there was no rest, so no letter is left
                // to read.
                break;
            }
            continue;
        }
        line.operands.push_back(argument);
    }
    return line;
}

std::optional<int> WholeNumber(const std::string &text, int minimum, int maximum)
{
    // from_chars would accept a minus sign; this refuses it. Leading zeros pass: "007" is 7.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits too many for an int come back as an error rather than a wrapped value.
    if (error != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

std::optional<double> DecimalSeconds(const std::string &text)
{
    // strtod alone would also take signs, exponents, hexadecimal, "inf" and leading spaces. ".5"
    // and "5." pass here.
    if (text.empty() || text == "." || text.find_first_not_of("0123456789.") != std::string::npos
        || text.find('.') != text.rfind('.'))
        return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

std::optional<double> FrameSeconds(const std::string &text)
{
    const std::optional<double> value = DecimalSeconds(text);
    if (!value)
        return std::nullopt;
    // The slack covers only the binary value of "655.35" or "0.02": 0.015,
    // which a GIF would round to 0.02, is still below the range.
    constexpr double Slack = 1e-9;
    // Dividing by 100.0 rather than 100 keeps the fraction of a second.
    if (*value < GifAnimation::MinHundredths / 100.0 - Slack || *value > GifAnimation::MaxHundredths / 100.0 + Slack)
        return std::nullopt;
    return value;
}

std::vector<std::string> ArgumentsOf(int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}
