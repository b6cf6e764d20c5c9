// SPDX-License-Identifier: MIT
#include "posix_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

namespace {

// A name the system can be given: not empty, and no NUL byte that would cut it short.
bool usableName(const std::string &name)
{
    return !name.empty() && name.find('\0') == std::string::npos;
}

bool isFolder(const std::string &name)
{
    struct stat status = {};
    return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

class PosixRecordFile : public RecordFile
{
public:
    explicit PosixRecordFile(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~PosixRecordFile() override { ::close(m_descriptor); }
    PosixRecordFile(const PosixRecordFile &) = delete;
    PosixRecordFile &operator=(const PosixRecordFile &) = delete;

    std::size_t read(std::span<std::uint8_t> into, FileFailure &failure) override
    {
        std::size_t count = 0;
        while (count < into.size()) {
            const ssize_t got = ::read(m_descriptor, into.data() + count, into.size() - count);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failure = {errno, false};
                break;
            }
            if (got == 0)
                break;
            count += static_cast<std::size_t>(got);
        }
        return count;
    }

private:
    int m_descriptor = -1;
};

// Closes the descriptor and removes the file it was made as, unless released.
class PendingFile
{
public:
    PendingFile(int descriptor, std::string name)
        : m_descriptor(descriptor)
        , m_name(std::move(name))
    {
    }
    ~PendingFile()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        if (!m_name.empty())
            ::unlink(m_name.c_str());
    }
    PendingFile(PendingFile &&other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
        , m_name(std::exchange(other.m_name, {}))
    {
    }
    PendingFile &operator=(PendingFile &&) = delete;
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    int descriptor() const { return m_descriptor; }
    bool close()
    {
        const int descriptor = std::exchange(m_descriptor, -1);
        return ::close(descriptor) == 0;
    }
    // Gives the file the name `target`; it is no longer removed then.
    bool renameTo(const std::string &target)
    {
        if (::rename(m_name.c_str(), target.c_str()) != 0)
            return false;
        m_name.clear();
        return true;
    }

private:
    int m_descriptor = -1;
    std::string m_name;
};

// One generator per thread, seeded once: a seed for every name would cost more
// than writing the picture.
char randomLetter()
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::minstd_rand random(std::random_device{}());
    return Letters[random() % (sizeof Letters - 1)];
}

// A new, empty file in `folder` under a name of its own. The kernel applies the
// umask to its mode, as for any new file. On failure returns -1 with errno set.
int createBeside(const std::string &folder, std::string &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Short and hidden: it never nears the name-length limit, whatever the target's name.
        name = folder + "/.corvane-";
        for (int n = 0; n < 8; ++n)
            name += randomLetter();
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

// Every byte is counted: a full disk may accept part of a write and report no error.
bool writeAll(int descriptor, std::span<const std::uint8_t> bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put =
            ::pwrite(descriptor, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        written += static_cast<std::size_t>(put);
    }
    return true;
}

constexpr mode_t SetIdBits = S_ISUID | S_ISGID;

// The new file takes the old one's owner and group where we may give them (the
// group alone when the owner can't be), then its mode, once chown can no longer
// clear bits of it. Set-user-ID and set-group-ID are dropped, as the kernel drops
// them when anyone but root writes to a file. None is worth failing the write for.
void keepOwnerAndMode(int descriptor, const struct stat &old)
{
    if (::fchown(descriptor, old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] const int grouped = ::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
    }
    [[maybe_unused]] const int moded = ::fchmod(descriptor, old.st_mode & 07777 & ~SetIdBits);
}

// What a name stands for when it is written.
struct Target
{
    std::string path;        // the file itself, a symbolic link followed
    bool exists = false;     // a plain file the user may write is there
    struct stat status = {}; // when it exists
};

// Finds where `name` is written, or returns false when nothing may be written
// there. Another program may create, replace or remove that file at any
// moment; each of these is only the ordinary case of a file being there or not.
bool findTarget(const std::string &name, Target &target)
{
    target = {name, false, {}};
    if (::lstat(name.c_str(), &target.status) != 0)
        return errno == ENOENT; // a missing folder shows when the file is made
    if (S_ISLNK(target.status.st_mode)) {
        // An existing file is replaced where it really is: the link keeps
        // pointing at it. A link to nothing has no folder to write beside.
        char *resolved = ::realpath(name.c_str(), nullptr);
        if (resolved == nullptr)
            return false;
        target.path = resolved;
        std::free(resolved);
        if (::stat(target.path.c_str(), &target.status) != 0)
            return errno == ENOENT;
    }
    // Only a plain file is replaced; a folder, a device or a pipe is never renamed over.
    if (!S_ISREG(target.status.st_mode))
        return false;
    // A file we may not write (read-only, no rights) can't be recreated either.
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
        return errno == ENOENT;
    target.exists = true;
    return true;
}

// Overwrites the file where it is, so that its other hard links, its owner and
// the folder's rights stay as they are. Room for the bytes is asked for first,
// so that a full disk leaves the old content whole where the file system can
// tell in advance.
WriteOutcome writeInPlace(const Target &target, std::span<const std::uint8_t> bytes)
{
    const int descriptor = ::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return WriteOutcome::CannotCreate;
    const auto size = static_cast<off_t>(bytes.size());
    const bool room = ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, size) == 0 || errno == EOPNOTSUPP;
    bool good = room && writeAll(descriptor, bytes) && ::ftruncate(descriptor, size) == 0;
    if (good && (target.status.st_mode & SetIdBits) != 0) {
        [[maybe_unused]] const int moded = ::fchmod(descriptor, target.status.st_mode & 07777 & ~SetIdBits);
    }
    // Some file systems report a full disk only when the data reach it.
    good = good && ::fsync(descriptor) == 0;
    good = ::close(descriptor) == 0 && good;
    return good ? WriteOutcome::Written : WriteOutcome::ShortWrite;
}

// The bytes in a new file beside the target, with the old file's owner and mode.
// When no new file may be made there but the old one may be written, or when
// the old file has other hard links, writes it in place instead: then `pending`
// stays empty.
WriteOutcome writeBeside(const std::string &name, std::span<const std::uint8_t> bytes,
                         std::optional<PendingFile> &pending, Target &target)
{
    if (!usableName(name) || !findTarget(name, target))
        return WriteOutcome::CannotCreate;
    if (target.exists && target.status.st_nlink > 1)
        return writeInPlace(target, bytes);
    std::string temporary;
    const int descriptor = createBeside(FolderOf(target.path), temporary);
    if (descriptor < 0) {
        if (target.exists && (errno == EACCES || errno == EPERM))
            return writeInPlace(target, bytes);
        return WriteOutcome::CannotCreate;
    }
    pending.emplace(descriptor, temporary);
    if (!writeAll(descriptor, bytes))
        return WriteOutcome::ShortWrite;
    if (target.exists)
        keepOwnerAndMode(descriptor, target.status);
    return WriteOutcome::Written;
}

// Waiting files: the new file, the name it takes, its file system.
struct Waiting
{
    std::size_t id = 0;
    PendingFile file;
    std::string target;
    dev_t device = 0;
};

// As many waiting files as the descriptors allow beside the program's own.
std::size_t waitingLimit()
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 8, 1024);
}

