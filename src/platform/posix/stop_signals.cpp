// SPDX-License-Identifier: MIT
#include "stop_signals.h"

#include "error_output.h"

namespace {

void (*Handler)(int) = nullptr;

// A stop must end the program even while standard error has no room.
void stopCaught(int signal)
{
    StopErrorOutputWaits();
    Handler(signal);
}

} // namespace

void CatchStopSignals(void (*handler)(int), std::initializer_list<int> numbers)
{
    PrepareErrorOutputStop();
    Handler = handler;
    struct sigaction action = {};
    action.sa_handler = stopCaught;
    sigemptyset(&action.sa_mask);
    for (const int number : numbers) {
        struct sigaction before = {};
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
}
