// SPDX-License-Identifier: MIT
#include "screen_file.h"

#include "files.h"
#include "in_out_error.h"
#include "system_error_text.h"

#include <algorithm>
#include <span>

namespace {

// Reads one fixed-size record from the start of a screen file and turns it into a pair of planes.
// The reads go through readStart, which opens, reads and closes the file; it throws EInOutError
// when opening or reading fails, but a short file only shows in the count it returns. The readers
// of a known kind throw on a short count, while the reader by size tells the kind from it.
// PlanesOf then drops the header.
ErrorDetails failureDetails(const std::string &name, const FileFailure &failure)
{
    if (failure.notAFile)
        return {name, "it is a device, a pipe or a socket, not a file of its own", {}};
    // Why the link was not followed, which the command line gives too.
    if (failure.unsafeLink)
        return {name, FailureText(failure), {}, true};
    return {name, SystemErrorText(failure.error), {}};
}

// A file that ends before the record does is most often a screen of the other kind.
ErrorDetails shortFileDetails(const std::string &name, std::size_t count, std::size_t recordBytes)
{
    ErrorDetails details{name,
                         "the file ends after " + std::to_string(count) + " bytes, and this command reads "
                             + std::to_string(recordBytes),
                         {}};
    // Only the exact size counts: 1106 bytes where 2194 were wanted gets the hint, while 1105 or
    // 1500 gets the plain message.
    if (recordBytes == GrayRecordBytes && count == MonoRecordBytes)
        details.hint = TwoLevelFileHint(WindowTwoLevelWay);
    return details;
}

// Returns how many bytes of the record the file holds.
std::size_t readStart(Files &files, const std::string &name, OpenAccess access, std::span<std::uint8_t> record)
{
    // Lives outside the block, so that the opened file is already gone when the result is checked
    // and a failure thrown.
    ReadResult got;
    {
        // Nothing is ever written, but in the window a file that may only be
        // read fails here, as it always has. The file is closed as soon as its
        // record is in.
        const OpenedFile opened = files.openExisting(name, access);
        if (!opened.file)
            throw EInOutError(EInOutError::CodeFor(opened.failure), failureDetails(name, opened.failure));
        got = opened.file->read(record);
    }
    // Checked before the count is handed on, so that a read broken off by an error is not reported
    // as a short file.
    if (got.failure.error != 0)
        throw EInOutError(EInOutError::CodeFor(got.failure), failureDetails(name, got.failure));
    return got.count;
}

void readRecord(Files &files, const std::string &name, OpenAccess access, std::span<std::uint8_t> record)
{
    const std::size_t count = readStart(files, name, access, record);
    if (count < record.size())
        throw EInOutError(EInOutError::ReadBeyondEnd, shortFileDetails(name, count, record.size()));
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

ScreenPlanes ReadScreenFileBySize(Files &files, const std::string &name)
{
    GrayScreenFile record{};
    // The larger record is asked for, so a longer file also gives 2194. A count of 1500 goes on as
    // a two-level screen, of which the first 1106 bytes are used.
    const std::size_t count = readStart(files, name, OpenAccess::ReadOnly, record);
    if (count == GrayRecordBytes)
        return PlanesOf(record);
    if (count < MonoRecordBytes)
        throw EInOutError(EInOutError::ReadBeyondEnd,
                          {name,
                           "the file ends after " + std::to_string(count) + " bytes, and a screen file has at least "
                               + std::to_string(MonoRecordBytes),
                           {}});
    MonoScreenFile mono{};
    std::copy_n(record.begin(), MonoRecordBytes, mono.begin());
    return PlanesOf(mono);
}

std::string TwoLevelFileHint(std::string_view way)
{
    return "this looks like a two-level screen file: use " + std::string(way);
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
    // The same bytes again, so both bits of a pixel are equal and only two of the four levels can
    // occur.
    std::copy(plane, record.end(), planes.begin() + PlaneBytes);
    return planes;
}

std::string BitmapFileName(const std::string &name)
{
    // Whichever of the two comes last decides: "a.b/screen" stops at the slash and becomes
    // "a.b/screen.BMP", while "a.b/screen.GRB" stops at the dot and gives the same name.
    const std::size_t found = name.find_last_of("./");
    const bool hasExtension = found != std::string::npos && name[found] == '.';
    return (hasExtension ? name.substr(0, found) : name) + ".BMP";
}
