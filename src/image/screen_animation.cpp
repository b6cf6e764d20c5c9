// SPDX-License-Identifier: MIT
#include "screen_animation.h"

#include "gif_animation.h"
#include "image_bitmap.h"
#include "picture_colours.h"
#include "picture_file.h"

#include <algorithm>

void SaveScreenAnimation(std::span<const ScreenPlanes> screens, int scale, double seconds, const std::string &fileName,
                         Files &files)
{
    if (screens.empty())
        return;
    // One picture at a time, each drawn twice, rather than a picture of every
    // screen held at once: a long session would take 25 kB a screen.
    ImageBitmap picture;
    const bool twoLevel = std::all_of(screens.begin(), screens.end(), [&picture](const ScreenPlanes &screen) {
        RenderPlanes(screen, picture);
        return IndexedIn(picture, TwoLevelColours).has_value();
    });
    GifAnimation animation(twoLevel ? std::span<const Rgb>(TwoLevelColours) : FourGrayColours, scale);
    for (const ScreenPlanes &screen : screens) {
        RenderPlanes(screen, picture);
        animation.addFrame(picture, seconds);
    }
    ThrowUnlessWritten(files.writeWhole(fileName, animation.bytes()), fileName);
}
