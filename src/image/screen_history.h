// SPDX-License-Identifier: MIT
#pragma once

#include "screen_planes.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <vector>

// One screen as it reached the picture: where it came from ("Com2", or the
// screen file's name) and when.
struct HistoryEntry
{
    ScreenPlanes planes{};
    std::string source;
    std::chrono::system_clock::time_point time{};
};

// The screens that reached the picture during the run, oldest first. It keeps
// at most Capacity of them: one more pushes the oldest out.
class ScreenHistory
{
public:
    static constexpr std::size_t Capacity = 1000;

    void add(HistoryEntry entry);
    // Passes over a place beyond the last.
    void remove(std::size_t place);

    std::size_t size() const { return m_entries.size(); }
    bool full() const { return m_entries.size() == Capacity; }
    const HistoryEntry &at(std::size_t place) const { return m_entries.at(place); }

    // The screens an animation of these places shows, oldest first whatever
    // the order they were chosen in, each once; every screen when none is
    // chosen. Places beyond the last are passed over.
    std::vector<ScreenPlanes> animationScreens(std::span<const std::size_t> chosen) const;

private:
    std::deque<HistoryEntry> m_entries;
};
