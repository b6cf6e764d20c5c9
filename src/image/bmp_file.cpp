// SPDX-License-Identifier: MIT
#include "picture_file.h"

namespace {

// Builds a complete BMP file in memory from packed RGB pixels, three bytes each and top row first.
// The headers are written field by field at fixed offsets, low byte first, and then each row is
// copied with red and blue exchanged. The ImageBitmap overload passes its pixels and fixed size to
// the general one.
void put16(std::vector<std::uint8_t> &file, std::size_t offset, std::uint32_t value)
{
    file[offset] = static_cast<std::uint8_t>(value);
    file[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::vector<std::uint8_t> &file, std::size_t offset, std::uint32_t value)
{
    // put16 keeps only the low 16 bits, so 0x12345678 is stored as 78 56 and then 34 12.
    put16(file, offset, value);
    put16(file, offset + 2, value >> 16);
}

// The picture and the file never overlap; telling the compiler so lets it
// shuffle many pixels at once.
void SwapRedBlue(const std::uint8_t *__restrict rgb, std::uint8_t *__restrict bgr, std::size_t pixels)
{
    for (std::size_t i = 0; i < 3 * pixels; i += 3) {
        bgr[i] = rgb[i + 2];
        bgr[i + 1] = rgb[i + 1];
        bgr[i + 2] = rgb[i];
    }
}

} // namespace

std::vector<std::uint8_t> EncodeBmp(const std::uint8_t *rgb, int width, int height)
{
    const std::size_t rowBytes = BmpRowBytes(width);
    const std::size_t imageBytes = rowBytes * static_cast<std::size_t>(height);
    // Zero-filled, so the header fields not set below and any padding at the end of a row need no
    // writes.
    std::vector<std::uint8_t> file(BmpPixelOffset + imageBytes, 0);

    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, static_cast<std::uint32_t>(file.size()));
    put32(file, 10, static_cast<std::uint32_t>(BmpPixelOffset));

    put32(file, 14, static_cast<std::uint32_t>(BmpInfoHeaderBytes));
    put32(file, 18, static_cast<std::uint32_t>(width));
    put32(file, 22, static_cast<std::uint32_t>(height));
    put16(file, 26, 1); // planes
    put16(file, 28, static_cast<std::uint32_t>(BmpBitsPerPixel));
    put32(file, 34, static_cast<std::uint32_t>(imageBytes));

    const auto columns = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *source = rgb + static_cast<std::size_t>(y) * columns * 3;
        // A positive height in a BMP means bottom row first: with height 3, rows 0, 1 and 2 go to
        // places 2, 1 and 0.
        std::uint8_t *row = file.data() + BmpPixelOffset + static_cast<std::size_t>(height - 1 - y) * rowBytes;
        SwapRedBlue(source, row, columns);
    }
    return file;
}

std::vector<std::uint8_t> EncodeBmp(const ImageBitmap &picture)
{
    return EncodeBmp(picture.rgbData(), ImageBitmap::Width, ImageBitmap::Height);
}
