// SPDX-License-Identifier: MIT
#include "qt_png_encoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <stdexcept>

QtPngEncoder::QtPngEncoder()
{
    static constexpr std::uint8_t White[3] = {255, 255, 255};
    // Only the side effect counts and the bytes are dropped; a failed encoding throws out of the
    // constructor.
    encodePng(White, 1, 1);
}

std::vector<std::uint8_t> QtPngEncoder::encodePng(std::span<const std::uint8_t> rgb, int width, int height)
{
    // Rows are packed without padding, and QImage must be told so: 3 pixels take 9 bytes, where it
    // would otherwise assume rows aligned to 4 bytes, 12 here.
    const qsizetype bytesPerLine = 3 * static_cast<qsizetype>(width);
    if (width <= 0 || height <= 0
        || rgb.size() != static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height))
        throw std::invalid_argument("encodePng: the pixels don't match the size");
    // Wraps the caller's bytes; QImage copies nothing here and only reads them.
    const QImage image(rgb.data(), width, height, bytesPerLine, QImage::Format_RGB888);

    QByteArray bytes;
    // The buffer writes straight into bytes, which must outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        throw std::runtime_error("encodePng: " + writer.errorString().toStdString());
    return {bytes.begin(), bytes.end()};
}
