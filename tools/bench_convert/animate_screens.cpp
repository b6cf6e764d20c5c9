// SPDX-License-Identifier: MIT
// Makes one animated GIF of four-level screen files with Corvane's encoder,
// for tools/bench_convert/bench_pictures.
//   animate_screens SCALE SECONDS OUTPUT.gif SCREEN-FILE...
#include "gif_animation.h"
#include "posix_files.h"
#include "screen_file_conversion.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: animate_screens SCALE SECONDS OUTPUT.gif SCREEN-FILE...\n");
        return 2;
    }
    try {
        PosixFiles files;
        GifAnimation animation(FourGrayColours, std::stoi(argv[1]));
        const double seconds = std::stod(argv[2]);
        ImageBitmap picture;
        for (int i = 4; i < argc; ++i) {
            RenderPlanes(ReadScreenFile(ScreenFileKind::Gray, files, argv[i], OpenAccess::ReadOnly), picture);
            animation.addFrame(picture, seconds);
        }
        if (!files.writeWhole(argv[3], animation.bytes()).written()) {
            std::fprintf(stderr, "animate_screens: %s can't be written\n", argv[3]);
            return 1;
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "animate_screens: %s\n", error.what());
        return 1;
    }
    return 0;
}
