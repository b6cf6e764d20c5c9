// SPDX-License-Identifier: MIT
#include "serial_device.h"

#include "files.h"
#include "system_error_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

std::string canonical(const std::string &path)
{
    // Given a null buffer, realpath allocates the result, so it is freed here once copied. A path
    // that doesn't resolve gives an empty string.
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

std::string baseName(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Works from the top down by calling itself for the parent first; the empty name, "/" and "." end
// the recursion. The first failure comes back with the folder it concerns.
LinkResult makeFolders(const std::string &folder)
{
    if (folder.empty() || folder == "/" || folder == ".")
        return {};
    struct stat status = {};
    if (::stat(folder.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? LinkResult{} : LinkResult{ENOTDIR, folder};
    if (LinkResult made = makeFolders(FolderOf(folder)); !made.done())
        return made;
    // Another process may make the folder between the stat and this call, so EEXIST counts as
    // success.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return {errno, folder};
    return {};
}

} // namespace

bool NoUartBehind(int descriptor)
{
    serial_struct serial{};
    return ::ioctl(descriptor, TIOCGSERIAL, &serial) == 0 && serial.type == PORT_UNKNOWN;
}

bool NoUartBehind(const std::string &devicePath, const std::string &ttyClassFolder)
{
    std::ifstream type(ttyClassFolder + "/" + baseName(devicePath) + "/type");
    int value = -1;
    // The read is tested apart from the value: PORT_UNKNOWN is 0, and text that is no number also
    // leaves 0 in value.
    return devicePath.starts_with("/dev/") && (type >> value) && value == PORT_UNKNOWN;
}

bool IsCharacterDevice(const std::string &path)
{
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

bool MayRead(const std::string &devicePath)
{
    // access checks the real user and group, not the effective ones.
    return ::access(devicePath.c_str(), R_OK) == 0;
}

std::string ReadingGroup(const std::string &devicePath)
{
    struct stat status = {};
    if (::stat(devicePath.c_str(), &status) != 0 || (status.st_mode & S_IRGRP) == 0)
        return {};
    std::vector<char> buffer(16384);
    group entry{};
    group *found = nullptr;
    // A group without an entry is no error: the call returns 0 and leaves found null. The name it
    // finds lies in buffer, so it is returned as a copy.
    if (::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return found->gr_name;
}

std::string ProcessName(long pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::string StableDeviceName(const std::string &devicePath)
{
    static constexpr char ById[] = "/dev/serial/by-id";
    std::string device = canonical(devicePath);
    DIR *folder = ::opendir(ById);
    if (folder == nullptr)
        return device;
    std::string stable = device;
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = std::string(ById) + "/" + entry->d_name;
        // Both sides are resolved paths, so a link matches however it is written. The first match
        // in readdir's order, which is not sorted, wins.
        if (entry->d_name[0] != '.' && canonical(name) == device) {
            stable = name;
            break;
        }
    }
    ::closedir(folder);
    return stable;
}

std::string SymbolicLinkTarget(const std::string &path)
{
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    // readlink adds no terminator and cuts a long target silently, so a result that fills the
    // buffer is treated as cut and dropped.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return {};
    return {target.data(), static_cast<std::size_t>(length)};
}

LinkResult SetSymbolicLink(const std::string &path, const std::string &target)
{
    struct stat status = {};
    // lstat looks at the link itself, so even a dangling link can be replaced, while a real file
    // or folder is refused.
    if (::lstat(path.c_str(), &status) == 0 && !S_ISLNK(status.st_mode))
        return {EEXIST, path};
    if (target.empty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return {errno, path};
        return {};
    }
    if (LinkResult made = makeFolders(FolderOf(path)); !made.done())
        return made;
    // The new link lies beside the old one, so rename stays within one file system and path never
    // goes missing. The process number keeps two programs apart; a leftover of the same name would
    // make symlink fail.
    const std::string fresh = path + ".new-" + std::to_string(::getpid());
    ::unlink(fresh.c_str());
    if (::symlink(target.c_str(), fresh.c_str()) != 0)
        return {errno, path};
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int error = errno;
        ::unlink(fresh.c_str());
        return {error, path};
    }
    return {};
}
