// SPDX-License-Identifier: MIT
#include "screen_animation.h"

#include "gif_animation.h"
#include "picture_colours.h"
#include "picture_file.h"

#include <algorithm>

void SaveScreenAnimation(std::span<const ScreenPlanes> screens, int scale, double seconds, const std::string &fileName,
                         Files &files, const SaveProgress &progress)
{
    if (screens.empty())
        return;
    const bool twoLevel = std::all_of(screens.begin(), screens.end(), TwoLevelScreen);
    GifAnimation animation(twoLevel ? std::span<const Rgb>(TwoLevelColours) : FourGrayColours, scale);
    for (std::size_t i = 0; i < screens.size(); ++i) {
        animation.addScreen(screens[i], seconds);
        if (progress && !progress(i + 1, screens.size()))
            return;
    }
    ThrowUnlessWritten(files.writeWhole(fileName, animation.bytes()), fileName);
}
