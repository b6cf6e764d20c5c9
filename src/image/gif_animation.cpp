// SPDX-License-Identifier: MIT
#include "gif_animation.h"

#include <gif_lib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr std::uint8_t Trailer = 0x3B;
constexpr int LeaveInPlace = 1;
constexpr std::uint8_t HasTransparency = 1;
// Graphic control extension's block: packed fields, time (2 bytes), transparent index.
constexpr int ControlBlockBytes = 4;
constexpr std::size_t DelayInExtension = 4; // '!', label, block size, packed fields, then the time
// A change of at most so many screen pixels (a digit, a cursor) is coded both
// with and without transparency, and the shorter kept: in so small a
// rectangle the changed pixels are often the most, and the transparent ones
// only break their runs. Measured on sessions of screens: this gains 1 to 3 %
// of the file, and trying both on larger rectangles gains nothing more.
constexpr int SmallChange = 256;

// Writing into memory what was checked before, giflib fails only for want of
// memory; any other failure is a fault of this code.
[[noreturn]] void Fail(const char *step, int error)
{
    if (error == E_GIF_ERR_NOT_ENOUGH_MEM)
        throw std::bad_alloc();
    const char *text = GifErrorString(error);
    throw std::logic_error(std::string("GIF: ") + step + ": " + (text != nullptr ? text : "unknown error"));
}

int Append(GifFileType *gif, const GifByteType *data, int length)
{
    auto *bytes = static_cast<std::vector<std::uint8_t> *>(gif->UserData);
    bytes->insert(bytes->end(), data, data + length);
    return length;
}

} // namespace

// A giflib writer into memory, its header written into `bytes`, where each
// block written after it goes too; closing adds a trailer that nobody wants.
class GifAnimation::Stream
{
public:
    Stream(const std::vector<Rgb> &colours, int width, int height)
    {
        std::vector<GifColorType> table;
        table.reserve(colours.size());
        for (const Rgb &colour : colours)
            table.push_back({colour.red, colour.green, colour.blue});
        int error = 0;
        m_gif = EGifOpen(&bytes, Append, &error);
        if (m_gif == nullptr)
            Fail("open", error);
        ColorMapObject *map = GifMakeMapObject(static_cast<int>(table.size()), table.data());
        if (map == nullptr) {
            close();
            throw std::bad_alloc();
        }
        EGifSetGifVersion(m_gif, true);
        const int described = EGifPutScreenDesc(m_gif, width, height, map->BitsPerPixel, 0, map);
        GifFreeMapObject(map);
        if (described == GIF_ERROR)
            failed("screen");
    }
    ~Stream() { close(); }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    GifFileType *gif() const { return m_gif; }

    [[noreturn]] void failed(const char *step)
    {
        const int error = m_gif->Error;
        close();
        Fail(step, error);
    }

    std::vector<std::uint8_t> bytes;

private:
    void close()
    {
        if (m_gif == nullptr)
            return;
        int error = 0;
        EGifCloseFile(m_gif, &error);
        m_gif = nullptr;
    }

    GifFileType *m_gif = nullptr;
};

int GifAnimation::Hundredths(double seconds)
{
    const double rounded = std::round(seconds * 100);
    if (!(rounded >= MinHundredths)) // NaN too
        return MinHundredths;
    return rounded > MaxHundredths ? MaxHundredths : static_cast<int>(rounded);
}

GifAnimation::GifAnimation(std::span<const Rgb> colours, int scale)
    : m_colours(colours.begin(), colours.end())
    , m_scale(scale)
{
    if (scale < MinPictureScale || scale > MaxPictureScale)
        throw std::invalid_argument("GifAnimation: scale out of range");
    if (colours.empty() || colours.size() > 256)
        throw std::invalid_argument("GifAnimation: a GIF holds 1 to 256 colours");
    m_table = m_colours;
    m_table.resize(std::size_t{1} << IndexBits(colours.size()), Rgb{0, 0, 0});
    for (std::size_t level = 0; level < GrayPalette.size(); ++level)
        if (const auto found = std::find(m_colours.begin(), m_colours.end(), GrayPalette[level]);
            found != m_colours.end())
            m_levelIndices[level] = static_cast<std::uint8_t>(found - m_colours.begin());

    m_stream = std::make_unique<Stream>(m_table, ImageBitmap::Width * scale, ImageBitmap::Height * scale);
    GifFileType *gif = m_stream->gif();
    static constexpr char Netscape[] = "NETSCAPE2.0";
    static constexpr std::uint8_t LoopForEver[] = {1, 0, 0}; // sub-block 1, loop count 0
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR
        || EGifPutExtensionBlock(gif, sizeof Netscape - 1, Netscape) == GIF_ERROR
        || EGifPutExtensionBlock(gif, sizeof LoopForEver, LoopForEver) == GIF_ERROR
        || EGifPutExtensionTrailer(gif) == GIF_ERROR)
        m_stream->failed("loop");
    m_bytes = std::exchange(m_stream->bytes, {});
    m_bytes.push_back(Trailer);
}

