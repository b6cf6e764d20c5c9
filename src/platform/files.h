#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

// The cause of a failed open or read, as the system reports it.
struct FileFailure
{
    int error = 0;              // an errno value; 0 when nothing failed
    bool folderMissing = false; // with ENOENT: a folder of the path is missing, not the file itself
    bool notAFile = false;      // it opened, but is a device, a pipe or a socket, not a file of its own

    friend bool operator==(const FileFailure &, const FileFailure &) = default;
};

// A file open for reading. Destroying it closes the file.
class RecordFile
{
public:
    virtual ~RecordFile() = default;

    // Reads from the current position until `into` is full or the file ends, and
    // returns how many bytes came. On failure sets `failure` and returns what came before it.
    virtual std::size_t read(std::span<std::uint8_t> into, FileFailure &failure) = 0;
};

enum class OpenAccess {
    ReadWrite, // as the window opens a screen file: one the user may only read is refused
    ReadOnly,
};

// Which file a name leads to: the same two for two names mean one file.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
    friend bool operator<(const FileIdentity &one, const FileIdentity &other)
    {
        return one.device != other.device ? one.device < other.device : one.inode < other.inode;
    }
};

enum class WriteOutcome {
    Written,      // every byte is in the file of that name
    CannotCreate, // no file could be made there (missing folder, no rights, read-only, bad name)
    ShortWrite,   // not every byte could be written (full disk, I/O error)
};

// Files by name; names are bytes, as the file system spells them.
class Files
{
public:
    virtual ~Files() = default;

    // Opens an existing file, which must be a plain file: a folder fails as it
    // would for writing (EISDIR), a device, pipe or socket with notAFile, and
    // nothing is read from either. On failure returns nullptr and sets `failure`.
    virtual std::unique_ptr<RecordFile> openExisting(const std::string &name, OpenAccess access,
                                                     FileFailure &failure) = 0;

    // Makes `bytes` the whole content of the file `name`, creating it or replacing
    // what it held. The bytes go to a new file beside it, which takes the name only
    // once every byte is written: on failure a file of that name keeps its old
    // content and nothing new is left behind.
    virtual WriteOutcome writeWhole(const std::string &name, std::span<const std::uint8_t> bytes) = 0;

    // Whether both names lead to one and the same existing file (the same name,
    // a symbolic or a hard link).
    virtual bool sameFile(const std::string &first, const std::string &second) = 0;

    // Whether writeWhole could make a file of that name now: its folder is there
    // and takes new files, and the name is no folder, device or file that may
    // not be replaced. Leaves nothing behind.
    virtual bool canCreate(const std::string &name) = 0;

    // The file or folder that the name leads to, through any links; nothing when
    // there is none.
    virtual std::optional<FileIdentity> identity(const std::string &name) = 0;
};
