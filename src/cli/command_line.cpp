#include "command_line.h"

#include <charconv>

namespace {

const OptionSpec &findLong(const std::string &name, std::span<const OptionSpec> specs)
{
    std::vector<const OptionSpec *> starting;
    for (const OptionSpec &spec : specs) {
        if (spec.longName == name)
            return spec;
        if (spec.longName.starts_with(name))
            starting.push_back(&spec);
    }
    if (starting.size() == 1)
        return *starting.front();
    if (starting.empty())
        throw UsageError("unrecognized option '--" + name + "'");
    std::string possibilities;
    for (const OptionSpec *spec : starting)
        possibilities += " '--" + spec->longName + "'";
    throw UsageError("option '--" + name + "' is ambiguous; possibilities:" + possibilities);
}

const OptionSpec &findShort(char letter, std::span<const OptionSpec> specs)
{
    for (const OptionSpec &spec : specs) {
        if (spec.shortName != 0 && spec.shortName == letter)
            return spec;
    }
    throw UsageError(std::string("invalid option -- '") + letter + "'");
}

} // namespace

CommandLine ParseCommandLine(std::span<const std::string> arguments, std::span<const OptionSpec> specs)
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
            const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionSpec &spec = findLong(name, specs);
            if (!spec.takesValue) {
                if (equals != std::string::npos)
                    throw UsageError("option '--" + spec.longName + "' doesn't allow an argument");
                line.options.push_back({spec.longName, {}});
            } else if (equals != std::string::npos) {
                line.options.push_back({spec.longName, argument.substr(equals + 1)});
            } else if (i + 1 < arguments.size()) {
                line.options.push_back({spec.longName, arguments[++i]});
            } else {
                throw UsageError("option '--" + spec.longName + "' requires an argument");
            }
            continue;
        }
        // "-" alone is an operand, as for every GNU tool.
        if (argument.size() > 1 && argument[0] == '-') {
            for (std::size_t k = 1; k < argument.size(); ++k) {
                const OptionSpec &spec = findShort(argument[k], specs);
                if (!spec.takesValue) {
                    line.options.push_back({spec.longName, {}});
                    continue;
                }
                if (k + 1 < argument.size())
                    line.options.push_back({spec.longName, argument.substr(k + 1)});
                else if (i + 1 < arguments.size())
                    line.options.push_back({spec.longName, arguments[++i]});
                else
                    throw UsageError(std::string("option requires an argument -- '") + argument[k] + "'");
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
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum)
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