bool inMemory(int descriptor)
{
    struct statfs system = {};
    return ::fstatfs(descriptor, &system) == 0 && (system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC);
}

class PosixWriteBatch : public WriteBatch
{
public:
    WriteOutcome stage(std::size_t id, const std::string &name, std::span<const std::uint8_t> bytes) override
    {
        std::optional<PendingFile> pending;
        Target target;
        WriteOutcome outcome = writeBeside(name, bytes, pending, target);
        if (outcome == WriteOutcome::Written && pending && inMemory(pending->descriptor())) {
            // No crash keeps a file system in memory, and it reports a full
            // one at the write: there is nothing to flush or to wait for.
            outcome = !pending->close()                ? WriteOutcome::ShortWrite
                      : pending->renameTo(target.path) ? WriteOutcome::Written
                                                       : WriteOutcome::CannotCreate;
            pending.reset();
        }
        if (!pending) { // written in place or in memory, or failed: final
            if (outcome == WriteOutcome::Written) {
                const std::lock_guard lock(m_mutex);
                m_settled.emplace_back(id, outcome);
            }
            return outcome;
        }
        if (outcome != WriteOutcome::Written)
            return outcome;
        // The write-out starts now and runs while other files are made; the
        // commit waits for all of it at once.
        struct stat status = {};
        if (::sync_file_range(pending->descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE) != 0
            || ::fstat(pending->descriptor(), &status) != 0)
            return WriteOutcome::ShortWrite;
        const std::lock_guard lock(m_mutex);
        m_waiting.push_back({id, std::move(*pending), target.path, status.st_dev});
        return WriteOutcome::Written;
    }

