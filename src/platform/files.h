// SPDX-License-Identifier: MIT
#pragma once

#include "system_error_text.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The folder a name is in, as the system reads the name: "." for a bare name,
// "/" for one in the root.
inline std::string FolderOf(const std::string &name)
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// The cause of a failed open, read or write, as the system reports it.
struct FileFailure
{
    int error = 0;              // an errno value; 0 when nothing failed
    bool folderMissing = false; // with ENOENT: a folder of the path is missing, not the file itself
    bool notAFile = false;      // it opened, but is a device, a pipe or a socket, not a file of its own
    // With EACCES: a symbolic link that the kernel's protected_symlinks rule
    // would not follow (another user's, in a sticky folder anyone may write).
    bool unsafeLink = false;

    friend bool operator==(const FileFailure &, const FileFailure &) = default;
};

// The system's words for a failure ("Is a directory"), and why a link was not followed.
inline std::string FailureText(const FileFailure &failure)
{
    if (failure.notAFile)
        return "not a file of its own: a device, a pipe or a socket";
    std::string text = SystemErrorText(failure.error);
    if (failure.unsafeLink)
        text += ": a symbolic link that another user made in a folder anyone may write is not followed";
    return text;
}

// How many bytes a read brought, and the cause when it failed before its end.
struct ReadResult
{
    std::size_t count = 0;
    FileFailure failure;
};

// A file open for reading. Destroying it closes the file.
class RecordFile
{
public:
    virtual ~RecordFile() = default;

    // Reads from the current position until `into` is full or the file ends. On
    // failure, what came before it and the cause.
    virtual ReadResult read(std::span<std::uint8_t> into) = 0;
};

// A file opened for reading, or why it could not be.
struct OpenedFile
{
    std::unique_ptr<RecordFile> file; // none on failure
    FileFailure failure;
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

// Where a write to a name lands: the name itself, or the end of the symbolic
// links it is (the file they lead to may not be there yet), and the file there.
struct WriteTarget
{
    std::string path;
    std::optional<FileIdentity> file; // nothing when no file or folder is there
};

enum class WriteOutcome {
    Written,      // every byte is in the file of that name
    CannotCreate, // no file could be made there (missing folder, no rights, read-only, bad name)
    ShortWrite,   // not every byte could be written (full disk, I/O error)
};

// How a write ended, and the system's cause when it failed.
struct WriteResult
{
    WriteOutcome outcome = WriteOutcome::Written;
    FileFailure failure;

    bool written() const { return outcome == WriteOutcome::Written; }
    friend bool operator==(const WriteResult &, const WriteResult &) = default;
};

// Pictures written together, made durable once for all of them rather than
// file by file. Each file's bytes go at once to a new file beside its name;
// commit flushes them to the disk and only then gives each its name, so that
// neither a crash nor a full disk leaves a partial picture in place of a good one.
class WriteBatch
{
public:
    // Removes every new file that has not taken its name.
    virtual ~WriteBatch() = default;

    // Writes `bytes` for the file `name`, to take its name at the next commit.
    // Written: the bytes wait for the commit, which tells how that ends. Any
    // other outcome is final and leaves nothing new behind. Safe to call from
    // several threads at once.
    virtual WriteResult stage(std::size_t id, const std::string &name, std::span<const std::uint8_t> bytes) = 0;

    // Whether the batch should be committed before it grows (it holds as many
    // descriptors as the limit on them allows).
    virtual bool full() const = 0;

    // Flushes every waiting file, then gives each its name: the final result of
    // each file staged since the last commit, by its id.
    virtual std::vector<std::pair<std::size_t, WriteResult>> commit() = 0;
};

// Who may change a folder: whether the program's own user owns it, and
// whether anyone else may write to it (its group or others).
struct FolderStatus
{
    bool ownedByUser = true;
    bool othersMayWrite = false;

    bool trusted() const { return ownedByUser && !othersMayWrite; }
    friend bool operator==(const FolderStatus &, const FolderStatus &) = default;
};

// What reading one entry of a folder brought: at most the limit asked for and
// one byte more (so that a file too long shows), or why it was not read. A
// symbolic link is never followed (ELOOP), and a folder, device, pipe or socket
// is no file of its own (notAFile); neither is opened for reading.
struct EntryRead
{
    std::vector<std::uint8_t> bytes;
    FileFailure failure;
    FolderStatus status; // of the file itself, when it was read
};

// A folder opened once, every name in it looked up relative to it and never
// through a symbolic link, so that nothing done there leaves it whatever is
// renamed or linked around it. Safe to use from several threads at once.
class Folder
{
public:
    virtual ~Folder() = default;

