// SPDX-License-Identifier: MIT
#pragma once

#include "event_loop.h"
#include "fake_clock.h"

#include <chrono>
#include <functional>

// An event loop whose "pending events" are whatever the test wants to happen
// on the nth call: a nested command, Escape, the quit request, new bytes.
class FakeEventLoop : public EventLoop
{
public:
    void processPendingEvents() override
    {
        const int call = ++pendingCalls;
        if (onPendingEvents)
            onPendingEvents(call);
    }
    void waitForEvents(int maxMilliseconds) override
    {
        ++waits;
        lastWaitMilliseconds = maxMilliseconds;
        if (onWait)
            onWait(waits);
        if (clock)
            clock->advance(std::chrono::milliseconds(maxMilliseconds));
    }
    bool quitRequested() const override { return quit; }

    std::function<void(int call)> onPendingEvents;
    std::function<void(int wait)> onWait;
    // When set, a wait lasts its whole length on it: nothing real wakes a fake.
    FakeClock *clock = nullptr;
    bool quit = false;
    int pendingCalls = 0;
    int waits = 0;
    int lastWaitMilliseconds = 0;
};