GifAnimation::~GifAnimation() = default;

void GifAnimation::addFrame(const ImageBitmap &picture, double seconds)
{
    const std::optional<IndexedPicture> indexed = IndexedIn(picture, m_colours);
    if (!indexed)
        throw std::invalid_argument("GifAnimation: a colour of the picture is not in the table");
    add(indexed->indices, seconds);
}

void GifAnimation::addScreen(const ScreenPlanes &screen, double seconds)
{
    Indices indices = LevelsOf(screen);
    static constexpr std::array<std::optional<std::uint8_t>, 4> LevelsAsIndices{0, 1, 2, 3};
    if (m_levelIndices != LevelsAsIndices) {
        for (std::uint8_t &pixel : indices) {
            const std::optional<std::uint8_t> index = m_levelIndices[pixel];
            if (!index)
                throw std::invalid_argument("GifAnimation: a gray of the screen is not in the table");
            pixel = *index;
        }
    }
    add(indices, seconds);
}

void GifAnimation::add(const Indices &indices, double seconds)
{
    const int hundredths = Hundredths(seconds);

    Rectangle changed{0, 0, ImageBitmap::Width, ImageBitmap::Height};
    if (m_last) {
        changed = {ImageBitmap::Width, ImageBitmap::Height, 0, 0};
        for (int y = 0; y < ImageBitmap::Height; ++y) {
            const auto row = static_cast<std::size_t>(y) * ImageBitmap::Width;
            const std::uint8_t *now = indices.data() + row;
            const std::uint8_t *before = m_last->data() + row;
            if (std::memcmp(now, before, ImageBitmap::Width) == 0)
                continue;
            const std::uint8_t *const first = std::mismatch(now, now + ImageBitmap::Width, before).first;
            int last = ImageBitmap::Width - 1;
            while (now[last] == before[last])
                --last;
            changed.left = std::min(changed.left, static_cast<int>(first - now));
            changed.right = std::max(changed.right, last + 1);
            changed.top = std::min(changed.top, y);
            changed.bottom = y + 1;
        }
        if (changed.right == 0) {
            if (m_lastHundredths + hundredths <= MaxHundredths) {
                m_lastHundredths += hundredths;
                m_bytes[m_lastDelayAt] = static_cast<std::uint8_t>(m_lastHundredths & 0xFF);
                m_bytes[m_lastDelayAt + 1] = static_cast<std::uint8_t>(m_lastHundredths >> 8);
                ++m_frames;
                return;
            }
            // The time no longer fits the last frame: one unchanged pixel carries it.
            changed = {0, 0, 1, 1};
        }
    }

    // Unchanged pixels inside the rectangle are coded as a transparent index
    // that no changed pixel takes: long runs of one code, which LZW takes in
    // long strings. Where every colour of the table changed somewhere, the
    // index just past the table is transparent, which no pixel shows, at one
    // more bit a code for four colours (none more for two), and the frame
    // without transparency is kept if it is shorter. (Trying every free index
    // as well saved nothing on sessions of screens.)
    std::vector<std::uint8_t> frame;
    if (!m_last) {
        frame = frameBytes(indices, changed, std::nullopt, hundredths);
    } else {
        std::array<bool, 256> taken{};
        for (int y = changed.top; y < changed.bottom; ++y)
            for (int x = changed.left; x < changed.right; ++x) {
                const auto i = static_cast<std::size_t>(y) * ImageBitmap::Width + static_cast<std::size_t>(x);
                if (indices[i] != (*m_last)[i])
                    taken[indices[i]] = true;
            }
        const auto tableSize = static_cast<std::ptrdiff_t>(m_table.size());
        const std::ptrdiff_t free = std::find(taken.begin(), taken.begin() + tableSize, false) - taken.begin();
        if (free < tableSize) {
            frame = frameBytes(indices, changed, static_cast<std::uint8_t>(free), hundredths);
            const int area = (changed.right - changed.left) * (changed.bottom - changed.top);
            if (area <= SmallChange) {
                std::vector<std::uint8_t> opaque = frameBytes(indices, changed, std::nullopt, hundredths);
                if (opaque.size() < frame.size())
                    frame = std::move(opaque);
            }
        } else {
            frame = frameBytes(indices, changed, std::nullopt, hundredths);
            if (m_table.size() < 256) {
                std::vector<std::uint8_t> beyond =
                    frameBytes(indices, changed, static_cast<std::uint8_t>(m_table.size()), hundredths);
                if (beyond.size() < frame.size())
                    frame = std::move(beyond);
            }
        }
    }

    // Room first, so that nothing can fail once the trailer is taken off to
    // be put back after the frame.
    m_bytes.reserve(m_bytes.size() + frame.size());
    m_bytes.pop_back();
    m_lastDelayAt = m_bytes.size() + DelayInExtension;
    m_bytes.insert(m_bytes.end(), frame.begin(), frame.end());
    m_bytes.push_back(Trailer);
    m_lastHundredths = hundredths;
    m_last = indices;
    ++m_frames;
}

