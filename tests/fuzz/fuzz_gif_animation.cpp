// SPDX-License-Identifier: MIT
// A session of screens, each the one before with some bytes changed, through
// the GIF encoder, then read back by giflib's decoder: every image drawn over
// the ones before ("leave in place", its transparent index showing what is
// under it) must be the picture of its screen, at the scale; the screens that
// changed nothing add no image but their time to the one before.
//
// Input: byte 0 holds the scale less one (bits 0-1; 3 counts as 1) and, in bit
// 2, a two-level table (both planes alike). Then, for each screen: its time in
// twentieths of a second, a count of changes (mod 16), and three bytes a
// change: an offset into the planes (big-endian, mod 2176) and its new value.
// At most 64 screens are read.
#include "gif_animation.h"
#include "picture_colours.h"
#include "screen_planes.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Screen
{
    ScreenPlanes planes;
    double seconds = 0;
};

struct Reader
{
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

int ReadFrom(GifFileType *gif, GifByteType *into, int length)
{
    auto *reader = static_cast<Reader *>(gif->UserData);
    const std::size_t count = std::min(static_cast<std::size_t>(length), reader->bytes.size() - reader->at);
    std::memcpy(into, reader->bytes.data() + reader->at, count);
    reader->at += count;
    return static_cast<int>(count);
}

bool SameLevels(const ScreenPlanes &one, const ScreenPlanes &other)
{
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (PixelLevel(one, y, x) != PixelLevel(other, y, x))
                return false;
    return true;
}

// The images a decoder must find: the screen each one shows and its time.
struct Expected
{
    const ScreenPlanes *planes;
    int hundredths;
};

std::vector<Expected> ExpectedImages(const std::vector<Screen> &screens)
{
    std::vector<Expected> images;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const int hundredths = GifAnimation::Hundredths(screens[i].seconds);
        if (i > 0 && SameLevels(screens[i].planes, screens[i - 1].planes)
            && images.back().hundredths + hundredths <= GifAnimation::MaxHundredths)
            images.back().hundredths += hundredths;
        else
            images.push_back({&screens[i].planes, hundredths});
    }
    return images;
}

void CheckDecoded(std::span<const std::uint8_t> file, std::span<const Rgb> colours, int scale,
                  const std::vector<Expected> &images)
{
    Reader reader{file};
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, ReadFrom, &error);
    Require(gif != nullptr);
    Require(DGifSlurp(gif) == GIF_OK);
    const int width = ScreenWidth * scale;
    const int height = ScreenHeight * scale;
    Require(gif->SWidth == width && gif->SHeight == height);
    Require(gif->SColorMap != nullptr && gif->ImageCount == static_cast<int>(images.size()));

    // Pixel (x, y) of a row-major grid `columns` wide.
    const auto at = [](int x, int y, int columns) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x);
    };
    std::vector<int> canvas(at(0, height, width), -1);
    for (int n = 0; n < gif->ImageCount; ++n) {
        const SavedImage &image = gif->SavedImages[n];
        const GifImageDesc &area = image.ImageDesc;
        const Expected &expected = images[static_cast<std::size_t>(n)];
        GraphicsControlBlock control{};
        Require(DGifSavedExtensionToGCB(gif, n, &control) == GIF_OK);
        Require(control.DisposalMode == DISPOSE_DO_NOT);
        Require(control.DelayTime == expected.hundredths);
        Require(area.Left >= 0 && area.Top >= 0 && area.Left + area.Width <= width && area.Top + area.Height <= height
                && area.ColorMap == nullptr && !area.Interlace);
        for (int y = 0; y < area.Height; ++y)
            for (int x = 0; x < area.Width; ++x) {
                const int index = image.RasterBits[at(x, y, area.Width)];
                if (index == control.TransparentColor)
                    continue;
                Require(index < static_cast<int>(colours.size()));
                canvas[at(area.Left + x, area.Top + y, width)] = index;
            }
        std::vector<Rgb> screen(at(0, ScreenHeight, ScreenWidth));
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x)
                screen[at(x, y, ScreenWidth)] =
                    GrayPalette[static_cast<std::size_t>(PixelLevel(*expected.planes, y, x))];
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int index = canvas[at(x, y, width)];
                Require(index >= 0
                        && colours[static_cast<std::size_t>(index)] == screen[at(x / scale, y / scale, ScreenWidth)]);
            }
    }
    DGifCloseFile(gif, &error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int scale = (data[0] & 3) == 3 ? 1 : (data[0] & 3) + 1;
    const bool twoLevel = (data[0] & 4) != 0;
    const std::span<const Rgb> colours = twoLevel ? std::span<const Rgb>(TwoLevelColours) : FourGrayColours;

    std::vector<Screen> screens;
    ScreenPlanes planes{};
    std::size_t at = 1;
    // Enough screens for a time that no longer fits one frame (52 of 12.75 s), few enough to run fast.
    constexpr std::size_t MostScreens = 64;
    while (at + 2 <= size && screens.size() < MostScreens) {
        const double seconds = data[at] / 20.0;
        const std::size_t changes = data[at + 1] % 16;
        at += 2;
        for (std::size_t c = 0; c < changes && at + 3 <= size; ++c, at += 3) {
            const std::size_t offset = (std::size_t{data[at]} << 8 | data[at + 1]) % ScreenPlanesBytes;
            planes[offset] = data[at + 2];
            if (twoLevel)
                planes[(offset + PlaneBytes) % ScreenPlanesBytes] = data[at + 2];
        }
        screens.push_back({planes, seconds});
    }
    if (screens.empty())
        return 0;

    GifAnimation animation(colours, scale);
    for (const Screen &screen : screens)
        animation.addScreen(screen.planes, screen.seconds);
    Require(animation.frameCount() == screens.size());
    CheckDecoded(animation.bytes(), colours, scale, ExpectedImages(screens));
    return 0;
}
