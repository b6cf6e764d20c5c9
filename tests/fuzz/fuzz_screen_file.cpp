// SPDX-License-Identifier: MIT
// Screen-file bytes of any length through both readers, the rendering and the
// BMP encoding. A file shorter than its record gives code 100; any other gives
// a 25398-byte picture in the four gray colours that decodes to its planes.
#include "fake_files.h"
#include "in_out_error.h"
#include "picture_oracle.h"
#include "screen_file.h"
#include "screen_planes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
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
