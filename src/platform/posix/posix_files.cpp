// SPDX-License-Identifier: MIT
#include "posix_files.h"

#include "run_stamp.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <shared_mutex>
#include <string_view>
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

    ReadResult read(std::span<std::uint8_t> into) override
    {
        ReadResult result;
        while (result.count < into.size()) {
            const ssize_t got = ::read(m_descriptor, into.data() + result.count, into.size() - result.count);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                result.failure = {errno};
                break;
            }
            if (got == 0)
                break;
            result.count += static_cast<std::size_t>(got);
        }
        return result;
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
        , m_status(other.m_status)
    {
    }
    PendingFile &operator=(PendingFile &&) = delete;
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    int descriptor() const { return m_descriptor; }
    const std::string &name() const { return m_name; }
    // As made: its owner, mode and file system, once read.
    const struct stat &status() const { return m_status; }
    bool readStatus() { return ::fstat(m_descriptor, &m_status) == 0; }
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
    struct stat m_status = {};
};

// One generator per thread, seeded once: a seed for every name would cost more
// than writing the picture.
char randomLetter()
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::minstd_rand random(std::random_device{}());
    return Letters[random() % (sizeof Letters - 1)];
}

constexpr std::string_view TemporaryPrefix = ".corvane-";

// This run's stamp in its temporaries' names, so that a later run may remove
// those that a killed run left (RemoveLeftByOverRuns); none when /proc can't tell.
const std::string &runPart()
{
    thread_local const std::string part = [] {
        const std::optional<std::string> stamp = RunStamp();
        return stamp ? *stamp + "-" : std::string();
    }();
    return part;
}

// The first time this run writes into a folder, the temporaries that runs now
// over for sure left there go.
void removeLeftoversOnce(const std::string &folder)
{
    static std::mutex mutex;
    static std::set<std::string> cleaned;
    {
        const std::lock_guard lock(mutex);
        if (!cleaned.insert(folder).second)
            return;
    }
    RemoveLeftByOverRuns(folder, TemporaryPrefix, LeftBehind::Files);
}

// A new, empty file in `folder` under a name of its own. The kernel applies the
// umask to its mode, as for any new file. On failure returns -1 with errno set.
int createBeside(const std::string &folder, std::string &name)
{
    removeLeftoversOnce(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Short and hidden: it never nears the name-length limit, whatever the target's name.
        name = folder + "/";
        name.append(TemporaryPrefix).append(runPart());
        for (int n = 0; n < 8; ++n)
            name += randomLetter();
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

// Every byte is counted: a full disk may accept part of a write and report no
// error. On failure returns errno.
int writeAll(int descriptor, std::span<const std::uint8_t> bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put =
            ::pwrite(descriptor, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return errno;
        if (put == 0)
            return ENOSPC;
        written += static_cast<std::size_t>(put);
    }
    return 0;
}

constexpr mode_t SetIdBits = S_ISUID | S_ISGID;

// The new file takes the old one's owner and group where we may give them (the
// group alone when the owner can't be), then its mode, once chown can no longer
// clear bits of it. Set-user-ID and set-group-ID are dropped, as the kernel drops
// them when anyone but root writes to a file. None is worth failing the write for.
// What the new file already has as made (most often all of it) is left alone.
void keepOwnerAndMode(const PendingFile &file, const struct stat &old)
{
    const struct stat &made = file.status();
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        if (::fchown(file.descriptor(), old.st_uid, old.st_gid) != 0) {
            [[maybe_unused]] const int grouped = ::fchown(file.descriptor(), static_cast<uid_t>(-1), old.st_gid);
        }
    }
    // A new file has no set-ID bit for chown to clear, so its mode is still as made.
    const mode_t mode = old.st_mode & 07777 & ~SetIdBits;
    if ((made.st_mode & 07777) != mode) {
        [[maybe_unused]] const int moded = ::fchmod(file.descriptor(), mode);
    }
}

WriteResult cannotCreate(int error)
{
    return {WriteOutcome::CannotCreate, {error}};
}

WriteResult shortWrite(int error)
{
    return {WriteOutcome::ShortWrite, {error}};
}

// As the kernel rules when fs.protected_symlinks is set: in a sticky folder
// that anyone may write, a link is followed only by its owner or when the
// folder's owner made it. Applied here whatever the setting, since a write
// resolves the link itself and the kernel never sees it followed.
bool mayFollow(const std::string &link, const struct stat &status)
{
    struct stat folder = {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0)
        return false;
    constexpr mode_t Shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & Shared) != Shared || status.st_uid == ::geteuid() || status.st_uid == folder.st_uid;
}

