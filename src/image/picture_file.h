// SPDX-License-Identifier: MIT
#pragma once

#include "files.h"
#include "image_bitmap.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Clipboard;

// The files a picture is saved as, and what the window, corvane-convert and
// corvane-capture call them.
enum class PictureFormat {
    Bmp, // the 24-bit Windows bitmap the window writes
    Png, // indexed: two or four grays
    Gif, // one frame; GifAnimation makes more
};

// The type a file name asks for by its extension, in any letter case: ".bmp",
// ".png" or ".gif". A name without an extension (none after the last "/", or a
// bare final ".") gets `withoutExtension`; any other extension gets nothing.
std::optional<PictureFormat> PictureFormatForName(std::string_view fileName, PictureFormat withoutExtension);

// "bmp", "png" or "gif": the extension of the format's names, in lower case.
std::string PictureSuffix(PictureFormat format);

// "BMP", "PNG" or "GIF", as the messages name the kind of file.
std::string PictureFormatName(PictureFormat format);

// A 24-bit Windows bitmap file: 14-byte file header, 40-byte information
// header, no colour table, then the pixel rows.
inline constexpr std::size_t BmpFileHeaderBytes = 14;
inline constexpr std::size_t BmpInfoHeaderBytes = 40;
inline constexpr std::size_t BmpPixelOffset = BmpFileHeaderBytes + BmpInfoHeaderBytes; // 54
inline constexpr int BmpBitsPerPixel = 24;

// A row's bits rounded up to a whole number of 32-bit words.
constexpr std::size_t BmpRowBytes(int width)
{
    return (static_cast<std::size_t>(width) * BmpBitsPerPixel + 31) / 32 * 4;
}

constexpr std::size_t BmpFileBytes(int width, int height)
{
    return BmpPixelOffset + BmpRowBytes(width) * static_cast<std::size_t>(height);
}

inline constexpr std::size_t ImageBmpRowBytes = BmpRowBytes(ImageBitmap::Width);                    // 396
inline constexpr std::size_t ImageBmpBytes = BmpFileBytes(ImageBitmap::Width, ImageBitmap::Height); // 25398
static_assert(ImageBmpRowBytes == 396 && ImageBmpBytes == 25398);

// The whole bitmap file for a picture of width x height pixels given as rows
// top-down of red, green, blue bytes. Little-endian numbers; the height is
// positive, so the rows are stored bottom-up, the picture's last row first;
// each pixel is blue, green, red; each row is padded with zero bytes to
// BmpRowBytes(width). Reserved fields, resolutions and colour counts are 0.
std::vector<std::uint8_t> EncodeBmp(const std::uint8_t *rgb, int width, int height);

// The 25398-byte file of the picture as it is now.
std::vector<std::uint8_t> EncodeBmp(const ImageBitmap &picture);

// The picture enlarged `scale` times by whole pixels (nearest neighbour): rows
// top-down of red, green, blue bytes, 131 x scale by 64 x scale pixels.
std::vector<std::uint8_t> ScaledRgb(const ImageBitmap &picture, int scale);

// The whole file of the picture in that format, enlarged `scale` times (1 to
// 16; std::invalid_argument otherwise). At scale 1 a BMP is byte for byte what
// SaveImageToFile writes. A PNG or GIF holds the picture's colours as a
// palette (see PictureColours); a PNG of more than 256 colours is 24-bit RGB,
// and a GIF of more than 256 colours can't be made (std::invalid_argument).
std::vector<std::uint8_t> EncodePicture(const ImageBitmap &picture, PictureFormat format, int scale);

// The same bytes for the screen's picture; a PNG or a GIF is made from its
// levels without drawing it.
std::vector<std::uint8_t> EncodeScreen(const ScreenPlanes &screen, PictureFormat format, int scale);

// Writes the picture as EncodePicture makes it to a file of that name,
// replacing a file there only once every byte is written. Throws CommandError
// "Ne peut créer le fichier NAME" or "Erreur d'écriture dans le flux".
void SavePicture(const ImageBitmap &picture, PictureFormat format, int scale, const std::string &fileName,
                 Files &files);

// Puts the picture on the clipboard enlarged `scale` times, and nothing else.
void CopyPicture(const ImageBitmap &picture, int scale, Clipboard &clipboard);

// The picture as the window's Save writes it: a BMP at scale 1.
void SaveImageToFile(const ImageBitmap &picture, const std::string &fileName, Files &files);

// The picture as the window's Copy puts it: 131 x 64 pixels.
void CopyImageToClipboard(const ImageBitmap &picture, Clipboard &clipboard);

// Throws SavePicture's error for a write to `fileName` that ended so, its
// details giving the system's words for the cause.
void ThrowUnlessWritten(const WriteResult &result, const std::string &fileName);

// Fails as SavePicture would where no file of that name can be made, before
// there is anything to write.
void CheckPictureFileCanBeMade(const std::string &fileName, Files &files);
