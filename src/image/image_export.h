// SPDX-License-Identifier: MIT
#pragma once

#include "files.h"
#include "image_bitmap.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class Clipboard;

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
std::vector<std::uint8_t> EncodeBmp(const ImageBitmap &bitmap);

// Writes the picture as a BMP file of that name, replacing a file there only
// once every byte is written. Throws CommandError "Ne peut créer le fichier
// NAME" or "Erreur d'écriture dans le flux".
void SaveImageToFile(const ImageBitmap &bitmap, const std::string &fileName, Files &files);

// Writes the bytes of a picture file as SaveImageToFile does, with its errors.
void SavePictureBytes(std::span<const std::uint8_t> bytes, const std::string &fileName, Files &files);

// Throws SaveImageToFile's error for a write to `fileName` that ended so, its
// details giving the system's words for the cause.
void ThrowUnlessWritten(const WriteResult &result, const std::string &fileName);

// Fails as SavePictureBytes would where no file of that name can be made,
// before there is anything to write.
void CheckPictureFileCanBeMade(const std::string &fileName, Files &files);

// Puts a 131 x 64 copy of the picture on the clipboard, and nothing else.
void CopyImageToClipboard(const ImageBitmap &bitmap, Clipboard &clipboard);