constexpr int MaxLinksFollowed = 40; // as the kernel's limit

// The end of the symbolic links that `name` is: the name itself when it is no
// link. Its own lstat comes with it, so that nothing looks it up again.
struct LinkEnd
{
    std::string path;
    int error = 0;           // of the lstat of path
    struct stat status = {}; // when error is 0
    FileFailure failure;     // a link that may not be followed, or one that can't be read, ends the way there
};

// Follows the links that `name` is, each allowed by mayFollow.
LinkEnd followLinks(const std::string &name)
{
    LinkEnd end;
    end.path = name;
    for (int followed = 0;; ++followed) {
        if (::lstat(end.path.c_str(), &end.status) != 0) {
            end.error = errno;
            return end;
        }
        if (!S_ISLNK(end.status.st_mode))
            return end;
        if (followed == MaxLinksFollowed) {
            end.failure = {ELOOP};
            return end;
        }
        if (!mayFollow(end.path, end.status)) {
            end.failure = {.error = EACCES, .folderMissing = false, .notAFile = false, .unsafeLink = true};
            return end;
        }
        const auto size = end.status.st_size > 0 ? end.status.st_size : PATH_MAX;
        std::string target(static_cast<std::size_t>(size) + 1, '\0');
        const ssize_t length = ::readlink(end.path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            end.failure = {length < 0 ? errno : ENAMETOOLONG};
            return end;
        }
        target.resize(static_cast<std::size_t>(length));
        if (target.starts_with('/'))
            end.path = target;
        else
            end.path = FolderOf(end.path).append("/").append(target);
    }
}

FileIdentity identityOf(const struct stat &status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// What a name stands for when it is written, or why nothing may be written there.
struct Target
{
    std::string path;        // the file itself, symbolic links followed
    bool exists = false;     // a plain file the user may write is there
    struct stat status = {}; // when it exists
    FileFailure refused;     // why nothing may be written there; none when something may

    bool writable() const { return refused == FileFailure{}; }
};

// Finds where `name` is written. Another program may create, replace or
// remove that file at any moment; each of these is only the ordinary case of
// a file being there or not.
Target findTarget(const std::string &name)
{
    Target target;
    if (!usableName(name)) {
        target.refused = {ENOENT};
        return target;
    }
    LinkEnd end = followLinks(name);
    target.path = std::move(end.path);
    if (end.failure.error != 0) {
        target.refused = end.failure;
        return target;
    }
    if (end.error != 0) {
        if (end.error != ENOENT) // a missing folder shows when the file is made
            target.refused = {end.error};
        return target;
    }
    target.status = end.status;
    // Only a plain file is replaced; a folder, a device or a pipe is never renamed over.
    if (S_ISDIR(target.status.st_mode)) {
        target.refused = {EISDIR};
        return target;
    }
    if (!S_ISREG(target.status.st_mode)) {
        target.refused = {.error = 0, .folderMissing = false, .notAFile = true, .unsafeLink = false};
        return target;
    }
    // A file we may not write (read-only, no rights) can't be recreated either.
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
        if (errno != ENOENT)
            target.refused = {errno};
        return target;
    }
    target.exists = true;
    return target;
}

// Overwrites the file where it is, so that its other hard links, its owner and
// the folder's rights stay as they are. Room for the bytes is asked for first,
// so that a full disk leaves the old content whole where the file system can
// tell in advance.
WriteResult writeInPlace(const Target &target, std::span<const std::uint8_t> bytes)
{
    const int descriptor = ::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return cannotCreate(errno);
    const auto size = static_cast<off_t>(bytes.size());
    int error = ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, size) == 0 || errno == EOPNOTSUPP ? 0 : errno;
    if (error == 0)
        error = writeAll(descriptor, bytes);
    if (error == 0 && ::ftruncate(descriptor, size) != 0)
        error = errno;
    if (error == 0 && (target.status.st_mode & SetIdBits) != 0) {
        [[maybe_unused]] const int moded = ::fchmod(descriptor, target.status.st_mode & 07777 & ~SetIdBits);
    }
    // Some file systems report a full disk only when the data reach it.
    if (error == 0 && ::fsync(descriptor) != 0)
        error = errno;
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    return error == 0 ? WriteResult{} : shortWrite(error);
}

