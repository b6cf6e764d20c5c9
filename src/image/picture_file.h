// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Clipboard;
class Files;
class ImageBitmap;
class PngEncoder;

enum class PictureFormat {
    Bmp, // the 24-bit Windows bitmap the window writes
    Png,
};

// The type a file name asks for by its extension, in any letter case: ".bmp"
// or ".png". A name without an extension (none after the last "/", or a bare
// final ".") gets `withoutExtension`; any other extension gets nothing.
std::optional<PictureFormat> PictureFormatForName(const std::string &fileName, PictureFormat withoutExtension);

inline constexpr int MinPictureScale = 1;
inline constexpr int MaxPictureScale = 16;

// The picture enlarged `scale` times by whole pixels (nearest neighbour): rows
// top-down of red, green, blue bytes, 131 x scale by 64 x scale pixels.
std::vector<std::uint8_t> ScaledRgb(const ImageBitmap &bitmap, int scale);

// The whole file of the picture in that format and scale. At scale 1 a BMP is
// byte for byte what SaveImageToFile writes.
std::vector<std::uint8_t> EncodePicture(const ImageBitmap &bitmap, PictureFormat format, int scale, PngEncoder &png);

// Writes the picture as a file of that format and scale, with the errors of
// SaveImageToFile.
void SavePictureToFile(const ImageBitmap &bitmap, PictureFormat format, int scale, const std::string &fileName,
                       Files &files, PngEncoder &png);

// Puts the picture on the clipboard enlarged `scale` times, and nothing else.
void CopyScaledToClipboard(const ImageBitmap &bitmap, int scale, Clipboard &clipboard);
