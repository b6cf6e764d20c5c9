// SPDX-License-Identifier: MIT
#include "png_file.h"

#include <png.h>

#include <csetjmp>
#include <new>
#include <stdexcept>

namespace {

// Chosen by measurement on a session of screens at scales 1 to 16, beside
// optipng (see docs/benchmarks.md). Unfiltered rows suit a palette of few
// colours, and deflate finds each repeated row of an enlarged picture as a
// match one row back. Only at 16x, where a row takes several of deflate's
// longest matches, does libpng's choice between that and "up" (a repeated row
// becomes zeros) pay: a tenth smaller. Level 7 is within 2 % of level 9's size
// below 8x, at half its time or less (a quarter at 4x); from 8x on, where its
// pictures grow by an eighth, level 9.
int FilterFor(int scale)
{
    return scale >= 16 ? PNG_FILTER_NONE | PNG_FILTER_UP : PNG_FILTER_NONE;
}

int LevelFor(int scale)
{
    return scale >= 8 ? 9 : 7;
}

void Append(png_structp png, png_bytep data, std::size_t length)
{
    auto *file = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
    file->insert(file->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng reports a failure by longjmp; nothing here owns anything that a jump
// over it would leak, so the caller's vector and rows outlive it.
struct PngWrite
{
    png_structp png = nullptr;
    png_infop info = nullptr;
};

bool Write(PngWrite &write, std::vector<std::uint8_t> &file, int filter, int level, int width, int height, int bits,
           int colourType, const std::vector<png_color> &palette, const std::vector<png_bytep> &rows)
{
    if (setjmp(png_jmpbuf(write.png)) != 0)
        return false;
    png_set_write_fn(write.png, &file, Append, NoFlush);
    png_set_filter(write.png, PNG_FILTER_TYPE_BASE, filter);
    png_set_compression_level(write.png, level);
    png_set_IHDR(write.png, write.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bits,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!palette.empty())
        png_set_PLTE(write.png, write.info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(write.png, write.info);
    png_write_image(write.png, const_cast<png_bytepp>(rows.data()));
    png_write_end(write.png, nullptr);
    return true;
}

std::vector<std::uint8_t> Encode(int filter, int level, int width, int height, int bits, int colourType,
                                 const std::vector<png_color> &palette, const std::vector<png_bytep> &rows)
{
    PngWrite write;
    write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (write.png != nullptr)
        write.info = png_create_info_struct(write.png);
    if (write.info == nullptr) {
        png_destroy_write_struct(&write.png, nullptr);
        throw std::bad_alloc();
    }
    std::vector<std::uint8_t> file;
    const bool written = Write(write, file, filter, level, width, height, bits, colourType, palette, rows);
    png_destroy_write_struct(&write.png, &write.info);
    // The sizes and the palette are checked before: what is left to fail is
    // an allocation.
    if (!written)
        throw std::bad_alloc();
    return file;
}

} // namespace

std::vector<std::uint8_t> EncodePng(const IndexedPicture &picture, int scale)
{
    if (scale < 1 || scale > MaxPictureScale || picture.colours.empty() || picture.colours.size() > 256)
        throw std::invalid_argument("EncodePng: no such picture");
    const int bits = IndexBits(picture.colours.size());
    const auto factor = static_cast<std::size_t>(scale);
    const std::size_t width = ImageBitmap::Width * factor;
    const std::size_t rowBytes = (width * static_cast<std::size_t>(bits) + 7) / 8;

    // One packed row per row of the screen, the leftmost pixel in the highest
    // bits; the enlarged rows of one screen row all point to it.
    std::vector<std::uint8_t> packed(rowBytes * ImageBitmap::Height, 0);
    for (std::size_t y = 0; y < ImageBitmap::Height; ++y) {
        std::uint8_t *out = packed.data() + y * rowBytes;
        const std::uint8_t *indices = picture.indices.data() + y * ImageBitmap::Width;
        unsigned byte = 0;
        int filled = 0;
        for (std::size_t x = 0; x < ImageBitmap::Width; ++x) {
            for (std::size_t k = 0; k < factor; ++k) {
                byte = byte << bits | indices[x];
                filled += bits;
                if (filled == 8) {
                    *out++ = static_cast<std::uint8_t>(byte);
                    byte = 0;
                    filled = 0;
                }
            }
        }
        if (filled != 0)
            *out = static_cast<std::uint8_t>(byte << (8 - filled));
    }
    std::vector<png_bytep> rows(ImageBitmap::Height * factor);
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = packed.data() + y / factor * rowBytes;

    std::vector<png_color> palette;
    for (const Rgb &colour : picture.colours)
        palette.push_back({colour.red, colour.green, colour.blue});
    return Encode(FilterFor(scale), LevelFor(scale), static_cast<int>(width), ImageBitmap::Height * scale, bits,
                  PNG_COLOR_TYPE_PALETTE, palette, rows);
}

std::vector<std::uint8_t> EncodePngRgb(const std::uint8_t *rgb, int width, int height)
{
    if (width <= 0 || height <= 0 || width > ImageBitmap::Width * MaxPictureScale
        || height > ImageBitmap::Height * MaxPictureScale)
        throw std::invalid_argument("EncodePngRgb: no such picture");
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(rgb + y * rowBytes);
    return Encode(PNG_ALL_FILTERS, 6, width, height, 8, PNG_COLOR_TYPE_RGB, {}, rows);
}