// The bytes in a new file beside the target, with the old file's owner and mode.
// When no new file may be made there but the old one may be written, or when
// the old file has other hard links, writes it in place instead: then `pending`
// stays empty.
WriteResult writeBeside(const std::string &name, std::span<const std::uint8_t> bytes,
                        std::optional<PendingFile> &pending, Target &target)
{
    target = findTarget(name);
    if (!target.writable())
        return {WriteOutcome::CannotCreate, target.refused};
    if (target.exists && target.status.st_nlink > 1)
        return writeInPlace(target, bytes);
    std::string temporary;
    const int descriptor = createBeside(FolderOf(target.path), temporary);
    if (descriptor < 0) {
        if (target.exists && (errno == EACCES || errno == EPERM))
            return writeInPlace(target, bytes);
        return cannotCreate(errno);
    }
    pending.emplace(descriptor, temporary);
    // Its owner and mode as the folder and the umask made them, and its file system.
    if (!pending->readStatus())
        return cannotCreate(errno);
    if (const int error = writeAll(descriptor, bytes); error != 0)
        return shortWrite(error);
    if (target.exists)
        keepOwnerAndMode(*pending, target.status);
    return {};
}

// Gives the closed new file its name.
WriteResult takeName(PendingFile &file, const std::string &target)
{
    return file.renameTo(target) ? WriteResult{} : cannotCreate(errno);
}

// A waiting file: its write-out started and its descriptor closed; the name
// it takes and its file system.
struct Waiting
{
    std::size_t id = 0;
    PendingFile file;
    std::string target;
    dev_t device = 0;
};

// How many descriptors the batch may hold for the flushes of its file systems,
// leaving most of the limit to the files being read and written.
std::size_t folderLimit()
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 256;
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 1, 256);
}

// Errors that committing the waiting files may cure: their old pictures' room
// goes back to the disk, and the batch's descriptors are closed.
bool curedByCommit(const WriteResult &result)
{
    const int error = result.failure.error;
    return !result.written() && (error == ENOSPC || error == EDQUOT || error == EMFILE || error == ENFILE);
}

class PosixWriteBatch : public WriteBatch
{
public:
    PosixWriteBatch() = default;
    PosixWriteBatch(const PosixWriteBatch &) = delete;
    PosixWriteBatch &operator=(const PosixWriteBatch &) = delete;
    ~PosixWriteBatch() override
    {
        for (const auto &[device, descriptor] : m_folders)
            ::close(descriptor);
    }

    // A file that failed for want of room or descriptors is tried again once,
    // alone: the files under way have ended, and those that wait are committed.
    WriteResult stage(std::size_t id, const std::string &name, std::span<const std::uint8_t> bytes) override
    {
        {
            const std::shared_lock attempt(m_attempts);
            const WriteResult result = stageOnce(id, name, bytes);
            if (!curedByCommit(result))
                return result;
        }
        const std::unique_lock alone(m_attempts);
        settleWaiting();
        return stageOnce(id, name, bytes);
    }

    bool full() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_folders.size() >= m_folderLimit;
    }

    std::vector<std::pair<std::size_t, WriteResult>> commit() override
    {
        settleWaiting();
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_settled, {});
    }

