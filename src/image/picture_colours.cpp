// SPDX-License-Identifier: MIT
#include "picture_colours.h"

#include <algorithm>

std::optional<IndexedPicture> IndexedIn(const ImageBitmap &bitmap, std::span<const Rgb> colours)
{
    IndexedPicture picture;
    picture.colours.assign(colours.begin(), colours.end());
    const std::uint8_t *rgb = bitmap.rgbData();
    // Neighbours are mostly alike: try the last pixel's index first.
    std::size_t last = 0;
    for (std::size_t pixel = 0; pixel < picture.indices.size(); ++pixel) {
        const Rgb colour{rgb[3 * pixel], rgb[3 * pixel + 1], rgb[3 * pixel + 2]};
        if (last >= colours.size() || colours[last] != colour) {
            const auto found = std::find(colours.begin(), colours.end(), colour);
            if (found == colours.end())
                return std::nullopt;
            last = static_cast<std::size_t>(found - colours.begin());
        }
        picture.indices[pixel] = static_cast<std::uint8_t>(last);
    }
    return picture;
}

std::optional<IndexedPicture> PictureColours(const ImageBitmap &bitmap)
{
    if (std::optional<IndexedPicture> picture = IndexedIn(bitmap, TwoLevelColours))
        return picture;
    if (std::optional<IndexedPicture> picture = IndexedIn(bitmap, FourGrayColours))
        return picture;
    std::vector<Rgb> colours;
    const std::uint8_t *rgb = bitmap.rgbData();
    for (std::size_t i = 0; i < ImageBitmap::ByteCount; i += 3) {
        const Rgb colour{rgb[i], rgb[i + 1], rgb[i + 2]};
        if (std::find(colours.begin(), colours.end(), colour) != colours.end())
            continue;
        if (colours.size() == 256)
            return std::nullopt;
        colours.push_back(colour);
    }
    return IndexedIn(bitmap, colours);
}

int IndexBits(std::size_t count)
{
    int bits = 1;
    while (bits < 8 && (std::size_t{1} << bits) < count)
        bits *= 2;
    return bits;
}