    virtual FolderStatus status() = 0;
    // The names in it, "." and ".." aside, in no particular order.
    virtual std::vector<std::string> names() = 0;
    virtual EntryRead read(const std::string &name, std::size_t limit) = 0;
    // Makes `bytes` the file `name`, readable and writable by the user alone:
    // written to a new hidden file first, which takes the name once whole, so
    // that the name never holds part of them. Not flushed to the disk: see flush.
    virtual WriteResult write(const std::string &name, std::span<const std::uint8_t> bytes) = 0;
    // Flushes the file `name` and the folder's list of names to the disk.
    virtual WriteResult flush(const std::string &name) = 0;
    // Gives the file `from` the name `to`, at once; one of that name is replaced.
    virtual WriteResult rename(const std::string &from, const std::string &to) = 0;
    // Removes the file, never a folder; one that is not there is no failure.
    virtual FileFailure remove(const std::string &name) = 0;
};

// A folder opened, or why it could not be.
struct OpenedFolder
{
    std::unique_ptr<Folder> folder; // none on failure
    FileFailure failure;
};

// Files by name; names are bytes, as the file system spells them.
class Files
{
public:
    virtual ~Files() = default;

    // Opens an existing file, which must be a plain file: a folder fails as it
    // would for writing (EISDIR), a device, pipe or socket with notAFile, and
    // nothing is read from either.
    virtual OpenedFile openExisting(const std::string &name, OpenAccess access) = 0;

    // Makes `bytes` the whole content of the file `name`, creating it or replacing
    // what it held. The bytes go to a new file beside it, which takes the name only
    // once every byte is on the disk: on failure a file of that name keeps its old
    // content and nothing new is left behind. Two cases are written in place
    // instead, every byte still counted: a file with other hard links, which
    // must see the new picture too, and a file the user may write in a folder
    // where no new file may be made.
    // A symbolic link is written through only where the kernel's protected_symlinks
    // rule would follow it, whatever the system's setting.
    virtual WriteResult writeWhole(const std::string &name, std::span<const std::uint8_t> bytes) = 0;

    // Whether both names lead to one and the same existing file (the same name,
    // a symbolic or a hard link).
    virtual bool sameFile(const std::string &first, const std::string &second) = 0;

    // A batch of writes that pays for durability once. Files that can't do
    // better write each file whole at once, as writeWhole does.
    virtual std::unique_ptr<WriteBatch> newWriteBatch();

    // Whether writeWhole could make a file of that name now: its folder is there
    // and takes new files, and the name is no folder, device or file that may
    // not be replaced. Leaves nothing behind. Written, or why not.
    virtual WriteResult canCreate(const std::string &name) = 0;

    // The file or folder that the name leads to, through any links; nothing when
    // there is none.
    virtual std::optional<FileIdentity> identity(const std::string &name) = 0;

    // Where a write to `name` lands, found in one look-up of each name on the way.
    virtual WriteTarget writeTarget(const std::string &name) = 0;

    // The folder `base`/`inside`, each folder of `inside` made when missing,
    // readable by the user alone, and entered without following a link; `base`
    // is followed as any path and made too. Its status tells whether every
    // folder of `inside` is the user's and no one else's to write to. Files
    // that keep no folders have none (ENOTSUP).
    virtual OpenedFolder openFolder(const std::string &base, const std::vector<std::string> &inside);
};

// The batch of files that have no better way: each file is written whole when
// staged.
class ImmediateWriteBatch : public WriteBatch
{
public:
    explicit ImmediateWriteBatch(Files &files)
        : m_files(files)
    {
    }

    WriteResult stage(std::size_t id, const std::string &name, std::span<const std::uint8_t> bytes) override
    {
        const WriteResult result = m_files.writeWhole(name, bytes);
        if (result.written()) {
            const std::lock_guard lock(m_mutex);
            m_written.emplace_back(id, result);
        }
        return result;
    }
    bool full() const override { return true; } // waiting gains nothing here
    std::vector<std::pair<std::size_t, WriteResult>> commit() override
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_written, {});
    }

private:
    Files &m_files;
    std::mutex m_mutex;
    std::vector<std::pair<std::size_t, WriteResult>> m_written;
};

inline OpenedFolder Files::openFolder(const std::string &, const std::vector<std::string> &)
{
    return {nullptr, {ENOTSUP}};
}

inline std::unique_ptr<WriteBatch> Files::newWriteBatch()
{
    return std::make_unique<ImmediateWriteBatch>(*this);
}
