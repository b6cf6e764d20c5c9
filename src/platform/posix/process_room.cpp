// SPDX-License-Identifier: MIT
#include "process_room.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

// A failed getrlimit counts as no limit, the same as RLIM_INFINITY. The soft limit is read, since
// that is the one the system enforces.
std::size_t limitOf(int resource)
{
    struct rlimit limit = {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    return static_cast<std::size_t>(limit.rlim_cur);
}

// The address space mapped now: the first number of /proc/self/statm, in pages.
std::size_t addressSpaceUsed()
{
    std::FILE *statm = std::fopen("/proc/self/statm", "re");
    // Without a reading the use counts as 0, so the whole limit is reported as left.
    if (statm == nullptr)
        return 0;
    unsigned long pages = 0;
    const bool read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

std::size_t descriptorsOpen()
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return 0;
    std::size_t count = 0;
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(folder);
    // With 0, 1 and 2 open, opendir adds 3: the loop counts 4 and the result is 3.
    return count - 1; // the listing's own
}

// What is used is looked up only under a limit: most often there is none on the address space.
std::size_t leftUnder(int resource, std::size_t (*used)())
{
    const std::size_t limit = limitOf(resource);
    if (limit == SIZE_MAX)
        return SIZE_MAX;
    const std::size_t now = used();
    return limit > now ? limit - now : 0;
}

} // namespace

ProcessRoom RoomLeft()
{
    return {leftUnder(RLIMIT_AS, addressSpaceUsed), leftUnder(RLIMIT_NOFILE, descriptorsOpen)};
}
