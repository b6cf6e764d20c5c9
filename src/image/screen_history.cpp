// SPDX-License-Identifier: MIT
#include "screen_history.h"

#include <algorithm>
#include <iterator>

// Keeps the screens in order of arrival, so a place is an index counted from the oldest. Dropping
// the oldest or removing one moves the later places down by one, and places noted before that then
// name other screens.
void ScreenHistory::add(HistoryEntry entry)
{
    if (full())
        m_entries.pop_front();
    m_entries.push_back(std::move(entry));
}

void ScreenHistory::remove(std::size_t place)
{
    if (place < m_entries.size())
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(place));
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
    // Sorting gives oldest first and also puts duplicates side by side, where std::unique can drop
    // them: 5, 2, 5 becomes 2, 5.
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (const std::size_t place : places) {
        if (place < m_entries.size())
            screens.push_back(m_entries[place].planes);
    }
    return screens;
}
