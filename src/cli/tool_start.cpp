// SPDX-License-Identifier: MIT
#include "tool_start.h"

// Installs one handler for several signals with no sigaction flags, so without SA_RESTART a
// blocking call can end with EINTR.
void CatchStopSignals(void (*handler)(int), std::initializer_list<int> numbers)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int number : numbers)
        sigaction(number, &action, nullptr);
}
