// SPDX-License-Identifier: MIT
#include "stop_signals.h"

void CatchStopSignals(void (*handler)(int), std::initializer_list<int> numbers)
{
    // Zero flags leave SA_RESTART off, so a caught signal can interrupt a blocking call with
    // EINTR.
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int number : numbers) {
        struct sigaction before = {};
        // A null new action only reads the present one.
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
}
