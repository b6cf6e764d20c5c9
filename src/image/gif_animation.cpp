// SPDX-License-Identifier: MIT
#include "gif_animation.h"

#include "picture_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint8_t Trailer = 0x3B;
constexpr int LeaveInPlace = 1;
// Graphic control extension's block: packed fields, time (2 bytes), transparent index.
constexpr int ControlBlockBytes = 4;
constexpr std::size_t DelayInExtension = 4; // '!', label, block size, packed fields, then the time

[[noreturn]] void Fail(const char *step, int error)
{
    const char *text = GifErrorString(error);
    throw std::runtime_error(std::string("GIF: ") + step + ": " + (text != nullptr ? text : "unknown error"));
}

int Append(GifFileType *gif, const GifByteType *data, int length)
{
    auto *bytes = static_cast<std::vector<std::uint8_t> *>(gif->UserData);
    if (bytes == nullptr)
        return length;
    bytes->insert(bytes->end(), data, data + length);
    return length;
}

} // namespace

struct GifAnimation::Writer
{
    GifFileType *gif = nullptr;

    ~Writer()
    {
        // Closing writes a trailer into bytes the animation has already let go of.
        if (gif != nullptr) {
            gif->UserData = nullptr;
            int error = 0;
            EGifCloseFile(gif, &error);
        }
    }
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
    , m_writer(std::make_unique<Writer>())
{
    if (scale < MinPictureScale || scale > MaxPictureScale)
        throw std::invalid_argument("GifAnimation: scale out of range");
    if (colours.empty() || colours.size() > 256)
        throw std::invalid_argument("GifAnimation: a GIF holds 1 to 256 colours");

    int error = 0;
    m_writer->gif = EGifOpen(&m_bytes, Append, &error);
    if (m_writer->gif == nullptr)
        Fail("open", error);
    GifFileType *gif = m_writer->gif;

    const int bits = std::max(1, IndexBits(colours.size()));
    std::vector<GifColorType> table(std::size_t{1} << bits, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i)
        table[i] = {colours[i].red, colours[i].green, colours[i].blue};
    ColorMapObject *map = GifMakeMapObject(static_cast<int>(table.size()), table.data());
    if (map == nullptr)
        throw std::bad_alloc();
    EGifSetGifVersion(gif, true);
    const int described = EGifPutScreenDesc(gif, ImageBitmap::Width * scale, ImageBitmap::Height * scale, bits, 0, map);
    GifFreeMapObject(map);
    if (described == GIF_ERROR)
        Fail("screen", gif->Error);

    static constexpr char Netscape[] = "NETSCAPE2.0";
    static constexpr std::uint8_t LoopForEver[] = {1, 0, 0}; // sub-block 1, loop count 0
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR
        || EGifPutExtensionBlock(gif, sizeof Netscape - 1, Netscape) == GIF_ERROR
        || EGifPutExtensionBlock(gif, sizeof LoopForEver, LoopForEver) == GIF_ERROR
        || EGifPutExtensionTrailer(gif) == GIF_ERROR)
        Fail("loop", gif->Error);
    m_bytes.push_back(Trailer);
}

GifAnimation::~GifAnimation() = default;

void GifAnimation::addFrame(const ImageBitmap &picture, double seconds)
{
    if (m_failed)
        throw std::logic_error("GifAnimation: a frame failed before");
    std::optional<IndexedPicture> indexed = IndexedIn(picture, m_colours);
    if (!indexed)
        throw std::invalid_argument("GifAnimation: a colour of the picture is not in the table");
    const int hundredths = Hundredths(seconds);

    int left = 0;
    int top = 0;
    int right = ImageBitmap::Width; // one past
    int bottom = ImageBitmap::Height;
    if (m_last) {
        left = ImageBitmap::Width;
        top = ImageBitmap::Height;
        right = 0;
        bottom = 0;
        for (int y = 0; y < ImageBitmap::Height; ++y) {
            const auto row = static_cast<std::size_t>(y) * ImageBitmap::Width;
            for (int x = 0; x < ImageBitmap::Width; ++x) {
                const auto i = row + static_cast<std::size_t>(x);
                if (indexed->indices[i] == m_last->indices[i])
                    continue;
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
        if (right == 0) {
            if (m_lastHundredths + hundredths <= MaxHundredths) {
                lengthenLastFrame(hundredths);
                ++m_frames;
                return;
            }
            // The time no longer fits the last frame: one unchanged pixel carries it.
            left = 0;
            top = 0;
            right = 1;
            bottom = 1;
        }
    }
    writeFrame(*indexed, left, top, right - left, bottom - top, hundredths);
    m_last = std::move(indexed);
    ++m_frames;
}

void GifAnimation::lengthenLastFrame(int hundredths)
{
    m_lastHundredths += hundredths;
    m_bytes[m_lastDelayAt] = static_cast<std::uint8_t>(m_lastHundredths & 0xFF);
    m_bytes[m_lastDelayAt + 1] = static_cast<std::uint8_t>(m_lastHundredths >> 8);
}

void GifAnimation::writeFrame(const IndexedPicture &picture, int left, int top, int width, int height, int hundredths)
{
    GifFileType *gif = m_writer->gif;
    m_bytes.pop_back(); // the trailer, put back once the frame is whole
    const std::size_t size = m_bytes.size();

    const std::uint8_t control[ControlBlockBytes] = {static_cast<std::uint8_t>(LeaveInPlace << 2),
                                                     static_cast<std::uint8_t>(hundredths & 0xFF),
                                                     static_cast<std::uint8_t>(hundredths >> 8), 0};
    const std::size_t extensionAt = m_bytes.size();
    const int scale = m_scale;
    std::vector<GifPixelType> line(static_cast<std::size_t>(width * scale));
    const auto fail = [&](const char *step) {
        const int error = gif->Error;
        m_failed = true;
        m_bytes.resize(size);
        m_bytes.push_back(Trailer);
        Fail(step, error);
    };
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, ControlBlockBytes, control) == GIF_ERROR)
        fail("frame time");
    if (EGifPutImageDesc(gif, left * scale, top * scale, width * scale, height * scale, false, nullptr) == GIF_ERROR)
        fail("frame");
    for (int y = top; y < top + height; ++y) {
        const std::uint8_t *indices =
            picture.indices.data() + static_cast<std::size_t>(y) * ImageBitmap::Width + static_cast<std::size_t>(left);
        for (std::size_t x = 0; x < line.size(); ++x)
            line[x] = indices[x / static_cast<std::size_t>(scale)];
        for (int k = 0; k < scale; ++k)
            if (EGifPutLine(gif, line.data(), static_cast<int>(line.size())) == GIF_ERROR)
                fail("pixels");
    }
    m_lastDelayAt = extensionAt + DelayInExtension;
    m_lastHundredths = hundredths;
    m_bytes.push_back(Trailer);
}
