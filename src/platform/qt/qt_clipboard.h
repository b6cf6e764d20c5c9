// SPDX-License-Identifier: MIT
#pragma once

#include "clipboard.h"

// The desktop's clipboard through Qt. Under X11 the program serves the picture
// to other programs for as long as it runs.
class QtClipboard : public Clipboard
{
public:
    void setPicture(std::span<const std::uint8_t> rgb, int width, int height) override;
};