std::vector<std::uint8_t> GifAnimation::frameBytes(const Indices &indices, const Rectangle &area,
                                                   std::optional<std::uint8_t> transparent, int hundredths)
{
    const int scale = m_scale;
    if (!m_stream)
        m_stream = std::make_unique<Stream>(m_table, ImageBitmap::Width * scale, ImageBitmap::Height * scale);
    Stream &stream = *m_stream;
    GifFileType *gif = stream.gif();
    stream.bytes.clear();
    // A stream that failed is closed; the next frame opens another.
    const auto failed = [this](const char *step) {
        const std::unique_ptr<Stream> closing = std::move(m_stream);
        closing->failed(step);
    };
    // An index past the table needs its bits in the codes: giflib sizes them by
    // the global table's bits, which it wrote already and reads only for that.
    const int tableBits = gif->SColorMap->BitsPerPixel;
    if (transparent && *transparent >= m_table.size())
        gif->SColorMap->BitsPerPixel = std::max(tableBits, static_cast<int>(std::bit_width(unsigned{*transparent})));

    const auto packed = static_cast<std::uint8_t>(LeaveInPlace << 2 | (transparent ? HasTransparency : 0));
    const std::uint8_t control[ControlBlockBytes] = {packed, static_cast<std::uint8_t>(hundredths & 0xFF),
                                                     static_cast<std::uint8_t>(hundredths >> 8),
                                                     transparent.value_or(0)};
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, ControlBlockBytes, control) == GIF_ERROR)
        failed("frame time");
    const int width = area.right - area.left;
    if (EGifPutImageDesc(gif, area.left * scale, area.top * scale, width * scale, (area.bottom - area.top) * scale,
                         false, nullptr)
        == GIF_ERROR)
        failed("frame");
    const auto pixels = static_cast<std::size_t>(width);
    const auto factor = static_cast<std::size_t>(scale);
    std::vector<GifPixelType> line(pixels * factor);
    for (int y = area.top; y < area.bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * ImageBitmap::Width + static_cast<std::size_t>(area.left);
        const std::uint8_t *now = indices.data() + row;
        if (transparent) {
            const std::uint8_t *before = m_last->data() + row;
            for (std::size_t x = 0; x < pixels; ++x)
                line[x] = now[x] == before[x] ? *transparent : now[x];
        } else {
            std::copy_n(now, pixels, line.begin());
        }
        // Enlarged from the right, so that no pixel is overwritten before it is copied.
        for (std::size_t x = pixels; factor > 1 && x-- > 0;)
            std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(x * factor), factor, line[x]);
        for (int k = 0; k < scale; ++k)
            if (EGifPutLine(gif, line.data(), static_cast<int>(line.size())) == GIF_ERROR)
                failed("pixels");
    }
    gif->SColorMap->BitsPerPixel = tableBits;
    return std::exchange(stream.bytes, {});
}
