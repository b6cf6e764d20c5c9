// SPDX-License-Identifier: MIT
#pragma once

#include "files.h"
#include "screen_planes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Told after each screen is encoded how many are done, of how many; false
// cancels what is under way.
using SaveProgress = std::function<bool(std::size_t done, std::size_t total)>;

// A screen of an animation, and how long it shows.
struct AnimationFrame
{
    ScreenPlanes planes{};
    int milliseconds = 1000;

    friend bool operator==(const AnimationFrame &, const AnimationFrame &) = default;
};

// The frames, in their order, as one animated GIF: each a frame of its
// screen's picture at `scale`, shown its own time (see GifAnimation). The
// colour table is white and black when every picture is, else the four grays.
// Empty for no screen, and when `progress` cancelled.
std::vector<std::uint8_t> EncodeScreenAnimation(std::span<const AnimationFrame> frames, int scale,
                                                const SaveProgress &progress = {});
// Writes them so to a file of that name: none when the encoding is empty (no
// frames, or the save stopped), and then false. The file replaces one of that
// name only once it is whole; errors as SavePicture's.
bool SaveScreenAnimation(std::span<const AnimationFrame> frames, int scale, const std::string &fileName, Files &files,
                         const SaveProgress &progress = {});
// The same with every screen shown `seconds`.
bool SaveScreenAnimation(std::span<const ScreenPlanes> screens, int scale, double seconds, const std::string &fileName,
                         Files &files, const SaveProgress &progress = {});
