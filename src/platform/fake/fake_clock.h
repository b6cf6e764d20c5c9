// SPDX-License-Identifier: MIT
#pragma once

#include "clock.h"

// A clock that moves only when a test moves it.
class FakeClock : public Clock
{
public:
    TimePoint now() const override { return m_now; }
    void advance(std::chrono::milliseconds by) { m_now += by; }

private:
    TimePoint m_now{};
};
