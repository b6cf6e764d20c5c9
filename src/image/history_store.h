// SPDX-License-Identifier: MIT
#pragma once

#include "command_error.h"
#include "files.h"
#include "screen_history.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The History kept on disk, in <data home>/corvane/history: each screen a
// four-level screen file of its own (2194 bytes, its 18-byte header zero),
// which corvane-convert and `corvane FILE` read. Everything the History keeps
// beside the screen is in the file's name, which the file takes in one rename
// once whole, so that a crash at any byte leaves either no file or a whole one:
//   SESSIONSTART-PROCESS-PLACE-TIME-FRAMEMS-CRC-SOURCE.grb
// times in microseconds since 1970 (17 digits), the process and the place in
// the session (10 digits each), the frame time in milliseconds, the CRC-32 of
// the file's bytes (8 hexadecimal digits, lower case) and the source, its bytes
// outside [A-Za-z0-9._+,=@] written %XX. The CRC tells a file torn by the
// machine stopping from a whole one. Names beginning ".part-" are files being
// written.
inline constexpr std::size_t HistoryScreenBytes = 2194;
// A name stays within the 255 bytes a file system allows.
inline constexpr std::size_t HistorySourceNameBytes = 170;

// What a screen file name of the History says.
struct HistoryFileName
{
    HistorySession session;
    std::uint32_t place = 0;
    std::chrono::system_clock::time_point time{};
    int frameMilliseconds = 0;
    std::uint32_t checksum = 0;
    std::string source;

    friend bool operator==(const HistoryFileName &, const HistoryFileName &) = default;
};

// The screen's file, header and planes: the bytes the name's CRC is of.
std::vector<std::uint8_t> EncodeHistoryScreen(const ScreenPlanes &planes);
std::uint32_t HistoryChecksum(std::span<const std::uint8_t> bytes);

// The name of the entry's file. Times are kept to the microsecond, and a
// source longer than HistorySourceNameBytes once written is cut short at a
// whole UTF-8 character.
std::string HistoryFileNameOf(const HistoryEntry &entry);
// What a name says, when it is one that HistoryFileNameOf makes.
std::optional<HistoryFileName> ReadHistoryFileName(const std::string &name);

// The base of the data folders: $XDG_DATA_HOME when it is an absolute path,
// else $HOME/.local/share; empty when there is neither.
std::string DataHome(const char *xdgDataHome, const char *home);

// Why the History is not, or not all, kept on disk.
struct HistoryTrouble
{
    enum class Kind {
        CannotWrite, // the folder can't be made or opened, or a screen can't be written
        Untrusted,   // another user owns the folder, or others may write to it
        Skipped,     // entries of the folder that are no screens of the History were left out
    };
    Kind kind = Kind::CannotWrite;
    std::string folder;
    FileFailure failure;     // CannotWrite
    FolderStatus status;     // Untrusted
    std::size_t skipped = 0; // Skipped

    friend bool operator==(const HistoryTrouble &, const HistoryTrouble &) = default;
};

// The French message of a trouble, as the error box shows it, with its details.
CommandError HistoryTroubleError(const HistoryTrouble &trouble);

// What the folder held: its screens, by session, each session's in their
// order, and how many entries were left out.
struct HistoryLoad
{
    std::vector<HistoryEntry> entries;
    std::size_t skipped = 0;
};

class HistoryStore;

// The store opened, or why the History stays in memory for the run.
struct HistoryOpening
{
    std::unique_ptr<HistoryStore> store;
    std::optional<HistoryTrouble> trouble;
};

// The History's folder. Every name is looked up in the folder itself, never
// through a link; nothing but the History's own screens is read back, and
// nothing is removed but the screens asked for. Safe to use from several
// threads at once, and by several programs at once: each writes its own names.
class HistoryStore
{
public:
    // Makes <dataHome>/corvane/history when missing (0700) and opens it, if it
    // is the user's and no one else may write to it.
    static HistoryOpening Open(Files &files, const std::string &dataHome);

    explicit HistoryStore(std::unique_ptr<Folder> folder, std::string path);

    const std::string &path() const { return m_path; }

    // Entries that are not whole History screens of the user's (garbage, a
    // wrong size, a torn file, a link, a folder, another user's file) are
    // left out and counted; none is removed.
    HistoryLoad load();

    // Writes the entry's file; once written, a crash of the program keeps it.
    WriteResult write(const HistoryEntry &entry);
    // Makes it durable: the machine stopping keeps it too.
    WriteResult flush(const HistoryEntry &entry);
    // From one name to the other, as the same screen gets another frame time
    // or place (its planes and source stay): the file is under one of the two
    // names at every moment.
    WriteResult update(const HistoryEntry &before, const HistoryEntry &after);
    FileFailure remove(const HistoryEntry &entry);

private:
    std::unique_ptr<Folder> m_folder;
    std::string m_path;
};
