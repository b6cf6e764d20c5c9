// SPDX-License-Identifier: MIT
#pragma once

#include "files.h"
#include "screen_planes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The device's screen files: an 18-byte header that nothing reads, then the
// planes in the layout of ScreenPlanes. Only one record from the start of the
// file counts; longer files are fine.
inline constexpr std::size_t ScreenFileHeaderBytes = 18;
inline constexpr std::size_t GrayRecordBytes = ScreenFileHeaderBytes + 2 * PlaneBytes; // 2194
inline constexpr std::size_t MonoRecordBytes = ScreenFileHeaderBytes + PlaneBytes;     // 1106

// A four-level screen: plane 0, then plane 1.
using GrayScreenFile = std::array<std::uint8_t, GrayRecordBytes>;
// A two-level screen: its one plane, which goes into both planes.
using MonoScreenFile = std::array<std::uint8_t, MonoRecordBytes>;

// Open the file (for reading and writing, as the window does, unless told
// otherwise), read one record from its start and close it again. Throw
// EInOutError: the system's cause, 900 for what is no plain file, or 100 for a
// file shorter than the record.
GrayScreenFile ReadGrayScreenFile(Files &files, const std::string &name, OpenAccess access = OpenAccess::ReadWrite);
MonoScreenFile ReadMonoScreenFile(Files &files, const std::string &name, OpenAccess access = OpenAccess::ReadWrite);

// A screen file of either kind, told by its size: 2194 bytes or more is a
// four-level screen, 1106 to 2193 a two-level one. Opened for reading only;
// throws EInOutError as the readers above, 100 for a file under 1106 bytes.
ScreenPlanes ReadScreenFileBySize(Files &files, const std::string &name);

// The hint for a two-level screen file read as a four-level one, naming the way
// to read it: WindowTwoLevelWay in the window's details, an option on the command line.
std::string TwoLevelFileHint(std::string_view way);
inline constexpr std::string_view WindowTwoLevelWay = "convert wb file";

ScreenPlanes PlanesOf(const GrayScreenFile &record);
ScreenPlanes PlanesOf(const MonoScreenFile &record);

// The source's name with the extension of its last component replaced by
// ".BMP", or ".BMP" appended if it has none. "/" is the only separator.
std::string BitmapFileName(const std::string &name);
