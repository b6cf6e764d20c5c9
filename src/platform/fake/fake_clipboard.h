// SPDX-License-Identifier: MIT
#pragma once

#include "clipboard.h"

#include <cstdint>
#include <vector>

// Keeps the last picture it was handed, as the clipboard would.
class FakeClipboard : public Clipboard
{
public:
    void setPicture(std::span<const std::uint8_t> rgb, int width, int height) override
    {
        // Counts every call, so handing over the same picture twice still shows.
        ++m_pictures;
        // Copied because the span only views the caller's bytes. The size is kept as given,
        // without a check against the number of bytes.
        m_rgb.assign(rgb.begin(), rgb.end());
        m_width = width;
        m_height = height;
    }

    int pictures() const { return m_pictures; }
    const std::vector<std::uint8_t> &rgb() const { return m_rgb; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    int m_pictures = 0;
    std::vector<std::uint8_t> m_rgb;
    int m_width = 0;
    int m_height = 0;
};
