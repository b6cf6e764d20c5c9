// SPDX-License-Identifier: MIT
#pragma once

#include "picture_colours.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// An animated GIF of pictures of the screen, built in memory one frame at a
// time; after each frame its bytes are a whole file, trailer included, that
// loops for ever.
//
// Layout: GIF89a; a logical screen of 131 x scale by 64 x scale pixels with a
// global table of the given colours (padded with black to 2, 4, 16 or 256
// entries: TwoLevelColours give 2, FourGrayColours 4; the LZW minimum code
// size is 2 for both); a NETSCAPE2.0 extension of loop count 0; then for each
// frame a graphic control extension (disposal 1, "leave in place", the
// frame's time in hundredths) and an image of its own rectangle, no local
// table, not interlaced; then the trailer.
//
// The first frame is the whole picture. Each later one holds the smallest
// rectangle of screen pixels that differ from the frame before it, enlarged;
// within it, the pixels that did not change are coded as a transparent index
// that no changed pixel takes, or the index just past the table when every
// colour changed somewhere (a code size of 3 for that frame with four
// colours), or without transparency where that makes hardly fewer runs of one
// index. A picture that changed nothing adds no image but lengthens the time
// of the frame before, as long as the sum fits one frame's time.
class GifAnimation
{
public:
    // Frame times are rounded to hundredths of a second and kept within 0.02
    // (browsers show less as 0.1) and 655.35.
    static constexpr int MinHundredths = 2;
    static constexpr int MaxHundredths = 65535;

    // std::invalid_argument for a scale beyond 1 to 16 or for no colour or
    // more than 256.
    GifAnimation(std::span<const Rgb> colours, int scale);
    ~GifAnimation();
    GifAnimation(const GifAnimation &) = delete;
    GifAnimation &operator=(const GifAnimation &) = delete;

    // Adds the picture, shown for `seconds`. std::invalid_argument, and
    // nothing added, for a pixel whose colour is not in the table; should
    // memory run out (std::bad_alloc), nothing is added either.
    void addFrame(const ImageBitmap &picture, double seconds);
    // The same for the screen's picture (each level its gray), without
    // drawing it; a gray that is not in the table is refused in the same way.
    void addScreen(const ScreenPlanes &screen, double seconds);

    // The pictures added, those that changed nothing among them.
    std::size_t frameCount() const { return m_frames; }

    // The whole file up to now. Without a frame it holds no image: write it
    // only once frameCount() is 1 or more.
    std::span<const std::uint8_t> bytes() const { return m_bytes; }

    // What frame time `seconds` is written as.
    static int Hundredths(double seconds);

private:
    class Stream;
    using Indices = std::array<std::uint8_t, ScreenPixels>;

    // Screen pixels, the right and bottom edges one past.
    struct Rectangle
    {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };

    // The smallest rectangle that holds every pixel that differs; none when
    // none does.
    static std::optional<Rectangle> ChangedArea(const Indices &now, const Indices &before);
    static std::optional<Rectangle> ChangedArea(const ScreenPlanes &now, const ScreenPlanes &before);

    // Adds the picture given as the table index of each screen pixel, which
    // differs from the last frame's only within `changed`.
    void add(const Indices &indices, std::optional<Rectangle> changed, double seconds);
    // Adds the time to the last frame's, if it still fits there.
    bool lengthenLastFrame(int hundredths);
    // The index that codes the unchanged pixels of `area`, or none where
    // coding them as they are is shorter.
    std::optional<std::uint8_t> transparentIndex(const Indices &indices, const Rectangle &area) const;
    // The frame's control extension and image, in place of the trailer, and
    // the trailer after them; nothing added should it fail.
    void appendFrame(const Indices &indices, const Rectangle &area, std::optional<std::uint8_t> transparent,
                     int hundredths);
    // The same at the end of m_bytes, through giflib.
    void encodeFrame(const Indices &indices, const Rectangle &area, std::optional<std::uint8_t> transparent,
                     int hundredths);

    std::vector<Rgb> m_colours;
    std::vector<Rgb> m_table; // m_colours padded to a power of two
    int m_scale = 1;
    // Each level's index in the table, or none.
    std::array<std::optional<std::uint8_t>, 4> m_levelIndices;
    // One giflib writer for every frame, opened again after a failure.
    std::unique_ptr<Stream> m_stream;
    std::vector<std::uint8_t> m_bytes;
    std::optional<Indices> m_last;
    // The screen of the last frame, when it came as one: its changes are
    // found on its planes.
    std::optional<ScreenPlanes> m_lastScreen;
    std::size_t m_frames = 0;
    std::size_t m_lastDelayAt = 0; // offset of the last frame's time in m_bytes
    int m_lastHundredths = 0;
};
