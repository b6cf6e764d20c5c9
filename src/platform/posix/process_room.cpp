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

// SIZE_MAX passes through so that it still means no limit. Use beyond the limit gives 0 instead of
// wrapping: 1030 of 1024 leaves 0.
std::size_t leftOf(std::size_t limit, std::size_t used)
{
    if (limit == SIZE_MAX)
        return SIZE_MAX;
    return limit > used ? limit - used : 0;
}

} // namespace

ProcessRoom RoomLeft()
{
    return {leftOf(limitOf(RLIMIT_AS), addressSpaceUsed()), leftOf(limitOf(RLIMIT_NOFILE), descriptorsOpen())};
}
