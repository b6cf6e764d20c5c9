// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// How much more this process may take before a limit of the system stops it.
struct ProcessRoom
{
    std::size_t addressBytes = 0; // of address space, against RLIMIT_AS
    std::size_t descriptors = 0;  // file descriptors, against RLIMIT_NOFILE
};

// The room left now: SIZE_MAX where there is no limit.
ProcessRoom RoomLeft();
