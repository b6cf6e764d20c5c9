#include "posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace {

// A name the system can be given: not empty, and no NUL byte that would cut it short.
bool usableName(const std::string &name)
{
    return !name.empty() && name.find('\0') == std::string::npos;
}

std::string folderOf(const std::string &name)
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return name.substr(0, slash);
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
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    int descriptor() const { return m_descriptor; }
    const std::string &name() const { return m_name; }
    bool close()
    {
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        return ::close(descriptor) == 0;
    }
    void keep() { m_name.clear(); }

private:
    int m_descriptor = -1;
    std::string m_name;
};

// A new, empty file in `folder` under a name of its own. The kernel applies the
// umask to its mode, as for any new file.
int createBeside(const std::string &folder, std::string &name)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::minstd_rand random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Short and hidden: it never nears the name-length limit, whatever the target's name.
        name = folder + "/.corvane-";
        for (int n = 0; n < 8; ++n)
            name += Letters[pick(random)];
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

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
        failure = {error, error == ENOENT && !isFolder(folderOf(name))};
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

namespace {

// Where a file of that name is written: the name itself, or for an existing
// file the place it really is, so that a symbolic link keeps pointing at it.
// Empty where no file can be made under that name.
std::string writeTarget(const std::string &name, struct stat &status, bool &exists)
{
    if (!usableName(name))
        return {};
    exists = ::stat(name.c_str(), &status) == 0;
    if (exists) {
        char *resolved = ::realpath(name.c_str(), nullptr);
        if (resolved == nullptr)
            return {};
        std::string target = resolved;
        std::free(resolved);
        // Only a plain file is replaced; a folder, a device or a pipe is never renamed over.
        if (!S_ISREG(status.st_mode))
            return {};
        // A file we may not write (read-only, no rights) can't be recreated either.
        const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (probe < 0)
            return {};
        ::close(probe);
        return target;
    }
    // A symbolic link to nothing: there is no file to replace beside its target.
    if (::lstat(name.c_str(), &status) == 0)
        return {};
    return name;
}

} // namespace

bool PosixFiles::canCreate(const std::string &name)
{
    struct stat status = {};
    bool exists = false;
    const std::string target = writeTarget(name, status, exists);
    if (target.empty())
        return false;
    std::string temporary;
    const int descriptor = createBeside(folderOf(target), temporary);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    ::unlink(temporary.c_str());
    return true;
}

WriteOutcome PosixFiles::writeWhole(const std::string &name, std::span<const std::uint8_t> bytes)
{
    struct stat status = {};
    bool exists = false;
    const std::string target = writeTarget(name, status, exists);
    if (target.empty())
        return WriteOutcome::CannotCreate;

    std::string temporary;
    const int descriptor = createBeside(folderOf(target), temporary);
    if (descriptor < 0)
        return WriteOutcome::CannotCreate;
    PendingFile pending(descriptor, temporary);

    // Every byte is counted: a full disk may accept part of a write and report no error.
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(pending.descriptor(), bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return WriteOutcome::ShortWrite;
        written += static_cast<std::size_t>(put);
    }
    if (exists) {
        // The new file takes the old one's mode and, where we may give it, its owner;
        // neither is worth failing the write for.
        [[maybe_unused]] const int moded = ::fchmod(pending.descriptor(), status.st_mode & 07777);
        [[maybe_unused]] const int owned = ::fchown(pending.descriptor(), status.st_uid, status.st_gid);
    }
    // Some file systems report a full disk only when the data reach it.
    if (::fsync(pending.descriptor()) != 0 || !pending.close())
        return WriteOutcome::ShortWrite;
    if (::rename(pending.name().c_str(), target.c_str()) != 0)
        return WriteOutcome::CannotCreate;
    pending.keep();
    return WriteOutcome::Written;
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
