// SPDX-License-Identifier: MIT
#include "screen_animation.h"

#include "gif_animation.h"
#include "picture_colours.h"
#include "picture_file.h"

#include <algorithm>

// Settles one colour table before the first frame is added, so a single screen with a gray pixel
// gives the whole animation the four grays. The file is written once, after the last frame.
void SaveScreenAnimation(std::span<const ScreenPlanes> screens, int scale, double seconds, const std::string &fileName,
                         Files &files)
{
    if (screens.empty())
        return;
    const bool twoLevel = std::all_of(screens.begin(), screens.end(), TwoLevelScreen);
    GifAnimation animation(twoLevel ? std::span<const Rgb>(TwoLevelColours) : FourGrayColours, scale);
    for (const ScreenPlanes &screen : screens)
        animation.addScreen(screen, seconds);
    ThrowUnlessWritten(files.writeWhole(fileName, animation.bytes()), fileName);
}
