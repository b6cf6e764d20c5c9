// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>

#include <optional>
#include <string>
#include <vector>

// A QR code's modules, row by row, `size` x `size`, true for dark.
struct QrCode
{
    int size = 0;
    std::vector<bool> dark;

    bool isDark(int x, int y) const
    {
        return dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)];
    }
};

// The text as a QR code through libqrencode, at error correction level M (a
// code shown on a projector is read through glare and from afar); none for a
// text too long for any version.
std::optional<QrCode> EncodeQrCode(const std::string &text);

// Readers need four light modules around the code.
constexpr int QrQuietZone = 4;

// The code drawn in black on white with its quiet zone, each module a square
// of whole pixels, as many as fit in `side` pixels (one at least): the image is
// (size + 2 x QrQuietZone) x that many pixels on a side, never blurred.
QImage DrawQrCode(const QrCode &code, int side);
