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

namespace {

constexpr std::uint8_t Trailer = 0x3B;
constexpr int LeaveInPlace = 1;
constexpr std::uint8_t HasTransparency = 1;
// Graphic control extension's block: packed fields, time (2 bytes), transparent index.
constexpr int ControlBlockBytes = 4;
constexpr std::size_t DelayInExtension = 4; // '!', label, block size, packed fields, then the time
// A frame is coded with transparency only where that makes more than this
// many fewer runs of one index in its rows than coding every pixel as it is.
// LZW takes long runs in long strings, so the count of runs foretells which
// of the two codes shorter: on sessions of screens, this one count picks the
// shorter in all but one frame in 300 (a byte), where coding both and
// keeping the shorter took twice the time.
constexpr long RunsSpared = 1;

// Writing into memory what was checked before, giflib fails only for want of
// memory; any other failure is a fault of this code.
[[noreturn]] void Fail(const char *step, int error)
{
    if (error == E_GIF_ERR_NOT_ENOUGH_MEM)
        throw std::bad_alloc();
    const char *text = GifErrorString(error);
    throw std::logic_error(std::string("GIF: ") + step + ": " + (text != nullptr ? text : "unknown error"));
}

// Where giflib's blocks go. No exception may cross giflib's C code: a want of
// memory is a short write, told apart by the flag.
struct Sink
{
    std::vector<std::uint8_t> *bytes = nullptr;
    bool outOfMemory = false;
};

int Append(GifFileType *gif, const GifByteType *data, int length)
{
    auto *sink = static_cast<Sink *>(gif->UserData);
    try {
        sink->bytes->insert(sink->bytes->end(), data, data + length);
    } catch (const std::bad_alloc &) {
        sink->outOfMemory = true;
        return 0;
    }
    return length;
}

} // namespace

// A giflib writer into memory, its header written into `header`, and each
// block written after it where `into` says.
class GifAnimation::Stream
{
public:
    Stream(const std::vector<Rgb> &colours, int width, int height, std::vector<std::uint8_t> &header)
        : m_sink{&header}
    {
        std::vector<GifColorType> table;
        table.reserve(colours.size());
        for (const Rgb &colour : colours)
            table.push_back({colour.red, colour.green, colour.blue});
        int error = 0;
        m_gif = EGifOpen(&m_sink, Append, &error);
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
    void into(std::vector<std::uint8_t> &bytes) { m_sink.bytes = &bytes; }

    [[noreturn]] void failed(const char *step)
    {
        const int error = m_sink.outOfMemory ? E_GIF_ERR_NOT_ENOUGH_MEM : m_gif->Error;
        close();
        Fail(step, error);
    }

private:
    void close()
    {
        if (m_gif == nullptr)
            return;
        // Its trailer goes nowhere: the animation's bytes may be gone already.
        std::vector<std::uint8_t> trailer;
        m_sink.bytes = &trailer;
        int error = 0;
        EGifCloseFile(m_gif, &error);
        m_gif = nullptr;
    }

    Sink m_sink;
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

    m_stream = std::make_unique<Stream>(m_table, ImageBitmap::Width * scale, ImageBitmap::Height * scale, m_bytes);
    GifFileType *gif = m_stream->gif();
    static constexpr char Netscape[] = "NETSCAPE2.0";
    static constexpr std::uint8_t LoopForEver[] = {1, 0, 0}; // sub-block 1, loop count 0
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR
        || EGifPutExtensionBlock(gif, sizeof Netscape - 1, Netscape) == GIF_ERROR
        || EGifPutExtensionBlock(gif, sizeof LoopForEver, LoopForEver) == GIF_ERROR
        || EGifPutExtensionTrailer(gif) == GIF_ERROR)
        m_stream->failed("loop");
    m_bytes.push_back(Trailer);
}

GifAnimation::~GifAnimation() = default;

void GifAnimation::addFrame(const ImageBitmap &picture, double seconds)
{
    const std::optional<IndexedPicture> indexed = IndexedIn(picture, m_colours);
    if (!indexed)
        throw std::invalid_argument("GifAnimation: a colour of the picture is not in the table");
    const Indices &indices = indexed->indices;
    add(indices, m_last ? ChangedArea(indices, *m_last) : Rectangle{0, 0, ImageBitmap::Width, ImageBitmap::Height},
        seconds);
    m_lastScreen.reset();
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
    std::optional<Rectangle> changed{Rectangle{0, 0, ImageBitmap::Width, ImageBitmap::Height}};
    if (m_lastScreen)
        changed = ChangedArea(screen, *m_lastScreen);
    else if (m_last)
        changed = ChangedArea(indices, *m_last);
    add(indices, changed, seconds);
    m_lastScreen = screen;
}

std::optional<GifAnimation::Rectangle> GifAnimation::ChangedArea(const Indices &now, const Indices &before)
{
    Rectangle changed{ImageBitmap::Width, ImageBitmap::Height, 0, 0};
    for (int y = 0; y < ImageBitmap::Height; ++y) {
        const auto row = static_cast<std::size_t>(y) * ImageBitmap::Width;
        const std::uint8_t *a = now.data() + row;
        const std::uint8_t *b = before.data() + row;
        if (std::memcmp(a, b, ImageBitmap::Width) == 0)
            continue;
        int last = ImageBitmap::Width - 1;
        while (a[last] == b[last])
            --last;
        changed.left = std::min(changed.left, static_cast<int>(std::mismatch(a, a + last, b).first - a));
        changed.right = std::max(changed.right, last + 1);
        changed.top = std::min(changed.top, y);
        changed.bottom = y + 1;
    }
    if (changed.right == 0)
        return std::nullopt;
    return changed;
}

