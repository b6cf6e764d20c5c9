// SPDX-License-Identifier: MIT
#include "picture_file.h"

#include "clipboard.h"
#include "command_error.h"
#include "gif_animation.h"
#include "picture_colours.h"
#include "png_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace {

// Turns the picture or the screen's planes into BMP, PNG or GIF bytes, and sends them to a file or
// pixels to the clipboard. A save runs from SavePicture through EncodePicture, which enlarges with
// ScaledRgb where the format's encoder doesn't do so itself, to Files, whose result
// ThrowUnlessWritten turns into a CommandError. The names and extensions of the formats come from
// one table, read in both directions.
struct FormatNames
{
    PictureFormat format;
    const char *suffix;
    const char *name;
};

constexpr std::array<FormatNames, 3> Formats{{
    {PictureFormat::Bmp, "bmp", "BMP"},
    {PictureFormat::Png, "png", "PNG"},
    {PictureFormat::Gif, "gif", "GIF"},
}};

// The search result is used without a test for the end, so each PictureFormat value needs its row
// in Formats.
const FormatNames &NamesOf(PictureFormat format)
{
    return *std::find_if(Formats.begin(), Formats.end(), [format](const FormatNames &f) { return f.format == format; });
}

void CheckScale(int scale)
{
    if (scale < MinPictureScale || scale > MaxPictureScale)
        throw std::invalid_argument("picture scale out of range");
}

// The system's words for the cause where it gave one, else what may have caused it.
ErrorDetails detailsOf(const std::string &fileName, const FileFailure &failure, const char *guess, const char *hint)
{
    if (failure == FileFailure{})
        return {fileName, guess, hint};
    return {fileName, FailureText(failure), hint, true};
}

CommandError CannotCreate(const std::string &fileName, const FileFailure &failure)
{
    return {"Ne peut créer le fichier %s",
            {fileName},
            detailsOf(fileName, failure,
                      "no file could be made under that name (a missing folder, no rights to write there, a "
                      "read-only file or disk, or a folder of that name)",
                      "")};
}

} // namespace

std::optional<PictureFormat> PictureFormatForName(std::string_view fileName, PictureFormat withoutExtension)
{
    const std::size_t slash = fileName.rfind('/');
    const std::size_t dot = fileName.rfind('.');
    // Only a dot in the last path component counts: "a.b/out" and "out." both get
    // withoutExtension, while ".png" alone is taken as a PNG name.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) || dot + 1 == fileName.size())
        return withoutExtension;
    std::string suffix(fileName.substr(dot + 1));
    // tolower is undefined for negative values other than EOF, which a plain char can hold for
    // accented letters, hence the cast to unsigned char.
    for (char &c : suffix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const FormatNames &names : Formats)
        if (suffix == names.suffix)
            return names.format;
    // An unknown extension such as ".txt" doesn't fall back to withoutExtension, so the caller can
    // tell it from a missing one.
    return std::nullopt;
}

std::string PictureSuffix(PictureFormat format)
{
    return NamesOf(format).suffix;
}

std::string PictureFormatName(PictureFormat format)
{
    return NamesOf(format).name;
}

std::vector<std::uint8_t> ScaledRgb(const ImageBitmap &picture, int scale)
{
    CheckScale(scale);
    const auto factor = static_cast<std::size_t>(scale);
    const std::size_t width = ImageBitmap::Width * factor;
    const std::size_t lineBytes = 3 * width;
    // At scale 2 a line is 786 bytes and there are 128 of them, 100608 bytes in all.
    std::vector<std::uint8_t> rgb(lineBytes * ImageBitmap::Height * factor);
    for (std::size_t y = 0; y < ImageBitmap::Height; ++y) {
        const std::uint8_t *source = picture.rgbData() + y * ImageBitmap::BytesPerLine;
        std::uint8_t *line = rgb.data() + y * factor * lineBytes;
        // Pixel x fills columns x * factor to x * factor + factor - 1 of the first line only: at
        // scale 3, pixel 2 goes to columns 6, 7 and 8.
        for (std::size_t x = 0; x < ImageBitmap::Width; ++x)
            for (std::size_t k = 0; k < factor; ++k)
                std::copy_n(source + 3 * x, 3, line + 3 * (x * factor + k));
        // The other lines of this row of pixels are copies of the first.
        for (std::size_t k = 1; k < factor; ++k)
            std::copy_n(line, lineBytes, line + k * lineBytes);
    }
    return rgb;
}

