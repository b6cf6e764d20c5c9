#include "screen_file.h"

#include "files.h"
#include "in_out_error.h"

#include <algorithm>
#include <span>

namespace {

void readRecord(Files &files, const std::string &name, OpenAccess access, std::span<std::uint8_t> record)
{
    FileFailure failure;
    std::size_t count = 0;
    {
        // Nothing is ever written, but in the window a file that may only be
        // read fails here, as it always has. The file is closed as soon as its
        // record is in.
        const std::unique_ptr<RecordFile> file = files.openExisting(name, access, failure);
        if (!file)
            throw EInOutError(EInOutError::CodeFor(failure));
        count = file->read(record, failure);
    }
    if (failure.error != 0)
        throw EInOutError(EInOutError::CodeFor(failure));
    if (count < record.size())
        throw EInOutError(EInOutError::ReadBeyondEnd);
}

} // namespace

GrayScreenFile ReadGrayScreenFile(Files &files, const std::string &name, OpenAccess access)
{
    GrayScreenFile record{};
    readRecord(files, name, access, record);
    return record;
}

MonoScreenFile ReadMonoScreenFile(Files &files, const std::string &name, OpenAccess access)
{
    MonoScreenFile record{};
    readRecord(files, name, access, record);
    return record;
}

ScreenPlanes PlanesOf(const GrayScreenFile &record)
{
    ScreenPlanes planes{};
    std::copy(record.begin() + ScreenFileHeaderBytes, record.end(), planes.begin());
    return planes;
}

ScreenPlanes PlanesOf(const MonoScreenFile &record)
{
    ScreenPlanes planes{};
    const auto *const plane = record.begin() + ScreenFileHeaderBytes;
    std::copy(plane, record.end(), planes.begin());
    std::copy(plane, record.end(), planes.begin() + PlaneBytes);
    return planes;
}

std::string BitmapFileName(const std::string &name)
{
    const std::size_t found = name.find_last_of("./");
    const bool hasExtension = found != std::string::npos && name[found] == '.';
    return (hasExtension ? name.substr(0, found) : name) + ".BMP";
}
