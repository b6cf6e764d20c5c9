// SPDX-License-Identifier: MIT
#include "screen_animation.h"

#include "gif_animation.h"
#include "picture_colours.h"
#include "picture_file.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

// Turns screens and their display times into one GIF, held in memory or written to disk. The
// encoder adds the frames one by one to a single GifAnimation and copies its bytes out; the first
// save hands them to `files`, and the second gives every screen the same time and calls the first.
// An empty result stands for no frames or a stop by `progress`, and then no file is written.
std::vector<std::uint8_t> EncodeScreenAnimation(std::span<const AnimationFrame> frames, int scale,
                                                const SaveProgress &progress)
{
    if (frames.empty())
        return {};
    // Settled before the first frame is added, since the animation takes its table when it is
    // made: one screen with a middle gray gives all frames the four grays.
    const bool twoLevel = std::all_of(frames.begin(), frames.end(),
                                      [](const AnimationFrame &frame) { return TwoLevelScreen(frame.planes); });
    GifAnimation animation(twoLevel ? std::span<const Rgb>(TwoLevelColours) : FourGrayColours, scale);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        animation.addScreen(frames[i].planes, frames[i].milliseconds / 1000.0);
        if (progress && !progress(i + 1, frames.size()))
            return {};
    }
    const std::span<const std::uint8_t> bytes = animation.bytes();
    return {bytes.begin(), bytes.end()};
}

bool SaveScreenAnimation(std::span<const AnimationFrame> frames, int scale, const std::string &fileName, Files &files,
                         const SaveProgress &progress)
{
    const std::vector<std::uint8_t> file = EncodeScreenAnimation(frames, scale, progress);
    if (file.empty())
        return false;
    ThrowUnlessWritten(files.writeWhole(fileName, file), fileName);
    return true;
}

bool SaveScreenAnimation(std::span<const ScreenPlanes> screens, int scale, double seconds, const std::string &fileName,
                         Files &files, const SaveProgress &progress)
{
    std::vector<AnimationFrame> frames;
    // Rounded to the nearest: 0.0625 s is 62.5 and becomes 63.
    const int milliseconds = static_cast<int>(std::lround(seconds * 1000));
    std::transform(screens.begin(), screens.end(), std::back_inserter(frames),
                   [milliseconds](const ScreenPlanes &planes) {
                       return AnimationFrame{planes, milliseconds};
                   });
    return SaveScreenAnimation(frames, scale, fileName, files, progress);
}
