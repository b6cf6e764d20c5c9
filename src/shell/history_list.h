// SPDX-License-Identifier: MIT
#pragma once

#include "screen_animation.h"
#include "screen_history.h"

#include <QAbstractListModel>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

class HistoryKeeper;

// The history as its window lists it: one row a screen, oldest first, with
// its thumbnail at 1× and its time and source as text. Every change goes
// through here, so that the views follow it, and so does the keeper of the
// History on disk once it is given one.
class HistoryList : public QAbstractListModel
{
    Q_OBJECT

public:
    // This run is `session`: its screens are numbered in it from 0.
    explicit HistoryList(HistorySession session = {}, QObject *parent = nullptr);

    const HistorySession &session() const { return m_session; }

    // From now on each screen added is kept on disk by it, and each removed goes from there.
    void setKeeper(HistoryKeeper *keeper) { m_keeper = keeper; }
    // The folder the History is kept in; empty while it is kept in memory only.
    QString folder() const;
    // The screens of earlier runs, by session, before those of this run (any
    // of this run's among them are passed over).
    void restore(const std::vector<HistoryEntry> &entries);

    // The frame time it was recorded with; 0: none.
    void add(const ScreenPlanes &planes, const QString &source, std::chrono::system_clock::time_point time,
             int frameMilliseconds = 0);
    void removeScreen(int row);
    // The screens of these rows go, from disk too, as one step to undo.
    void removeScreens(std::span<const int> rows);
    // Each of these screens one place later (`step` 1) or earlier (-1), but
    // past the ends or past another of them, as one step to undo. Kept in this
    // order for the run; the next run has each session's screens in the order
    // they came.
    void moveScreens(std::span<const int> rows, int step);
    // These screens together, in their order, before the screen of row
    // `place` (after the last when it is rowCount()), as one step to undo;
    // kept as moveScreens keeps them.
    void moveScreensTo(std::span<const int> rows, int place);
    // Takes back the last removal, move or change of time not yet taken back,
    // a removed screen to disk too; false when there is none. The steps are
    // kept until forgetUndo(), and forgotten too when the oldest screens go to
    // make room or the list is cleared or restored. The rows of the screens
    // it brought back, oldest first; none for another step.
    std::vector<int> undo();
    bool canUndo() const { return !m_undo.empty(); }
    void forgetUndo() { m_undo.clear(); }
    // Every screen, from disk too.
    void clear();

    // A screen's own time: 0.1 s at least, at most the 655.35 s a GIF frame holds.
    static constexpr int MinFrameMilliseconds = 100;
    static constexpr int MaxFrameMilliseconds = 655350;
    // The time of the screens recorded with none: the context menu's Frame time.
    void setDefaultFrameMilliseconds(int milliseconds);
    // The screen's own time: the one it was recorded with or was given, else the default.
    int frameMilliseconds(int row) const;
    // Gives these screens the time, within the bounds, on disk too.
    void setFrameMilliseconds(std::span<const int> rows, int milliseconds);
    // Adds `step` to each one's own time, within the bounds.
    void stepFrameMilliseconds(std::span<const int> rows, int step);

    // The frames an animation of these rows shows, in the list's order, each
    // once and for its own time, the last for `holdLastMilliseconds` instead
    // when that is more than 0; every screen when none is chosen. Rows beyond
    // the last are passed over.
    std::vector<AnimationFrame> animationFrames(std::span<const int> rows, int holdLastMilliseconds) const;

    const ScreenHistory &history() const { return m_history; }
    const ScreenPlanes &planes(int row) const { return m_history.at(static_cast<std::size_t>(row)).planes; }

    int rowCount(const QModelIndex &parent = {}) const override;
    // Each screen can be dragged: out of the window, or to another place in it.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // DisplayRole: "HH:MM:SS" ("yyyy-MM-dd HH:MM:SS" for a screen of an earlier
    // run), the source and its own time ("1.0 s"), one a line.
    // AccessibleTextRole: the time, the source and its own time, in words. DecorationRole: the picture, 131 x 64, as
    // an icon that looks the same selected. ToolTipRole: the date and time in
    // full, and the source; for a screen of an earlier run, after "Session of"
    // and that run's start.
    QVariant data(const QModelIndex &index, int role) const override;

private:
    // The oldest screens that the next one pushes out.
    void dropForNext();
    void changeFrameMilliseconds(std::span<const int> rows, const std::function<int(int)> &change);
    // Sets a screen's own time as it is kept, 0: none, on disk too.
    void putFrameMilliseconds(int row, int milliseconds);
    void swapRows(int row);
    void insertScreen(int row, const HistoryEntry &entry);

    // What undo() takes back.
    struct TimesChanged
    {
        std::vector<std::pair<int, int>> before; // row, its time as it was kept
    };
    struct Moved
    {
        std::vector<int> swaps; // rows that changed places with the next, in order
    };
    // Once new screens take the room of deleted ones, bringing those back would
    // hold more than the History keeps: that Delete can no longer be undone.
    void forgetRemovalsThatNoLongerFit();

    struct Removed
    {
        std::vector<std::pair<int, HistoryEntry>> screens; // the newest first
    };
    std::vector<std::variant<TimesChanged, Moved, Removed>> m_undo;

    ScreenHistory m_history;
    HistorySession m_session;
    std::uint32_t m_nextPlace = 0;
    int m_defaultFrameMilliseconds = 1000;
    HistoryKeeper *m_keeper = nullptr;
};
