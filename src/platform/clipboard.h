// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

// The system clipboard, as the program uses it: one picture at a time.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    // Empties the clipboard and hands it one picture of width x height pixels:
    // rows top-down, three bytes red, green, blue per pixel, no padding. The
    // clipboard keeps a copy of its own. A clipboard that can't be taken is left
    // as it was, and nothing is reported.
    virtual void setPicture(std::span<const std::uint8_t> rgb, int width, int height) = 0;
};
