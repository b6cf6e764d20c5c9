// SPDX-License-Identifier: MIT
#include "qr_code.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>

std::optional<QrCode> EncodeQrCode(const std::string &text)
{
    // Version 0: the smallest that holds the text; 8-bit mode, case kept.
    const std::unique_ptr<QRcode, void (*)(QRcode *)> encoded(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!encoded)
        return std::nullopt;
    QrCode code;
    code.size = encoded->width;
    const auto modules = static_cast<std::size_t>(code.size) * static_cast<std::size_t>(code.size);
    code.dark.resize(modules);
    // Bit 0 of each byte is the module's colour; the others say what it is part of.
    for (std::size_t n = 0; n < modules; ++n)
        code.dark[n] = (encoded->data[n] & 1U) != 0;
    return code;
}

QImage DrawQrCode(const QrCode &code, int side)
{
    const int modules = code.size + 2 * QrQuietZone;
    const int pixels = std::max(1, side / modules);
    QImage image(modules * pixels, modules * pixels, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code.size; ++y) {
        for (int x = 0; x < code.size; ++x) {
            if (!code.isDark(x, y))
                continue;
            for (int row = 0; row < pixels; ++row) {
                uchar *line = image.scanLine((y + QrQuietZone) * pixels + row);
                std::fill_n(line + static_cast<std::ptrdiff_t>(x + QrQuietZone) * pixels, pixels, uchar{0});
            }
        }
    }
    return image;
}
