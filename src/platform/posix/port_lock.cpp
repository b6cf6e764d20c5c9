// SPDX-License-Identifier: MIT
#include "port_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace {

constexpr std::size_t BinaryPidBytes = 4;

// The lock files this program holds, by path, and those of them it made.
std::mutex HeldMutex;
// Also holds the paths of locks kept without a file, so a second take of the same port in this
// program is refused even where no lock file could be made. Each path in Made is in Held too.
std::set<std::string> Held;
std::set<std::string> Made;

bool namesThisProgram(const std::string &path);

// exit() (a lost display) destroys no lock: the files this program made go here.
void removeMadeAtExit()
{
    // HeldMutex is not recursive. namesThisProgram may be called under it because it only reads
    // the file; heldHere or holderOf here could lock it a second time.
    const std::lock_guard guard(HeldMutex);
    for (const std::string &path : Made) {
        if (namesThisProgram(path))
            ::unlink(path.c_str());
    }
    Made.clear();
}

bool heldHere(const std::string &path)
{
    const std::lock_guard guard(HeldMutex);
    return Held.contains(path);
}

std::string lockPath(const std::string &folder, const std::string &devicePath)
{
    return folder + "/" + LockFileName(devicePath);
}

// ENOENT when there is no lock file.
int readLock(const std::string &path, std::array<std::uint8_t, 64> &content, std::size_t &size)
{
    size = 0;
    // A symbolic link fails to open instead of being followed, and a named pipe can't make the
    // open wait.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    ssize_t got = 0;
    do
        got = ::read(descriptor, content.data(), content.size());
    while (got < 0 && errno == EINTR);
    // Kept before close, which may overwrite errno.
    const int error = got < 0 ? errno : 0;
    ::close(descriptor);
    size = got > 0 ? static_cast<std::size_t>(got) : 0;
    return error;
}

bool namesThisProgram(const std::string &path)
{
    std::array<std::uint8_t, 64> content{};
    std::size_t size = 0;
    return readLock(path, content, size) == 0 && LockFilePid({content.data(), size}) == ::getpid();
}

LockHolder holderOf(const std::string &path)
{
    std::array<std::uint8_t, 64> content{};
    std::size_t size = 0;
    const int error = readLock(path, content, size);
    if (error == ENOENT)
        return {};
    // A file that exists but can't be read counts as naming nobody, so take refuses the port
    // rather than treating the lock as stale.
    const long pid = error == 0 ? LockFilePid({content.data(), size}) : 0;
    if (pid <= 0)
        return {LockHolder::Kind::Unknown, 0, path};
    // Our own number in a file that Held doesn't list is a leftover of an earlier process, so it
    // counts as no lock and take may remove it.
    if (pid == ::getpid())
        return heldHere(path) ? LockHolder{LockHolder::Kind::Here, pid, {}} : LockHolder{};
    // Signal 0 delivers nothing and only checks that the process exists; EPERM means it does,
    // under another user.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)
        return {LockHolder::Kind::Other, pid, {}};
    return {};
}

bool writeAll(int descriptor, const char *text, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(descriptor, text, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        text += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

std::string LockFileName(const std::string &devicePath)
{
    // "/dev/ttyS0" gives "LCK..ttyS0"; a path outside /dev/ keeps its first slash as '_', so
    // "/tmp/x" gives "LCK.._tmp_x".
    std::string name = devicePath.starts_with("/dev/") ? devicePath.substr(5) : devicePath;
    for (char &c : name) {
        if (c == '/')
            c = '_';
    }
    return "LCK.." + name;
}

long LockFilePid(std::span<const std::uint8_t> content)
{
    const auto binary = [&] {
        std::int32_t number = 0;
        std::memcpy(&number, content.data(), BinaryPidBytes);
        return number > 0 ? long(number) : 0L;
    };
    // Text holds no zero byte, and a binary process number below 2^24 always
    // does: read as text, the bytes of 2613 would be "5\n".
    if (content.size() == BinaryPidBytes && std::find(content.begin(), content.end(), 0) != content.end())
        return binary();
    std::size_t at = 0;
    while (at < content.size() && content[at] == ' ')
        ++at;
    long pid = 0;
    std::size_t digits = 0;
    for (; at < content.size() && content[at] >= '0' && content[at] <= '9' && digits < 10; ++at, ++digits)
        pid = pid * 10 + (content[at] - '0');
    if (digits > 0 && (at == content.size() || content[at] == '\n'))
        return pid;
    return content.size() == BinaryPidBytes ? binary() : 0;
}

PortLock::PortLock(std::string path, bool made)
    : m_path(std::move(path))
    , m_made(made)
{
    static std::once_flag registered;
    if (m_made)
        std::call_once(registered, [] { std::atexit(removeMadeAtExit); });
    const std::lock_guard guard(HeldMutex);
    Held.insert(m_path);
    if (m_made)
        Made.insert(m_path);
}

PortLock::~PortLock()
{
    // The file goes before the path leaves Held. In the other order, another thread's take could
    // see the file as stale and put its own there, which this unlink would then remove.
    if (m_made && namesThisProgram(m_path))
        ::unlink(m_path.c_str());
    const std::lock_guard guard(HeldMutex);
    Held.erase(m_path);
    Made.erase(m_path);
}

PortLock::Taken PortLock::take(const std::string &folder, const std::string &devicePath)
{
    const std::string path = lockPath(folder, devicePath);
    if (heldHere(path))
        return {nullptr, {LockHolder::Kind::Here, ::getpid(), {}}};
    // A stale lock is removed and the new one made in its place; should another
    // program make its own lock in between, the exclusive create fails and its
    // lock is read like any other.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            std::array<char, 16> text{};
            // Process 1234 becomes six spaces, "1234" and a newline: 11 characters, which fit with
            // the closing NUL.
            const int length = std::snprintf(text.data(), text.size(), "%10ld\n", static_cast<long>(::getpid()));
            const bool written = writeAll(descriptor, text.data(), static_cast<std::size_t>(length));
            ::close(descriptor);
            if (!written) {
                // A lock that names nobody would keep everyone out.
                ::unlink(path.c_str());
                // Not marked as made, so neither the destructor nor the exit handler touches a
                // file at this path.
                return {std::unique_ptr<PortLock>(new PortLock(path, false)), {}};
            }
            return {std::unique_ptr<PortLock>(new PortLock(path, true)), {}};
        }
        if (errno != EEXIST)
            break;
        const LockHolder holder = holderOf(path);
        if (holder.kind != LockHolder::Kind::None)
            return {nullptr, holder};
        // ENOENT means that someone else has already removed the stale file, so the next attempt
        // can go ahead.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            break;
    }
    // No lock file of ours can be made here; a live foreign one still counts.
    const LockHolder holder = holderOf(path);
    if (holder.kind != LockHolder::Kind::None)
        return {nullptr, holder};
    return {std::unique_ptr<PortLock>(new PortLock(path, false)), {}};
}

LockHolder PortLock::holder(const std::string &folder, const std::string &devicePath)
{
    return holderOf(lockPath(folder, devicePath));
}
