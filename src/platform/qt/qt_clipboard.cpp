// SPDX-License-Identifier: MIT
#include "qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

void QtClipboard::setPicture(std::span<const std::uint8_t> rgb, int width, int height)
{
    const auto bytesPerLine = static_cast<std::size_t>(width) * 3;
    if (width <= 0 || height <= 0 || rgb.size() < bytesPerLine * static_cast<std::size_t>(height))
        return;
    const QImage view(rgb.data(), width, height, static_cast<qsizetype>(bytesPerLine), QImage::Format_RGB888);
    // A deep copy: the clipboard owns its picture, and later renders don't reach it.
    // setImage replaces whatever was there with this one image entry.
    QGuiApplication::clipboard()->setImage(view.copy(), QClipboard::Clipboard);
}