std::vector<std::uint8_t> EncodePicture(const ImageBitmap &picture, PictureFormat format, int scale)
{
    // Checked ahead of the switch, so a bad scale fails the same way for every format and before
    // any work on the pixels.
    CheckScale(scale);
    switch (format) {
    case PictureFormat::Bmp:
        if (scale == 1)
            return EncodeBmp(picture);
        // The temporary from ScaledRgb lives until the end of the full expression, so its data()
        // stays valid while EncodeBmp reads it.
        return EncodeBmp(ScaledRgb(picture, scale).data(), ImageBitmap::Width * scale, ImageBitmap::Height * scale);
    case PictureFormat::Png:
        // The indexed picture goes in at its own size, as EncodePng enlarges the indices itself;
        // only the RGB fallback needs pixels enlarged beforehand.
        if (const std::optional<IndexedPicture> indexed = PictureColours(picture))
            return EncodePng(*indexed, scale);
        return EncodePngRgb(ScaledRgb(picture, scale).data(), ImageBitmap::Width * scale, ImageBitmap::Height * scale);
    case PictureFormat::Gif:
        break;
    }
    const std::optional<IndexedPicture> indexed = PictureColours(picture);
    // Unlike PNG, GIF has no 24-bit form to fall back on.
    if (!indexed)
        throw std::invalid_argument("a GIF holds at most 256 colours");
    GifAnimation gif(indexed->colours, scale);
    gif.addFrame(picture, 0);
    // Copies the bytes out, since gif is destroyed on return.
    return {gif.bytes().begin(), gif.bytes().end()};
}

std::vector<std::uint8_t> EncodeScreen(const ScreenPlanes &screen, PictureFormat format, int scale)
{
    if (format == PictureFormat::Png) {
        CheckScale(scale);
        return EncodePng(screen, scale);
    }
    if (format == PictureFormat::Gif) {
        // This picks the table by the same test as ScreenColours. The explicit span gives both
        // branches one type, as one table is an array and the other already a span.
        GifAnimation gif(TwoLevelScreen(screen) ? std::span<const Rgb>(TwoLevelColours) : FourGrayColours, scale);
        gif.addScreen(screen, 0);
        return {gif.bytes().begin(), gif.bytes().end()};
    }
    // Only BMP gets here. The local bitmap has no change listener, so the notification at the end
    // of RenderPlanes does nothing.
    ImageBitmap picture;
    RenderPlanes(screen, picture);
    return EncodePicture(picture, format, scale);
}

void SavePicture(const ImageBitmap &picture, PictureFormat format, int scale, const std::string &fileName, Files &files)
{
    // The encoding is finished before writeWhole is entered, so a bad scale or too many colours
    // for a GIF throws with no file touched.
    ThrowUnlessWritten(files.writeWhole(fileName, EncodePicture(picture, format, scale)), fileName);
}

void CopyPicture(const ImageBitmap &picture, int scale, Clipboard &clipboard)
{
    // At scale 1 the picture's own bytes are passed without an enlarged copy. Any other value goes
    // through ScaledRgb, which throws for one out of range before the clipboard is called.
    if (scale == 1)
        clipboard.setPicture({picture.rgbData(), ImageBitmap::ByteCount}, ImageBitmap::Width, ImageBitmap::Height);
    else
        clipboard.setPicture(ScaledRgb(picture, scale), ImageBitmap::Width * scale, ImageBitmap::Height * scale);
}

void SaveImageToFile(const ImageBitmap &picture, const std::string &fileName, Files &files)
{
    SavePicture(picture, PictureFormat::Bmp, 1, fileName, files);
}

void CopyImageToClipboard(const ImageBitmap &picture, Clipboard &clipboard)
{
    CopyPicture(picture, 1, clipboard);
}

void ThrowUnlessWritten(const WriteResult &result, const std::string &fileName)
{
    // Written is the only outcome that returns; ShortWrite leaves the switch for the throw below
    // it.
    switch (result.outcome) {
    case WriteOutcome::Written:
        return;
    case WriteOutcome::CannotCreate:
        throw CannotCreate(fileName, result.failure);
    case WriteOutcome::ShortWrite:
        break;
    }
    throw CommandError("Erreur d'écriture dans le flux", {},
                       detailsOf(fileName, result.failure, "not every byte could be written (the disk may be full)",
                                 "any file of that name keeps what it held before"));
}

void CheckPictureFileCanBeMade(const std::string &fileName, Files &files)
{
    // The trial's result takes the same route as a real write's, so an early failure carries the
    // same message as a later one.
    ThrowUnlessWritten(files.canCreate(fileName), fileName);
}