private:
    WriteResult stageOnce(std::size_t id, const std::string &name, std::span<const std::uint8_t> bytes)
    {
        std::optional<PendingFile> pending;
        Target target;
        WriteResult result = writeBeside(name, bytes, pending, target);
        if (result.written() && pending && inMemory(*pending)) {
            // No crash keeps a file system in memory, and it reports a full
            // one at the write: there is nothing to flush or to wait for.
            result = pending->close() ? takeName(*pending, target.path) : shortWrite(errno);
            pending.reset();
        }
        if (!pending) { // written in place or in memory, or failed: final
            if (result.written()) {
                const std::lock_guard lock(m_mutex);
                m_settled.emplace_back(id, result);
            }
            return result;
        }
        if (!result.written())
            return result;
        // The write-out starts now and runs while other files are made; the
        // commit waits for all of it at once, through one descriptor of its
        // file system. The file's own descriptor is closed meanwhile.
        if (::sync_file_range(pending->descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE) != 0 || !pending->close())
            return shortWrite(errno);
        const dev_t device = pending->status().st_dev;
        const std::lock_guard lock(m_mutex);
        if (!m_folders.contains(device)) {
            const int folder = ::open(FolderOf(target.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder < 0)
                return cannotCreate(errno);
            m_folders.emplace(device, folder);
        }
        m_waiting.push_back({id, std::move(*pending), target.path, device});
        return {};
    }

    // Whether the file's file system lives in memory, asked once of each file
    // system: a device number names one for as long as it is mounted.
    bool inMemory(const PendingFile &file)
    {
        const dev_t device = file.status().st_dev;
        {
            const std::lock_guard lock(m_devicesMutex);
            if (const auto known = m_inMemory.find(device); known != m_inMemory.end())
                return known->second;
        }
        struct statfs system = {};
        if (::fstatfs(file.descriptor(), &system) != 0)
            return false; // flushed, and asked again for the next file
        const bool memory = system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC;
        const std::lock_guard lock(m_devicesMutex);
        m_inMemory.emplace(device, memory);
        return memory;
    }

    // Flushes the waiting files and gives them their names, their results kept
    // for the commit.
    void settleWaiting()
    {
        const std::lock_guard flushing(m_flushing);
        std::vector<Waiting> waiting;
        std::map<dev_t, int> folders;
        {
            const std::lock_guard lock(m_mutex);
            waiting = std::exchange(m_waiting, {});
            folders = std::exchange(m_folders, {});
        }
        // One flush per file system. When it fails, each file's own flush tells
        // whether the failure was its own (the file system's report covers every
        // file on it, other programs' too).
        std::map<dev_t, int> flushError;
        for (const auto &[device, folder] : folders) {
            flushError[device] = ::syncfs(folder) == 0 ? 0 : errno;
            ::close(folder);
        }
        std::vector<std::pair<std::size_t, WriteResult>> results;
        for (Waiting &file : waiting) {
            int error = flushError.at(file.device);
            if (error != 0)
                error = fileFlushError(file.file);
            results.emplace_back(file.id, error == 0 ? takeName(file.file, file.target) : shortWrite(error));
        }
        const std::lock_guard lock(m_mutex);
        m_settled.insert(m_settled.end(), results.begin(), results.end());
    }

    static int fileFlushError(const PendingFile &file)
    {
        const int descriptor = ::open(file.name().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0)
            return errno;
        const int error = ::fsync(descriptor) == 0 ? 0 : errno;
        ::close(descriptor);
        return error;
    }

    mutable std::mutex m_mutex;
    std::mutex m_flushing;
    std::shared_mutex m_attempts; // shared by first attempts, held alone by a second
    std::vector<Waiting> m_waiting;
    std::map<dev_t, int> m_folders; // a descriptor of each file system files wait on
    std::vector<std::pair<std::size_t, WriteResult>> m_settled;
    const std::size_t m_folderLimit = folderLimit();
    std::mutex m_devicesMutex;
    std::map<dev_t, bool> m_inMemory;
};

FolderStatus statusOf(const struct stat &status)
{
    return {status.st_uid == ::geteuid(), (status.st_mode & (S_IWGRP | S_IWOTH)) != 0};
}

int closedError(int descriptor, int error)
{
    ::close(descriptor);
    return error;
}

// A screen being written into a data folder, named with this run's stamp.
constexpr std::string_view PartPrefix = ".part-";

class PosixFolder : public Folder
{
public:
    PosixFolder(int descriptor, FolderStatus inside)
        : m_descriptor(descriptor)
        , m_inside(inside)
    {
    }
    ~PosixFolder() override { ::close(m_descriptor); }
    PosixFolder(const PosixFolder &) = delete;
    PosixFolder &operator=(const PosixFolder &) = delete;

    FolderStatus status() override
    {
        struct stat own = {};
        if (::fstat(m_descriptor, &own) != 0)
            return {false, true};
        const FolderStatus now = statusOf(own);
        return {now.ownedByUser && m_inside.ownedByUser, now.othersMayWrite || m_inside.othersMayWrite};
    }