std::optional<GifAnimation::Rectangle> GifAnimation::ChangedArea(const ScreenPlanes &now, const ScreenPlanes &before)
{
    // A row's bits beyond column 130 are no pixels.
    constexpr std::uint8_t LastColumns = (1U << (ScreenWidth % 8)) - 1;
    Rectangle changed{ImageBitmap::Width, ImageBitmap::Height, 0, 0};
    for (int y = 0; y < ImageBitmap::Height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * PlaneRowBytes;
        std::array<std::uint8_t, PlaneRowBytes> differ{};
        for (std::size_t b = 0; b < PlaneRowBytes; ++b)
            differ[b] = static_cast<std::uint8_t>((now[row + b] ^ before[row + b])
                                                  | (now[PlaneBytes + row + b] ^ before[PlaneBytes + row + b]));
        differ[PlaneRowBytes - 1] &= LastColumns;
        std::size_t first = 0;
        while (first < PlaneRowBytes && differ[first] == 0)
            ++first;
        if (first == PlaneRowBytes)
            continue;
        std::size_t last = PlaneRowBytes - 1;
        while (differ[last] == 0)
            --last;
        // Column c of a row is bit c mod 8 of its byte c div 8.
        changed.left = std::min(changed.left, static_cast<int>(8 * first) + std::countr_zero(differ[first]));
        changed.right = std::max(changed.right, static_cast<int>(8 * last) + std::bit_width(differ[last]));
        changed.top = std::min(changed.top, y);
        changed.bottom = y + 1;
    }
    if (changed.right == 0)
        return std::nullopt;
    return changed;
}

void GifAnimation::add(const Indices &indices, std::optional<Rectangle> changed, double seconds)
{
    const int hundredths = Hundredths(seconds);
    if (!changed) {
        if (lengthenLastFrame(hundredths)) {
            ++m_frames;
            return;
        }
        // The time no longer fits the last frame: one unchanged pixel carries it.
        changed = Rectangle{0, 0, 1, 1};
    }
    const std::optional<std::uint8_t> transparent =
        m_last ? transparentIndex(indices, *changed) : std::optional<std::uint8_t>();
    appendFrame(indices, *changed, transparent, hundredths);
    m_last = indices;
    ++m_frames;
}

bool GifAnimation::lengthenLastFrame(int hundredths)
{
    if (m_lastHundredths + hundredths > MaxHundredths)
        return false;
    m_lastHundredths += hundredths;
    m_bytes[m_lastDelayAt] = static_cast<std::uint8_t>(m_lastHundredths & 0xFF);
    m_bytes[m_lastDelayAt + 1] = static_cast<std::uint8_t>(m_lastHundredths >> 8);
    return true;
}

// Unchanged pixels inside the rectangle are coded as a transparent index that
// no changed pixel takes: long runs of one code, which LZW takes in long
// strings. Where every colour of the table changed somewhere, the index just
// past the table is transparent, which no pixel shows, at one more bit a code
// for four colours (none more for two). In a small change (a digit, a cursor)
// the changed pixels are often the most, and the transparent ones only break
// their runs. (Trying every free index as well saved nothing on sessions of
// screens.)
std::optional<std::uint8_t> GifAnimation::transparentIndex(const Indices &indices, const Rectangle &area) const
{
    constexpr int Unchanged = 256;
    std::array<bool, 256> taken{};
    long opaqueRuns = 0;
    long transparentRuns = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * ImageBitmap::Width;
        int opaqueBefore = -1;
        int transparentBefore = -1;
        for (int x = area.left; x < area.right; ++x) {
            const std::size_t i = row + static_cast<std::size_t>(x);
            const int index = indices[i];
            const bool same = index == (*m_last)[i];
            if (!same)
                taken[indices[i]] = true;
            const int coded = same ? Unchanged : index;
            opaqueRuns += index != opaqueBefore ? 1 : 0;
            transparentRuns += coded != transparentBefore ? 1 : 0;
            opaqueBefore = index;
            transparentBefore = coded;
        }
    }
    if (opaqueRuns <= transparentRuns + RunsSpared)
        return std::nullopt;
    const auto free = static_cast<std::size_t>(std::find(taken.begin(), taken.end(), false) - taken.begin());
    if (free < m_table.size() || (free == m_table.size() && free < taken.size()))
        return static_cast<std::uint8_t>(free);
    return std::nullopt;
}

void GifAnimation::appendFrame(const Indices &indices, const Rectangle &area, std::optional<std::uint8_t> transparent,
                               int hundredths)
{
    m_bytes.pop_back(); // the trailer
    const std::size_t frameAt = m_bytes.size();
    try {
        encodeFrame(indices, area, transparent, hundredths);
        m_bytes.push_back(Trailer);
    } catch (...) {
        // Within the capacity it had: neither can fail.
        m_bytes.resize(frameAt);
        m_bytes.push_back(Trailer);
        throw;
    }
    m_lastDelayAt = frameAt + DelayInExtension;
    m_lastHundredths = hundredths;
}

void GifAnimation::encodeFrame(const Indices &indices, const Rectangle &area, std::optional<std::uint8_t> transparent,
                               int hundredths)
{
    const int scale = m_scale;
    if (!m_stream) {
        std::vector<std::uint8_t> header;
        m_stream = std::make_unique<Stream>(m_table, ImageBitmap::Width * scale, ImageBitmap::Height * scale, header);
    }
    Stream &stream = *m_stream;
    stream.into(m_bytes);
    GifFileType *gif = stream.gif();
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
}