    bool full() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting.size() >= m_limit;
    }

    std::vector<std::pair<std::size_t, WriteOutcome>> commit() override
    {
        std::vector<Waiting> waiting;
        std::vector<std::pair<std::size_t, WriteOutcome>> outcomes;
        {
            const std::lock_guard lock(m_mutex);
            waiting = std::exchange(m_waiting, {});
            outcomes = std::exchange(m_settled, {});
        }
        // One flush per file system. When it fails, each file's own flush tells
        // whether the failure was its own (the file system's report covers every
        // file on it, other programs' too).
        std::map<dev_t, bool> flushed;
        for (const Waiting &file : waiting)
            if (!flushed.contains(file.device))
                flushed[file.device] = ::syncfs(file.file.descriptor()) == 0;
        for (Waiting &file : waiting) {
            bool good = flushed.at(file.device) || ::fsync(file.file.descriptor()) == 0;
            good = file.file.close() && good;
            outcomes.emplace_back(file.id, !good                             ? WriteOutcome::ShortWrite
                                           : file.file.renameTo(file.target) ? WriteOutcome::Written
                                                                             : WriteOutcome::CannotCreate);
        }
        return outcomes;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Waiting> m_waiting;
    std::vector<std::pair<std::size_t, WriteOutcome>> m_settled;
    const std::size_t m_limit = waitingLimit();
};

} // namespace

std::unique_ptr<RecordFile> PosixFiles::openExisting(const std::string &name, OpenAccess access, FileFailure &failure)
{
    if (!usableName(name)) {
        failure = {ENOENT, false};
        return nullptr;
    }
    // Non-blocking, so that a named pipe or a device given by mistake can't hang the program.
    const int mode = access == OpenAccess::ReadOnly ? O_RDONLY : O_RDWR;
    const int descriptor = ::open(name.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        failure = {error, error == ENOENT && !isFolder(FolderOf(name))};
        return nullptr;
    }
    // Looked at on the open file, so that a failed open keeps its own cause (a
    // device without its driver) and nothing can change between look and open.
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = errno;
        ::close(descriptor);
        if (S_ISDIR(status.st_mode))
            failure = {EISDIR, false}; // as an open for writing reports it
        else if (status.st_mode != 0)
            failure = {0, false, true};
        else
            failure = {error, false};
        return nullptr;
    }
    return std::make_unique<PosixRecordFile>(descriptor);
}

bool PosixFiles::canCreate(const std::string &name)
{
    Target target;
    if (!usableName(name) || !findTarget(name, target))
        return false;
    // A file with other links is written in place, and so is one we may write
    // in a folder that takes no new file.
    if (target.exists && target.status.st_nlink > 1)
        return true;
    std::string temporary;
    const int descriptor = createBeside(FolderOf(target.path), temporary);
    if (descriptor < 0)
        return target.exists && (errno == EACCES || errno == EPERM);
    ::close(descriptor);
    ::unlink(temporary.c_str());
    return true;
}

WriteOutcome PosixFiles::writeWhole(const std::string &name, std::span<const std::uint8_t> bytes)
{
    std::optional<PendingFile> pending;
    Target target;
    const WriteOutcome outcome = writeBeside(name, bytes, pending, target);
    if (!pending || outcome != WriteOutcome::Written)
        return outcome;
    // Some file systems report a full disk only when the data reach it.
    if (::fsync(pending->descriptor()) != 0 || !pending->close())
        return WriteOutcome::ShortWrite;
    return pending->renameTo(target.path) ? WriteOutcome::Written : WriteOutcome::CannotCreate;
}

std::unique_ptr<WriteBatch> PosixFiles::newWriteBatch()
{
    return std::make_unique<PosixWriteBatch>();
}

bool PosixFiles::sameFile(const std::string &first, const std::string &second)
{
    if (!usableName(first) || !usableName(second))
        return false;
    if (first == second)
        return true;
    struct stat one = {};
    struct stat other = {};
    return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev
           && one.st_ino == other.st_ino;
}

std::optional<FileIdentity> PosixFiles::identity(const std::string &name)
{
    struct stat status = {};
    if (!usableName(name) || ::stat(name.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}
