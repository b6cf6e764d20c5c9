// SPDX-License-Identifier: MIT
// Writes an asymmetric screen file and, computed here on its own, what Corvane
// must make of it: the BMP file and the picture as raw RGB.
//   screen_fixture gray|mono SCREEN-FILE [BMP-FILE [RGB-FILE]]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int Width = 131, Height = 64, RowBytes = 17, PlaneBytes = RowBytes * Height;

// Distinct patterns in the two planes, so that every level occurs and no
// row, column or plane can be swapped unnoticed.
bool bitOf(int plane, int x, int y)
{
    return plane == 0 ? (x + 2 * y) % 7 == 0 || (x < 20 && y < 10) : (3 * x + y) % 5 == 0 || x > 120;
}

std::vector<std::uint8_t> planeBytes(int plane)
{
    std::vector<std::uint8_t> bytes(PlaneBytes, 0);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (bitOf(plane, x, y)) {
                const int index = y * RowBytes + x / 8;
                bytes[static_cast<std::size_t>(index)] |= static_cast<std::uint8_t>(1 << (x % 8));
            }
    // Bits beyond column 130 mean nothing; set them to show that.
    for (int y = 0; y < Height; ++y) {
        const int index = y * RowBytes + 16;
        bytes[static_cast<std::size_t>(index)] |= 0xF8;
    }
    return bytes;
}

int levelOf(bool gray, int x, int y)
{
    const bool high = bitOf(0, x, y);
    const bool low = gray ? bitOf(1, x, y) : high;
    return 2 * high + low;
}

void save(const std::string &name, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void put(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "gray") != 0 && std::strcmp(argv[1], "mono") != 0)) {
        std::fprintf(stderr, "usage: %s gray|mono SCREEN-FILE [BMP-FILE [RGB-FILE]]\n", argv[0]);
        return 2;
    }
    const bool gray = std::strcmp(argv[1], "gray") == 0;

    std::vector<std::uint8_t> screen;
    screen.reserve(18 + 2 * PlaneBytes);
    for (int i = 0; i < 18; ++i)
        screen.push_back(static_cast<std::uint8_t>(0xA0 + i)); // a header nothing reads
    const std::vector<std::uint8_t> plane0 = planeBytes(0), plane1 = planeBytes(1);
    screen.insert(screen.end(), plane0.begin(), plane0.end());
    if (gray)
        screen.insert(screen.end(), plane1.begin(), plane1.end());
    save(argv[2], screen);

    static const std::uint8_t palette[4] = {255, 120, 80, 0};
    if (argc > 3) {
        std::vector<std::uint8_t> bmp(25398, 0);
        bmp[0] = 'B';
        bmp[1] = 'M';
        put(bmp, 2, 25398, 4);
        put(bmp, 10, 54, 4);
        put(bmp, 14, 40, 4);
        put(bmp, 18, Width, 4);
        put(bmp, 22, Height, 4);
        put(bmp, 26, 1, 2);
        put(bmp, 28, 24, 2);
        put(bmp, 34, 396 * 64, 4);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int index = 54 + (63 - y) * 396 + 3 * x + c;
                    bmp[static_cast<std::size_t>(index)] = palette[levelOf(gray, x, y)];
                }
        save(argv[3], bmp);
    }
    if (argc > 4) {
        std::vector<std::uint8_t> rgb;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                rgb.insert(rgb.end(), 3, palette[levelOf(gray, x, y)]);
        save(argv[4], rgb);
    }
    return 0;
}
