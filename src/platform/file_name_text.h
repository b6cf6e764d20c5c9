// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

// The length of the valid UTF-8 sequence that starts at `at`, or 0 where none does.
inline std::size_t Utf8SequenceLength(const std::string &text, std::size_t at)
{
    const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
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
    if (at + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(at + k);
        if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF))
            return 0;
    }
    return length;
}

// A file name as message text. Names are bytes on Linux and need not be UTF-8:
// valid UTF-8 is kept as it is, and every byte that isn't part of a valid
// sequence shows as U+FFFD, the way file dialogs show such names.
inline std::string FileNameText(const std::string &name)
{
    static constexpr char Replacement[] = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        const std::size_t length = Utf8SequenceLength(name, i);
        if (length > 0) {
            text.append(name, i, length);
            i += length;
        } else {
            text += Replacement;
            ++i;
        }
    }
    return text;
}
