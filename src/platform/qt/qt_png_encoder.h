// SPDX-License-Identifier: MIT
#pragma once

#include "png_encoder.h"

// PNG through QImage; needs no QGuiApplication.
class QtPngEncoder : public PngEncoder
{
public:
    // Encodes a first picture at once: Qt sets up its image-format plugins on
    // first use, and when that happens on a worker thread, their teardown at
    // exit reads freed memory. Make the encoder on the main thread.
    QtPngEncoder();

    std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgb, int width, int height) override;
};
