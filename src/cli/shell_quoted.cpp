#include "shell_quoted.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace {

// One character of the name: its bytes, and whether they must be escaped.
struct Unit
{
    std::string bytes;
    bool escaped = false;
};

// The length of the valid UTF-8 sequence at `i`, or 0.
std::size_t sequenceLength(const std::string &name, std::size_t i)
{
    const auto byte = [&name](std::size_t k) { return static_cast<unsigned char>(name[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;   // no overlong forms
        high = lead == 0xED ? 0x9F : high; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > name.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF))
            return 0;
    }
    return length;
}

std::vector<Unit> unitsOf(const std::string &name)
{
    std::vector<Unit> units;
    std::size_t i = 0;
    while (i < name.size()) {
        const std::size_t length = sequenceLength(name, i);
        const auto lead = static_cast<unsigned char>(name[i]);
        if (length == 0) {
            units.push_back({name.substr(i, 1), true});
            ++i;
            continue;
        }
        // C0 controls, DEL, and the C1 controls U+0080 to U+009F.
        const bool control =
            lead < 0x20 || lead == 0x7F || (lead == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0);
        units.push_back({name.substr(i, length), control});
        i += length;
    }
    return units;
}

bool harmless(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || std::string_view("%+,-./:@]_").find(c) != std::string_view::npos;
}

struct Special
{
    bool needsQuotes = true;
    bool fitsDoubleQuotes = false; // may stand inside double quotes as it is
};

// A character that isn't harmless: the shell treats "#" and "~" specially only
// at the start of a word, "{" and "}" only alone.
Special specialAt(const std::string &name, std::size_t at, char c)
{
    if (c == '#' || c == '~')
        return {at == 0, true};
    if (c == '{' || c == '}')
        return {name.size() == 1, true};
    return {true, c == ' ' || c == '\''};
}

std::string escapeOf(const std::string &bytes)
{
    static constexpr std::array<std::pair<char, char>, 7> Named{
        {{'\a', 'a'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\v', 'v'}, {'\f', 'f'}, {'\r', 'r'}}};
    std::string text;
    for (const char c : bytes) {
        const auto *const named =
            std::find_if(Named.begin(), Named.end(), [c](const auto &pair) { return pair.first == c; });
        if (named != Named.end()) {
            text += '\\';
            text += named->second;
            continue;
        }
        const auto value = static_cast<unsigned char>(c);
        text += '\\';
        text += static_cast<char>('0' + ((value >> 6) & 7));
        text += static_cast<char>('0' + ((value >> 3) & 7));
        text += static_cast<char>('0' + (value & 7));
    }
    return text;
}

} // namespace

std::string ShellQuoted(const std::string &name)
{
    if (name.empty())
        return "''";
    const std::vector<Unit> units = unitsOf(name);
    bool quote = false, escape = false, singleQuote = false, doubleQuotesDo = true;
    std::size_t at = 0;
    for (const Unit &unit : units) {
        const char c = unit.bytes.front();
        if (unit.escaped) {
            escape = quote = true;
        } else if (unit.bytes.size() == 1 && !harmless(c)) {
            const Special special = specialAt(name, at, c);
            quote = quote || special.needsQuotes;
            doubleQuotesDo = doubleQuotesDo && special.fitsDoubleQuotes;
            singleQuote = singleQuote || c == '\'';
        }
        at += unit.bytes.size();
    }
    if (!quote)
        return name;
    if (!escape && singleQuote && doubleQuotesDo)
        return '"' + name + '"';

    std::string text = "'";
    bool inEscape = false; // inside $'...'
    for (const Unit &unit : units) {
        if (unit.escaped) {
            if (!inEscape)
                text += "'$'";
            inEscape = true;
            text += escapeOf(unit.bytes);
        } else if (unit.bytes == "'") {
            text += inEscape ? "\\'" : "'\\''";
        } else {
            if (inEscape)
                text += "''";
            inEscape = false;
            text += unit.bytes;
        }
    }
    return text + "'";
}