    std::vector<std::string> names() override
    {
        std::vector<std::string> names;
        // A copy of the descriptor shares its position: one listing at a time,
        // each from the start.
        const std::lock_guard lock(m_listing);
        const int copy = ::dup(m_descriptor);
        if (copy < 0)
            return names;
        DIR *folder = ::fdopendir(copy);
        if (folder == nullptr) {
            ::close(copy);
            return names;
        }
        ::rewinddir(folder);
        while (const dirent *entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(folder);
        return names;
    }

    EntryRead read(const std::string &name, std::size_t limit) override
    {
        EntryRead read;
        const int descriptor =
            ::openat(m_descriptor, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) {
            read.failure = {errno};
            return read;
        }
        struct stat status = {};
        if (::fstat(descriptor, &status) != 0) {
            read.failure = {closedError(descriptor, errno)};
            return read;
        }
        if (!S_ISREG(status.st_mode)) {
            ::close(descriptor);
            read.failure = {.error = 0, .folderMissing = false, .notAFile = true, .unsafeLink = false};
            return read;
        }
        read.status = statusOf(status);
        read.bytes.resize(limit + 1);
        PosixRecordFile file(descriptor);
        const ReadResult got = file.read(read.bytes);
        read.bytes.resize(got.count);
        read.failure = got.failure;
        return read;
    }

    WriteResult write(const std::string &name, std::span<const std::uint8_t> bytes) override
    {
        std::string temporary;
        int descriptor = -1;
        for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
            temporary = std::string(PartPrefix).append(runPart());
            for (int n = 0; n < 8; ++n)
                temporary += randomLetter();
            descriptor = ::openat(m_descriptor, temporary.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
            if (descriptor < 0 && errno != EEXIST)
                return cannotCreate(errno);
        }
        if (descriptor < 0)
            return cannotCreate(EEXIST);
        // The umask may take rights away, never give them: the file is the user's alone.
        int error = ::fchmod(descriptor, 0600) == 0 ? 0 : errno;
        if (error == 0)
            error = writeAll(descriptor, bytes);
        if (::close(descriptor) != 0 && error == 0)
            error = errno;
        if (error == 0 && ::renameat(m_descriptor, temporary.c_str(), m_descriptor, name.c_str()) != 0) {
            ::unlinkat(m_descriptor, temporary.c_str(), 0);
            return cannotCreate(errno);
        }
        if (error != 0) {
            ::unlinkat(m_descriptor, temporary.c_str(), 0);
            return shortWrite(error);
        }
        return {};
    }

    WriteResult flush(const std::string &name) override
    {
        const int descriptor = ::openat(m_descriptor, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            return cannotCreate(errno);
        int error = ::fsync(descriptor) == 0 ? 0 : errno;
        ::close(descriptor);
        if (error == 0 && ::fsync(m_descriptor) != 0)
            error = errno;
        return error == 0 ? WriteResult{} : shortWrite(error);
    }

    WriteResult rename(const std::string &from, const std::string &to) override
    {
        if (::renameat(m_descriptor, from.c_str(), m_descriptor, to.c_str()) != 0)
            return cannotCreate(errno);
        return {};
    }

    FileFailure remove(const std::string &name) override
    {
        if (::unlinkat(m_descriptor, name.c_str(), 0) != 0 && errno != ENOENT)
            return {errno};
        return {};
    }

private:
    int m_descriptor = -1;
    FolderStatus m_inside; // of the folders between the base and this one
    std::mutex m_listing;
};

// Makes every missing folder of the path, readable by the user alone, as a
// data folder is made.
int makeFolders(const std::string &path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            return 0;
    }
}

} // namespace

