#pragma once

#include "png_encoder.h"

// PNG through QImage; needs no QGuiApplication.
class QtPngEncoder : public PngEncoder
{
public:
    std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgb, int width, int height) override;
};
