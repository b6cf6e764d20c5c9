// SPDX-License-Identifier: MIT
#include "screen_animation.h"

#include "gif_animation.h"
#include "image_bitmap.h"
#include "picture_colours.h"
#include "picture_file.h"

#include <algorithm>
#include <vector>

void SaveScreenAnimation(std::span<const ScreenPlanes> screens, int scale, double seconds, const std::string &fileName,
                         Files &files)
{
    if (screens.empty())
        return;
    std::vector<ImageBitmap> pictures(screens.size());
    for (std::size_t n = 0; n < screens.size(); ++n)
        RenderPlanes(screens[n], pictures[n]);
    const bool twoLevel = std::all_of(pictures.begin(), pictures.end(), [](const ImageBitmap &picture) {
        return IndexedIn(picture, TwoLevelColours).has_value();
    });
    GifAnimation animation(twoLevel ? std::span<const Rgb>(TwoLevelColours) : FourGrayColours, scale);
    for (const ImageBitmap &picture : pictures)
        animation.addFrame(picture, seconds);
    ThrowUnlessWritten(files.writeWhole(fileName, animation.bytes()), fileName);
}
