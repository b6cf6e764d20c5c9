#pragma once

#include <cstddef>
#include <string>

// A file name as message text. Names are bytes on Linux and need not be UTF-8:
// valid UTF-8 is kept as it is, and every byte that isn't part of a valid
// sequence shows as U+FFFD, the way file dialogs show such names.
inline std::string FileNameText(const std::string &name)
{
    static constexpr char Replacement[] = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(name.size());
    const auto byte = [&name](std::size_t i) { return static_cast<unsigned char>(name[i]); };
    std::size_t i = 0;
    while (i < name.size()) {
        const unsigned char lead = byte(i);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        }
        bool valid = length > 0 && i + length <= name.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = byte(i + k);
            valid = k == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
        }
        if (valid) {
            text.append(name, i, length);
            i += length;
        } else {
            text += Replacement;
            ++i;
        }
    }
    return text;
}
