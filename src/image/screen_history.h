// SPDX-License-Identifier: MIT
#pragma once

#include "screen_planes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

// One run of the program, as the screens it kept are grouped: when it
// started, and its process, which tells two runs started together apart.
struct HistorySession
{
    std::chrono::system_clock::time_point start{};
    std::uint32_t process = 0;

    friend bool operator==(const HistorySession &, const HistorySession &) = default;
    friend bool operator<(const HistorySession &one, const HistorySession &other)
    {
        return one.start != other.start ? one.start < other.start : one.process < other.process;
    }
};

// One screen as it reached the picture: where it came from ("Com2", or the
// screen file's name) and when, in which run and at which place of it, and
// the frame time it was recorded with.
struct HistoryEntry
{
    ScreenPlanes planes{};
    std::string source;
    std::chrono::system_clock::time_point time{};
    HistorySession session{};
    std::uint32_t place = 0;   // its order in its session, counted from 0
    int frameMilliseconds = 0; // 0: none; the Frame time applies
};

// The screens that reached the picture, oldest first: those of earlier runs
// by session, then this run's. It keeps at most Capacity of them: one more
// pushes out the oldest session whole, or this run's oldest screen once this
// run's are all there is.
class ScreenHistory
{
public:
    static constexpr std::size_t Capacity = 1000;

    // How many of the oldest screens the next add pushes out.
    std::size_t dropping() const;
    void add(HistoryEntry entry);
    // Passes over a place beyond the last.
    void remove(std::size_t place);
    // Before the screen at `place`, or last; the caller leaves room for it.
    void insert(std::size_t place, HistoryEntry entry);
    // The screens at `place` and `place + 1` change places; passes over a place beyond.
    void swap(std::size_t place);
    void removeOldest(std::size_t count);
    void clear() { m_entries.clear(); }

    std::size_t size() const { return m_entries.size(); }
    bool full() const { return m_entries.size() == Capacity; }
    const HistoryEntry &at(std::size_t place) const { return m_entries.at(place); }
    // Passes over a place beyond the last.
    void setFrameMilliseconds(std::size_t place, int milliseconds);

    // The screens an animation of these places shows, oldest first whatever
    // the order they were chosen in, each once; every screen when none is
    // chosen. Places beyond the last are passed over.
    std::vector<ScreenPlanes> animationScreens(std::span<const std::size_t> chosen) const;

private:
    std::deque<HistoryEntry> m_entries;
};
