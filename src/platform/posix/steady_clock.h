// SPDX-License-Identifier: MIT
#pragma once

#include "clock.h"

// The machine's steady clock.
class SteadyClock : public Clock
{
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};
