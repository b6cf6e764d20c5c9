// SPDX-License-Identifier: MIT
#include "png_file.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>

namespace {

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

// The header and the palette from libpng; then, where `idat` is given, the
// pixels as that one IDAT, deflated here, else libpng's own rows.
struct PngChunks
{
    int width = 0;
    int height = 0;
    int bits = 0;
    int colourType = 0;
    const std::vector<png_color> *palette = nullptr;
    const std::vector<std::uint8_t> *idat = nullptr;
    const std::vector<png_bytep> *rows = nullptr;
};

bool Write(PngWrite &write, std::vector<std::uint8_t> &file, const PngChunks &chunks)
{
    if (setjmp(png_jmpbuf(write.png)) != 0)
        return false;
    png_set_write_fn(write.png, &file, Append, NoFlush);
    png_set_IHDR(write.png, write.info, static_cast<png_uint_32>(chunks.width), static_cast<png_uint_32>(chunks.height),
                 chunks.bits, chunks.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (chunks.palette != nullptr)
        png_set_PLTE(write.png, write.info, chunks.palette->data(), static_cast<int>(chunks.palette->size()));
    if (chunks.idat == nullptr) {
        png_set_filter(write.png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
        png_set_compression_level(write.png, 6);
    }
    png_write_info(write.png, write.info);
    if (chunks.idat != nullptr) {
        png_write_chunk(write.png, reinterpret_cast<png_const_bytep>("IDAT"), chunks.idat->data(), chunks.idat->size());
        png_write_chunk(write.png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    } else {
        png_write_image(write.png, const_cast<png_bytepp>(chunks.rows->data()));
        png_write_end(write.png, nullptr);
    }
    return true;
}

std::vector<std::uint8_t> Encode(const PngChunks &chunks)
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
    const bool written = Write(write, file, chunks);
    png_destroy_write_struct(&write.png, &write.info);
    // The sizes and the palette are checked before: what is left to fail is
    // an allocation.
    if (!written)
        throw std::bad_alloc();
    return file;
}

// The scan lines of a picture enlarged 2 to 16 times deflated as one zlib
// stream into `out`, in a stream kept by each thread and reset for every
// picture: setting one up costs more than coding a small picture.
class Deflater
{
public:
    Deflater()
    {
        if (deflateInit2(&m_stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    static Deflater &ofThisThread()
    {
        thread_local Deflater deflater;
        return deflater;
    }

    void deflateLines(const PngCoding &coding, const std::vector<std::uint8_t> &lines, std::vector<std::uint8_t> &out)
    {
        deflateReset(&m_stream);
        out.resize(deflateBound(&m_stream, static_cast<uLong>(lines.size())));
        // Older zlibs write an empty block when the strategy changes, even
        // on a stream just reset: it goes where the picture's bytes go.
        m_stream.next_out = out.data();
        m_stream.avail_out = static_cast<uInt>(out.size());
        m_stream.avail_in = 0;
        deflateParams(&m_stream, 9, coding.strategy == PngStrategy::RunLength ? Z_RLE : Z_DEFAULT_STRATEGY);
        if (coding.chain != 0)
            deflateTune(&m_stream, coding.good, coding.lazy, coding.nice, coding.chain);
        m_stream.next_in = const_cast<Bytef *>(lines.data());
        m_stream.avail_in = static_cast<uInt>(lines.size());
        // deflateBound's room holds any coding of these bytes.
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
            throw std::bad_alloc();
        out.resize(out.size() - m_stream.avail_out);
    }

private:
    z_stream m_stream{};
};

// The scan lines of a picture at 1x deflated by libdeflate in one call, at
// `Level`, with a compressor of each level kept by each thread (made again
// after a lack of memory).
template <int Level>
void DeflateWhole(const std::vector<std::uint8_t> &lines, std::vector<std::uint8_t> &out)
{
    struct Compressor
    {
        libdeflate_compressor *compressor = nullptr;
        ~Compressor() { libdeflate_free_compressor(compressor); }
    };
    thread_local Compressor ofThisThread;
    if (ofThisThread.compressor == nullptr)
        ofThisThread.compressor = libdeflate_alloc_compressor(Level);
    if (ofThisThread.compressor == nullptr)
        throw std::bad_alloc();
    out.resize(libdeflate_zlib_compress_bound(ofThisThread.compressor, lines.size()));
    const std::size_t written =
        libdeflate_zlib_compress(ofThisThread.compressor, lines.data(), lines.size(), out.data(), out.size());
    // The bound holds any coding of these bytes.
    if (written == 0)
        throw std::bad_alloc();
    out.resize(written);
}

std::size_t RowBytes(int bits, int scale)
{
    return (static_cast<std::size_t>(ImageBitmap::Width * scale * bits) + 7) / 8;
}

// Eight indices of `Bits` bits, one a byte from the lowest, as `Bits` bytes
// of a PNG row, the first index in the highest bits: neighbours joined, then
// the pairs, then the fours, until each lane is a byte.
template <int Bits>
void PackEight(std::uint64_t indices, std::uint8_t *out)
{
    constexpr std::uint64_t Lanes[] = {0x00FF00FF00FF00FF, 0x0000FFFF0000FFFF, 0x00000000FFFFFFFF};
    int lane = 8;
    int used = Bits;
    for (int step = 0; used < 8; ++step, lane *= 2, used *= 2)
        indices = (indices & Lanes[step]) << used | (indices >> lane & Lanes[step]);
    for (int i = 0; i < Bits; ++i)
        out[i] = static_cast<std::uint8_t>(indices >> (i * lane));
}

template <int Bits>
void PackRow(const std::uint8_t *indices, std::size_t eights, std::uint8_t *out)
{
    for (std::size_t i = 0; i < eights; ++i) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, indices + 8 * i, 8);
        PackEight<Bits>(eight, out + Bits * i);
    }
}

// The scan lines of the picture enlarged `scale` times, as deflate takes
// them: each row of the screen packed at `bits` a pixel and enlarged across,
// `scale` times, each led by its filter's byte; a copy filtered "Up" is all zeros.
std::vector<std::uint8_t> ScanLines(const std::array<std::uint8_t, ScreenPixels> &indices, int bits, int scale,
                                    PngRowFilter filter)
{
    const auto factor = static_cast<std::size_t>(scale);
    const std::size_t rowBytes = RowBytes(bits, scale);
    const std::size_t line = rowBytes + 1;
    std::vector<std::uint8_t> lines(line * ImageBitmap::Height * factor, 0);
    // A row's indices enlarged, then index 0 up to a whole eight. Enlarged,
    // each index is written 16 times, the most a scale takes, and the next
    // overwrites the rest.
    constexpr std::uint64_t EveryByte = 0x0101010101010101;
    std::array<std::uint8_t, ImageBitmap::Width * MaxPictureScale + 16> wide{};
    std::array<std::uint8_t, ImageBitmap::Width * MaxPictureScale + 8> packed{};
    const std::size_t eights = (ImageBitmap::Width * factor + 7) / 8;
    for (std::size_t y = 0; y < ImageBitmap::Height; ++y) {
        const std::uint8_t *row = indices.data() + y * ImageBitmap::Width;
        if (factor == 1) {
            std::copy_n(row, ImageBitmap::Width, wide.data());
        } else {
            for (std::size_t x = 0; x < ImageBitmap::Width; ++x) {
                const std::uint64_t copies = row[x] * EveryByte;
                std::memcpy(wide.data() + x * factor, &copies, 8);
                std::memcpy(wide.data() + x * factor + 8, &copies, 8);
            }
            std::fill_n(wide.data() + ImageBitmap::Width * factor, 16, 0);
        }
        switch (bits) {
        case 1:
            PackRow<1>(wide.data(), eights, packed.data());
            break;
        case 2:
            PackRow<2>(wide.data(), eights, packed.data());
            break;
        case 4:
            PackRow<4>(wide.data(), eights, packed.data());
            break;
        default:
            PackRow<8>(wide.data(), eights, packed.data());
        }
        std::uint8_t *first = lines.data() + y * factor * line;
        first[0] = PNG_FILTER_VALUE_NONE;
        std::copy_n(packed.data(), rowBytes, first + 1);
        for (std::size_t k = 1; k < factor; ++k) {
            std::uint8_t *copy = first + k * line;
            if (filter == PngRowFilter::UpOnRepeats)
                copy[0] = PNG_FILTER_VALUE_UP;
            else
                std::copy_n(first, line, copy);
        }
    }
    return lines;
}

std::vector<std::uint8_t> EncodeIndexed(const std::array<std::uint8_t, ScreenPixels> &indices, int scale, int bits,
                                        std::span<const Rgb> colours)
{
    const PngCoding coding = PngCodingFor(MeasurePicture(indices), scale, RowBytes(bits, scale));
    const std::vector<std::uint8_t> lines = ScanLines(indices, bits, scale, coding.filter);
    std::vector<std::uint8_t> idat;
    if (coding.strategy == PngStrategy::LibdeflateLazy)
        DeflateWhole<6>(lines, idat);
    else if (coding.strategy == PngStrategy::LibdeflateGreedy)
        DeflateWhole<1>(lines, idat);
    else
        Deflater::ofThisThread().deflateLines(coding, lines, idat);

    std::vector<png_color> palette;
    for (const Rgb &colour : colours)
        palette.push_back({colour.red, colour.green, colour.blue});
    PngChunks chunks;
    chunks.width = ImageBitmap::Width * scale;
    chunks.height = ImageBitmap::Height * scale;
    chunks.bits = bits;
    chunks.colourType = PNG_COLOR_TYPE_PALETTE;
    chunks.palette = &palette;
    chunks.idat = &idat;
    return Encode(chunks);
}

void CheckScale(int scale)
{
    if (scale < MinPictureScale || scale > MaxPictureScale)
        throw std::invalid_argument("EncodePng: no such picture");
}

} // namespace

PictureMeasure MeasurePicture(const std::array<std::uint8_t, ScreenPixels> &indices)
{
    // Eight pixels at a time: a byte of the difference from the pixels before
    // is not zero where one changed, a byte of the pixels where one is inked.
    constexpr std::uint64_t Lowest = 0x0101010101010101;
    const auto nonZeroBytes = [](std::uint64_t bytes) {
        bytes |= bytes >> 4;
        bytes |= bytes >> 2;
        bytes |= bytes >> 1;
        // The eight lowest bits summed in the highest byte.
        return static_cast<int>((bytes & Lowest) * Lowest >> 56);
    };
    PictureMeasure measure;
    measure.inked = indices[0] != 0 ? 1 : 0;
    std::size_t i = 1;
    for (; i + 8 <= indices.size(); i += 8) {
        std::uint64_t these = 0;
        std::uint64_t before = 0;
        std::memcpy(&these, indices.data() + i, 8);
        std::memcpy(&before, indices.data() + i - 1, 8);
        measure.changes += nonZeroBytes(these ^ before);
        measure.inked += nonZeroBytes(these);
    }
    for (; i < indices.size(); ++i) {
        measure.changes += indices[i] != indices[i - 1] ? 1 : 0;
        measure.inked += indices[i] != 0 ? 1 : 0;
    }
    return measure;
}

PngCoding PngCodingFor(const PictureMeasure &measure, int scale, std::size_t rowBytes)
{
    if (scale == 1) {
        const bool filled = measure.inked >= 2 * measure.changes;
        return {PngRowFilter::None, filled ? PngStrategy::LibdeflateLazy : PngStrategy::LibdeflateGreedy};
    }
    const bool dots = measure.changes >= DotChanges;
    if (scale <= 4 && dots)
        return {PngRowFilter::UpOnRepeats, PngStrategy::RunLength};
    constexpr std::size_t LongestMatch = 258;
    const int reach = static_cast<int>(rowBytes + rowBytes / 4 + 8);
    return {rowBytes > 2 * LongestMatch ? PngRowFilter::UpOnRepeats : PngRowFilter::None,
            PngStrategy::Default,
            8,
            32,
            128,
            std::max(256, reach)};
}

std::vector<std::uint8_t> EncodePng(const IndexedPicture &picture, int scale)
{
    CheckScale(scale);
    if (picture.colours.empty() || picture.colours.size() > 256)
        throw std::invalid_argument("EncodePng: no such picture");
    const int bits = IndexBits(picture.colours.size());
    return EncodeIndexed(picture.indices, scale, bits, picture.colours);
}

std::vector<std::uint8_t> EncodePng(const ScreenPlanes &screen, int scale)
{
    return EncodePng(ScreenColours(screen), scale);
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
    PngChunks chunks;
    chunks.width = width;
    chunks.height = height;
    chunks.bits = 8;
    chunks.colourType = PNG_COLOR_TYPE_RGB;
    chunks.rows = &rows;
    return Encode(chunks);
}
