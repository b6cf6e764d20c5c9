// Screen-file bytes of any length through both readers, the rendering and the
// BMP encoding. A file shorter than its record gives code 100; any other gives
// a 25398-byte picture in the four gray colours that decodes to its planes.
#include "fake_files.h"
#include "image_bitmap.h"
#include "image_export.h"
#include "in_out_error.h"
#include "screen_file.h"
#include "screen_planes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::optional<int> LevelOf(const std::uint8_t *bgr)
{
    for (std::size_t level = 0; level < GrayPalette.size(); ++level) {
        const Rgb &colour = GrayPalette[level];
        if (bgr[0] == colour.blue && bgr[1] == colour.green && bgr[2] == colour.red)
            return static_cast<int>(level);
    }
    return std::nullopt;
}

void CheckPicture(const ScreenPlanes &planes)
{
    ImageBitmap bitmap;
    RenderPlanes(planes, bitmap);
    const std::vector<std::uint8_t> file = EncodeBmp(bitmap);
    Require(file.size() == ImageBmpBytes);
    Require(file[0] == 'B' && file[1] == 'M');

    ScreenPlanes decoded{};
    for (int y = 0; y < ScreenHeight; ++y) {
        // Rows are stored bottom-up.
        const std::uint8_t *row =
            file.data() + BmpPixelOffset + static_cast<std::size_t>(ScreenHeight - 1 - y) * ImageBmpRowBytes;
        for (int x = 0; x < ScreenWidth; ++x) {
            const std::optional<int> level = LevelOf(row + 3 * static_cast<std::size_t>(x));
            Require(level.has_value());
            const std::size_t index = static_cast<std::size_t>(y) * PlaneRowBytes + static_cast<std::size_t>(x / 8);
            const auto bit = static_cast<std::uint8_t>(1U << (x % 8));
            if ((*level & 2) != 0)
                decoded[index] = static_cast<std::uint8_t>(decoded[index] | bit);
            if ((*level & 1) != 0)
                decoded[PlaneBytes + index] = static_cast<std::uint8_t>(decoded[PlaneBytes + index] | bit);
        }
        for (std::size_t pad = ImageBitmap::BytesPerLine; pad < ImageBmpRowBytes; ++pad)
            Require(row[pad] == 0);
    }
    // Bits 3..7 of each row's last byte lie beyond column 130.
    constexpr std::uint8_t LastByteMask = 0x07;
    for (std::size_t i = 0; i < ScreenPlanesBytes; ++i) {
        const bool lastOfRow = i % PlaneRowBytes == PlaneRowBytes - 1;
        const std::uint8_t mask = lastOfRow ? LastByteMask : 0xFF;
        Require((decoded[i] & mask) == (planes[i] & mask));
    }
}

template <typename Read>
void CheckReader(FakeFiles &files, std::size_t size, std::size_t recordBytes, Read read)
{
    try {
        const ScreenPlanes planes = PlanesOf(read(files, "screen.GRB", OpenAccess::ReadWrite));
        Require(size >= recordBytes);
        CheckPicture(planes);
    } catch (const EInOutError &error) {
        Require(size < recordBytes);
        Require(error.code() == EInOutError::ReadBeyondEnd);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FakeFiles files;
    files.content["screen.GRB"].assign(data, data + size);
    CheckReader(files, size, GrayRecordBytes, ReadGrayScreenFile);
    CheckReader(files, size, MonoRecordBytes, ReadMonoScreenFile);
    Require(files.openNow == 0);
    return 0;
}
