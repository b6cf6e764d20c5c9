// SPDX-License-Identifier: MIT
#include "shell_quoted.h"

#include "file_name_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace {

// One character of the name: its bytes, and whether they must be escaped.
struct Unit
{
    // Either one whole UTF-8 sequence or a single byte that belongs to none; not empty, so its
    // first byte can be read.
    std::string bytes;
    bool escaped = false;
};

std::vector<Unit> unitsOf(const std::string &name)
{
    std::vector<Unit> units;
    std::size_t i = 0;
    while (i < name.size()) {
        // Zero means that no valid sequence starts here. That one byte is escaped and the reading
        // resumes at the next, so a broken name loses nothing.
        const std::size_t length = Utf8SequenceLength(name, i);
        const auto lead = static_cast<unsigned char>(name[i]);
        if (length == 0) {
            units.push_back({name.substr(i, 1), true});
            ++i;
            continue;
        }
        // C0 controls, DEL, and the C1 controls U+0080 to U+009F.
        const bool control =
            lead < 0x20 || lead == 0x7F || (lead == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0);
        // U+0085, bytes C2 85, is a control and both its bytes are escaped; U+00A0, bytes C2 A0,
        // is not.
        units.push_back({name.substr(i, length), control});
        i += length;
    }
    return units;
}

bool harmless(char c)
{
    // Written as plain ranges so that the locale has no say.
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
    // "#a" needs quotes, "a#b" doesn't.
    if (c == '#' || c == '~')
        return {at == 0, true};
    if (c == '{' || c == '}')
        return {name.size() == 1, true};
    // The shell still acts on "$" and backquotes inside double quotes. Other characters, even "*",
    // are also left to single quotes.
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
        // Three octal digits in every case, so that a digit after them isn't read as part of the
        // number: byte E9 becomes \351.
        text += static_cast<char>('0' + ((value >> 6) & 7));
        text += static_cast<char>('0' + ((value >> 3) & 7));
        text += static_cast<char>('0' + (value & 7));
    }
    return text;
}

} // namespace

// Works in two passes over the units: the first finds which form the name needs, the second writes
// the single-quoted one. Plain names return unchanged before that.
std::string ShellQuoted(const std::string &name)
{
    // Unquoted, an empty name would vanish from the command line.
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
        // Counted in bytes, as specialAt compares it with the start of the name.
        at += unit.bytes.size();
    }
    if (!quote)
        return name;
    // it's becomes "it's" in double quotes; a "$" elsewhere in the name rules this form out.
    if (!escape && singleQuote && doubleQuotesDo)
        return '"' + name + '"';

    // A name of a, newline, b becomes 'a'$'\n''b': the plain quotes close, $'...' holds the
    // escape, and plain quotes open again.
    std::string text = "'";
    bool inEscape = false; // inside $'...'
    for (const Unit &unit : units) {
        if (unit.escaped) {
            if (!inEscape)
                text += "'$'";
            inEscape = true;
            text += escapeOf(unit.bytes);
        } else if (unit.bytes == "'") {
            // Inside $'...' a backslash is enough. Plain single quotes have no escape, so they
            // close, give the quote and reopen.
            text += inEscape ? "\\'" : "'\\''";
        } else {
            if (inEscape)
                text += "''";
            inEscape = false;
            text += unit.bytes;
        }
    }
    // The same quote closes both forms, whichever is open.
    return text + "'";
}
