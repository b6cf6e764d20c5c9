// SPDX-License-Identifier: MIT
// The fuzz targets' check of a drawn and encoded picture. Built without
// libFuzzer's comparison hooks: its per-pixel comparisons say nothing about the
// input's structure, and the hooks in them cost most of each run.
#include "picture_oracle.h"

#include "image_bitmap.h"
#include "picture_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::optional<int> LevelOf(const std::uint8_t *bgr)
{
    for (std::size_t level = 0; level < GrayPalette.size(); ++level) {
        const Rgb &colour = GrayPalette[level];
        if (bgr[0] == colour.blue && bgr[1] == colour.green && bgr[2] == colour.red)
            return static_cast<int>(level);
    }
    return std::nullopt;
}

} // namespace

void CheckPicture(const ScreenPlanes &planes)
{
    ImageBitmap picture;
    RenderPlanes(planes, picture);
    const std::vector<std::uint8_t> file = EncodeBmp(picture);
    Require(file.size() == ImageBmpBytes);
    Require(file[0] == 'B' && file[1] == 'M');

    ScreenPlanes decoded{};
    for (int y = 0; y < ScreenHeight; ++y) {
        // Rows are stored bottom-up.
        const std::uint8_t *row =
            file.data() + BmpPixelOffset + static_cast<std::size_t>(ScreenHeight - 1 - y) * ImageBmpRowBytes;
        for (int x = 0; x < ScreenWidth; ++x) {
            const std::optional<int> level = LevelOf(row + 3 * static_cast<std::size_t>(x));
            Require(level.has_value());
            const std::size_t index = static_cast<std::size_t>(y) * PlaneRowBytes + static_cast<std::size_t>(x / 8);
            const auto bit = static_cast<std::uint8_t>(1U << (x % 8));
            if ((*level & 2) != 0)
                decoded[index] = static_cast<std::uint8_t>(decoded[index] | bit);
            if ((*level & 1) != 0)
                decoded[PlaneBytes + index] = static_cast<std::uint8_t>(decoded[PlaneBytes + index] | bit);
        }
        for (std::size_t pad = ImageBitmap::BytesPerLine; pad < ImageBmpRowBytes; ++pad)
            Require(row[pad] == 0);
    }
    // Bits 3..7 of each row's last byte lie beyond column 130.
    constexpr std::uint8_t LastByteMask = 0x07;
    for (std::size_t i = 0; i < ScreenPlanesBytes; ++i) {
        const bool lastOfRow = i % PlaneRowBytes == PlaneRowBytes - 1;
        const std::uint8_t mask = lastOfRow ? LastByteMask : 0xFF;
        Require((decoded[i] & mask) == (planes[i] & mask));
    }
}
