// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

// The time as a capture measures silences on its line: steady, never set back.
class Clock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
};