OpenedFolder PosixFiles::openFolder(const std::string &base, const std::vector<std::string> &inside)
{
    if (!usableName(base))
        return {nullptr, {ENOENT}};
    if (const int error = makeFolders(base); error != 0)
        return {nullptr, {error}};
    int descriptor = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return {nullptr, {errno}};
    FolderStatus status;
    for (std::size_t n = 0; n < inside.size(); ++n) {
        const std::string &name = inside[n];
        if (!usableName(name) || name.find('/') != std::string::npos)
            return {nullptr, {closedError(descriptor, EINVAL)}};
        if (::mkdirat(descriptor, name.c_str(), 0700) != 0 && errno != EEXIST)
            return {nullptr, {closedError(descriptor, errno)}};
        const int next = ::openat(descriptor, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // With O_DIRECTORY a link reports "not a folder"; it is told as the link it is.
            int error = errno;
            struct stat link = {};
            if (error == ENOTDIR && ::fstatat(descriptor, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(link.st_mode))
                error = ELOOP;
            return {nullptr, {closedError(descriptor, error)}};
        }
        ::close(descriptor);
        descriptor = next;
        struct stat own = {};
        if (::fstat(descriptor, &own) != 0)
            return {nullptr, {closedError(descriptor, errno)}};
        const FolderStatus here = statusOf(own);
        // The user's own folder, made by hand or by an older umask, is made private;
        // one that others may write is left for the user to look at.
        if (here.ownedByUser && !here.othersMayWrite && (own.st_mode & 07777) != 0700) {
            [[maybe_unused]] const int moded = ::fchmod(descriptor, 0700);
        }
        if (n + 1 < inside.size())
            status = {status.ownedByUser && here.ownedByUser, status.othersMayWrite || here.othersMayWrite};
    }
    // What the writes of a run killed in the middle left.
    RemoveLeftByOverRuns(descriptor, PartPrefix, LeftBehind::Files);
    return {std::make_unique<PosixFolder>(descriptor, status), {}};
}

OpenedFile PosixFiles::openExisting(const std::string &name, OpenAccess access)
{
    if (!usableName(name))
        return {nullptr, {ENOENT}};
    // Non-blocking, so that a named pipe or a device given by mistake can't hang the program.
    const int mode = (access == OpenAccess::ReadOnly ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A link is followed only as a write follows it (mayFollow), whatever the
    // system's setting: it is resolved here, and its end opened without
    // following, so that no link put there meanwhile is followed either.
    int descriptor = ::open(name.c_str(), mode | O_NOFOLLOW);
    if (descriptor < 0 && errno == ELOOP) {
        const LinkEnd end = followLinks(name);
        if (end.failure.error != 0)
            return {nullptr, end.failure};
        descriptor = ::open(end.path.c_str(), mode | O_NOFOLLOW);
    }
    if (descriptor < 0) {
        const int error = errno;
        return {nullptr, {error, error == ENOENT && !isFolder(FolderOf(name))}};
    }
    // Looked at on the open file, so that a failed open keeps its own cause (a
    // device without its driver) and nothing can change between look and open.
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = errno;
        ::close(descriptor);
        if (S_ISDIR(status.st_mode))
            return {nullptr, {EISDIR}}; // as an open for writing reports it
        if (status.st_mode != 0)
            return {nullptr, {0, false, true}};
        return {nullptr, {error}};
    }
    return {std::make_unique<PosixRecordFile>(descriptor), {}};
}

WriteResult PosixFiles::canCreate(const std::string &name)
{
    const Target target = findTarget(name);
    if (!target.writable())
        return {WriteOutcome::CannotCreate, target.refused};
    // A file with other links is written in place, and so is one we may write
    // in a folder that takes no new file.
    if (target.exists && target.status.st_nlink > 1)
        return {};
    std::string temporary;
    const int descriptor = createBeside(FolderOf(target.path), temporary);
    if (descriptor < 0)
        return target.exists && (errno == EACCES || errno == EPERM) ? WriteResult{} : cannotCreate(errno);
    ::close(descriptor);
    ::unlink(temporary.c_str());
    return {};
}

WriteResult PosixFiles::writeWhole(const std::string &name, std::span<const std::uint8_t> bytes)
{
    std::optional<PendingFile> pending;
    Target target;
    const WriteResult result = writeBeside(name, bytes, pending, target);
    if (!pending || !result.written())
        return result;
    // Some file systems report a full disk only when the data reach it.
    if (::fsync(pending->descriptor()) != 0 || !pending->close())
        return shortWrite(errno);
    return takeName(*pending, target.path);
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

WriteTarget PosixFiles::writeTarget(const std::string &name)
{
    if (!usableName(name))
        return {name, std::nullopt};
    const LinkEnd end = followLinks(name);
    // A link not followed is still looked through, as a read would.
    if (end.failure.error != 0)
        return {end.path, identity(end.path)};
    if (end.error != 0)
        return {end.path, std::nullopt};
    return {end.path, identityOf(end.status)};
}

std::optional<FileIdentity> PosixFiles::identity(const std::string &name)
{
    struct stat status = {};
    if (!usableName(name) || ::stat(name.c_str(), &status) != 0)
        return std::nullopt;
    return identityOf(status);
}
