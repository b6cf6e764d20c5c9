// SPDX-License-Identifier: MIT
#include "picture_file.h"

#include "clipboard.h"
#include "image_bitmap.h"
#include "image_export.h"
#include "png_encoder.h"

#include <algorithm>
#include <stdexcept>

std::optional<PictureFormat> PictureFormatForName(const std::string &fileName, PictureFormat withoutExtension)
{
    const std::size_t slash = fileName.rfind('/');
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == fileName.size())
        return withoutExtension;
    std::string extension = fileName.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (extension == "bmp")
        return PictureFormat::Bmp;
    if (extension == "png")
        return PictureFormat::Png;
    return std::nullopt;
}

std::vector<std::uint8_t> ScaledRgb(const ImageBitmap &bitmap, int scale)
{
    if (scale < MinPictureScale || scale > MaxPictureScale)
        throw std::invalid_argument("ScaledRgb: scale out of range");
    const auto factor = static_cast<std::size_t>(scale);
    const std::size_t width = ImageBitmap::Width * factor;
    const std::size_t lineBytes = 3 * width;
    std::vector<std::uint8_t> rgb(lineBytes * ImageBitmap::Height * factor);
    for (std::size_t y = 0; y < ImageBitmap::Height; ++y) {
        const std::uint8_t *source = bitmap.rgbData() + y * ImageBitmap::BytesPerLine;
        std::uint8_t *line = rgb.data() + y * factor * lineBytes;
        for (std::size_t x = 0; x < ImageBitmap::Width; ++x)
            for (std::size_t k = 0; k < factor; ++k)
                std::copy_n(source + 3 * x, 3, line + 3 * (x * factor + k));
        // The other lines of this row of pixels are copies of the first.
        for (std::size_t k = 1; k < factor; ++k)
            std::copy_n(line, lineBytes, line + k * lineBytes);
    }
    return rgb;
}

std::vector<std::uint8_t> EncodePicture(const ImageBitmap &bitmap, PictureFormat format, int scale, PngEncoder &png)
{
    if (format == PictureFormat::Bmp && scale == 1)
        return EncodeBmp(bitmap);
    const std::vector<std::uint8_t> rgb = ScaledRgb(bitmap, scale);
    const int width = ImageBitmap::Width * scale;
    const int height = ImageBitmap::Height * scale;
    if (format == PictureFormat::Bmp)
        return EncodeBmp(rgb.data(), width, height);
    return png.encodePng(rgb, width, height);
}

void SavePictureToFile(const ImageBitmap &bitmap, PictureFormat format, int scale, const std::string &fileName,
                       Files &files, PngEncoder &png)
{
    SavePictureBytes(EncodePicture(bitmap, format, scale, png), fileName, files);
}

void CopyScaledToClipboard(const ImageBitmap &bitmap, int scale, Clipboard &clipboard)
{
    clipboard.setPicture(ScaledRgb(bitmap, scale), ImageBitmap::Width * scale, ImageBitmap::Height * scale);
}
