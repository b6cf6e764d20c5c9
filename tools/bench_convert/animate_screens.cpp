// SPDX-License-Identifier: MIT
// Times Corvane's GIF encoder on four-level screen files, for
// tools/bench_convert/bench_pictures: the screens are read first, then encoded
// ROUNDS times in memory; prints the median time of one encoding, in seconds,
// and writes the animation.
//   animate_screens ROUNDS SCALE SECONDS OUTPUT.gif SCREEN-FILE...
#include "gif_animation.h"
#include "posix_files.h"
#include "screen_file_conversion.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: animate_screens ROUNDS SCALE SECONDS OUTPUT.gif SCREEN-FILE...\n");
        return 2;
    }
    try {
        PosixFiles files;
        const int rounds = std::max(1, std::stoi(argv[1]));
        const int scale = std::stoi(argv[2]);
        const double seconds = std::stod(argv[3]);
        std::vector<ScreenPlanes> screens;
        for (int i = 5; i < argc; ++i)
            screens.push_back(ReadScreenFile(ScreenKind::FourLevel, files, argv[i], OpenAccess::ReadOnly));

        std::vector<double> times;
        std::vector<std::uint8_t> bytes;
        for (int round = 0; round < rounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            GifAnimation animation(FourGrayColours, scale);
            for (const ScreenPlanes &screen : screens)
                animation.addScreen(screen, seconds);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            bytes.assign(animation.bytes().begin(), animation.bytes().end());
        }
        std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
        std::printf("%.6f\n", times[static_cast<std::size_t>(rounds / 2)]);
        if (!files.writeWhole(argv[4], bytes).written()) {
            std::fprintf(stderr, "animate_screens: %s can't be written\n", argv[4]);
            return 1;
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "animate_screens: %s\n", error.what());
        return 1;
    }
    return 0;
}
