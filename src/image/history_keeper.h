// SPDX-License-Identifier: MIT
#pragma once

#include "history_store.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

// Keeps the History's screens on disk as they come. keep() writes the
// screen's file and flushes it to the disk at once, before the picture is
// drawn, so that neither a crash of the program nor the machine stopping ever
// loses a screen that was shown; removals are left to a thread of its own. A screen that can't be written (a full disk,
// a read-only one, the folder gone) waits in memory, and the thread tries it again at each new screen and every
// `retryAfter`, oldest first, until it is written or the program ends. The trouble is reported once, then again only
// after a write has succeeded in between; the report may come from either
// thread.
class HistoryKeeper
{
public:
    using Report = std::function<void(const HistoryTrouble &)>;

    HistoryKeeper(std::unique_ptr<HistoryStore> store, Report report,
                  std::chrono::milliseconds retryAfter = std::chrono::seconds(5));
    // What waits is tried once more, then the thread ends.
    ~HistoryKeeper();
    HistoryKeeper(const HistoryKeeper &) = delete;
    HistoryKeeper &operator=(const HistoryKeeper &) = delete;

    HistoryStore &store() { return *m_store; }

    void keep(const HistoryEntry &entry);
    // Its file goes; one still waiting to be written is dropped.
    void forget(const HistoryEntry &entry);
    // The same screen under its new frame time or place.
    void update(const HistoryEntry &before, const HistoryEntry &after);

    // How many screens wait to be written.
    std::size_t waiting() const;
    // Returns once the thread has nothing left to do but wait for room.
    void settle();

private:
    struct Flush
    {
        HistoryEntry entry;
    };
    struct Remove
    {
        HistoryEntry entry;
    };
    struct Update
    {
        HistoryEntry before;
        HistoryEntry after;
    };
    using Task = std::variant<Flush, Remove, Update>;

    void run();
    // Writes what waits, oldest first, until one fails; the lock held on entry and exit.
    void writeWaiting(std::unique_lock<std::mutex> &lock);
    // A write's end: true when it was written. The lock is held.
    bool settleWrite(const WriteResult &result, std::optional<HistoryTrouble> &report);
    void doTask(const Task &task);

    std::unique_ptr<HistoryStore> m_store;
    Report m_report;
    std::chrono::milliseconds m_retryAfter;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<HistoryEntry> m_unwritten;
    std::deque<Task> m_tasks;
    bool m_nudged = false; // a new screen: try what waits now
    bool m_busy = false;
    bool m_stopping = false;
    bool m_troubleReported = false;
    std::thread m_thread; // last: it starts once the rest is made
};
