// SPDX-License-Identifier: MIT
#pragma once

// The application's event loop as the commands see it: a capture that waits for
// serial data keeps the window live through it.
class EventLoop
{
public:
    virtual ~EventLoop() = default;

    // Handles every event that is waiting, menu commands included, and returns
    // as soon as none is left. Never waits.
    virtual void processPendingEvents() = 0;

    // Sleeps until an event arrives (window input, serial data, a timer) or
    // maxMilliseconds have passed, and handles what has arrived.
    virtual void waitForEvents(int maxMilliseconds) = 0;

    // Set once the quit request has been taken from the queue; never cleared.
    virtual bool quitRequested() const = 0;
};
