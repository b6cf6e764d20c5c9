// SPDX-License-Identifier: MIT
#include "picture_colours.h"

#include <algorithm>

namespace {

// Reduces a picture to a colour table and one index a pixel. PictureColours tries the two fixed
// tables through IndexedIn, then gathers the picture's own colours and indexes against those;
// ScreenColours works from the screen's levels, with no drawing or search. IndexedIn compares
// colours as 24-bit numbers, so (1, 2, 3) becomes 0x010203.
std::uint32_t Key(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
}

} // namespace

std::optional<IndexedPicture> IndexedIn(const ImageBitmap &picture, std::span<const Rgb> colours)
{
    IndexedPicture indexed;
    indexed.colours.assign(colours.begin(), colours.end());
    std::vector<std::uint32_t> keys;
    for (const Rgb &colour : colours)
        keys.push_back(Key(colour.red, colour.green, colour.blue));
    const std::uint8_t *rgb = picture.rgbData();
    // Neighbours are mostly alike: the last pixel's colour is tried first.
    std::uint32_t lastKey = keys.empty() ? 0 : keys[0] + 1;
    std::uint8_t last = 0;
    for (std::size_t pixel = 0; pixel < indexed.indices.size(); ++pixel) {
        const std::uint8_t *at = rgb + 3 * pixel;
        const std::uint32_t key = Key(at[0], at[1], at[2]);
        if (key != lastKey) {
            const auto found = std::find(keys.begin(), keys.end(), key);
            if (found == keys.end())
                return std::nullopt;
            lastKey = key;
            // The position fits a byte only while the table has at most 256 colours, so a caller
            // with its own table must keep to that.
            last = static_cast<std::uint8_t>(found - keys.begin());
        }
        indexed.indices[pixel] = last;
    }
    return indexed;
}

std::optional<IndexedPicture> PictureColours(const ImageBitmap &picture)
{
    // White and black are also among the four grays, so the smaller table must come first, or a
    // black-and-white picture would need 2 bits a pixel instead of 1.
    if (std::optional<IndexedPicture> indexed = IndexedIn(picture, TwoLevelColours))
        return indexed;
    if (std::optional<IndexedPicture> indexed = IndexedIn(picture, FourGrayColours))
        return indexed;
    std::vector<Rgb> colours;
    const std::uint8_t *rgb = picture.rgbData();
    for (std::size_t i = 0; i < ImageBitmap::ByteCount; i += 3) {
        const Rgb colour{rgb[i], rgb[i + 1], rgb[i + 2]};
        if (std::find(colours.begin(), colours.end(), colour) != colours.end())
            continue;
        // Tested before adding: a 256th colour still gets index 255, a 257th gives up.
        if (colours.size() == 256)
            return std::nullopt;
        colours.push_back(colour);
    }
    return IndexedIn(picture, colours);
}

IndexedPicture ScreenColours(const ScreenPlanes &planes)
{
    IndexedPicture picture;
    picture.indices = LevelsOf(planes);
    if (TwoLevelScreen(planes)) {
        picture.colours.assign(TwoLevelColours.begin(), TwoLevelColours.end());
        // Black is level 3 but entry 1 of TwoLevelColours: levels 0, 3, 3 become 0, 1, 1.
        for (std::uint8_t &index : picture.indices)
            index = index == 0 ? 0 : 1;
    } else {
        picture.colours.assign(FourGrayColours.begin(), FourGrayColours.end());
    }
    return picture;
}

int IndexBits(std::size_t count)
{
    // Widths double from 1: 3 colours give 2, 5 give 4, 17 give 8.
    int bits = 1;
    while (bits < 8 && (std::size_t{1} << bits) < count)
        bits *= 2;
    return bits;
}
