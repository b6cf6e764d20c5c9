// SPDX-License-Identifier: MIT
#include "screen_history.h"

#include <algorithm>
#include <iterator>

// Keeps the screens in one deque, where a place is an index and the front is the oldest. Adding
// first asks how many must go and removes them, so it never takes the size beyond Capacity;
// inserting makes no such room. The edits by place compare it with the size, so a place too high
// is passed over or cut to the end.
std::size_t ScreenHistory::dropping() const
{
    if (!full())
        return 0;
    const HistorySession &oldest = m_entries.front().session;
    // With 1000 entries of which the first 40 share a session, the search stops at index 40 and 40
    // go; if no other session follows, 1 goes.
    const auto end = std::find_if(m_entries.begin(), m_entries.end(),
                                  [&oldest](const HistoryEntry &entry) { return entry.session != oldest; });
    return end == m_entries.end() ? 1 : static_cast<std::size_t>(end - m_entries.begin());
}

void ScreenHistory::add(HistoryEntry entry)
{
    removeOldest(dropping());
    m_entries.push_back(std::move(entry));
}

void ScreenHistory::removeOldest(std::size_t count)
{
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(std::min(count, size())));
}

void ScreenHistory::remove(std::size_t place)
{
    if (place < m_entries.size())
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(place));
}

void ScreenHistory::insert(std::size_t place, HistoryEntry entry)
{
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(std::min(place, size())), std::move(entry));
}

void ScreenHistory::swap(std::size_t place)
{
    // The last screen has no neighbour after it and stays where it is.
    if (place + 1 < m_entries.size())
        std::swap(m_entries[place], m_entries[place + 1]);
}

void ScreenHistory::setFrameMilliseconds(std::size_t place, int milliseconds)
{
    if (place < m_entries.size())
        m_entries[place].frameMilliseconds = milliseconds;
}

std::vector<ScreenPlanes> ScreenHistory::animationScreens(std::span<const std::size_t> chosen) const
{
    std::vector<ScreenPlanes> screens;
    if (chosen.empty()) {
        std::transform(m_entries.begin(), m_entries.end(), std::back_inserter(screens),
                       [](const HistoryEntry &entry) { return entry.planes; });
        return screens;
    }
    std::vector<std::size_t> places(chosen.begin(), chosen.end());
    // Sorted first, as unique drops only equal neighbours: 5, 2, 5 becomes 2, 5.
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (const std::size_t place : places) {
        if (place < m_entries.size())
            screens.push_back(m_entries[place].planes);
    }
    return screens;
}
