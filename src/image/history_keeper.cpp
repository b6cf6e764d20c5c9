// SPDX-License-Identifier: MIT
#include "history_keeper.h"

#include <algorithm>

namespace {

bool sameScreen(const HistoryEntry &one, const HistoryEntry &other)
{
    return one.session == other.session && one.place == other.place && one.time == other.time;
}

} // namespace

HistoryKeeper::HistoryKeeper(std::unique_ptr<HistoryStore> store, Report report, std::chrono::milliseconds retryAfter)
    : m_store(std::move(store))
    , m_report(std::move(report))
    , m_retryAfter(retryAfter)
    , m_thread([this] { run(); })
{
}

HistoryKeeper::~HistoryKeeper()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void HistoryKeeper::keep(const HistoryEntry &entry)
{
    {
        const std::lock_guard lock(m_mutex);
        // Behind screens that wait, in their order.
        if (!m_unwritten.empty()) {
            m_unwritten.push_back(entry);
            m_nudged = true;
            m_wake.notify_one();
            return;
        }
    }
    // Flushed before it is drawn, so that the machine stopping a moment later
    // loses no screen that was shown; should only the flush fail, the thread
    // tries it again.
    const WriteResult result = m_store->write(entry);
    const bool flushed = result.written() && m_store->flush(entry).written();
    std::optional<HistoryTrouble> report;
    {
        const std::lock_guard lock(m_mutex);
        if (!settleWrite(result, report))
            m_unwritten.push_back(entry);
        else if (!flushed)
            m_tasks.emplace_back(Flush{entry});
    }
    m_wake.notify_one();
    if (report)
        m_report(*report);
}

void HistoryKeeper::forget(const HistoryEntry &entry)
{
    {
        const std::lock_guard lock(m_mutex);
        const auto found = std::find_if(m_unwritten.begin(), m_unwritten.end(),
                                        [&entry](const HistoryEntry &waiting) { return sameScreen(waiting, entry); });
        if (found != m_unwritten.end())
            m_unwritten.erase(found);
        // Also when it was waiting: the thread may be writing it right now.
        m_tasks.emplace_back(Remove{entry});
    }
    m_wake.notify_one();
}

void HistoryKeeper::update(const HistoryEntry &before, const HistoryEntry &after)
{
    {
        const std::lock_guard lock(m_mutex);
        const auto found = std::find_if(m_unwritten.begin(), m_unwritten.end(),
                                        [&before](const HistoryEntry &waiting) { return sameScreen(waiting, before); });
        if (found != m_unwritten.end())
            *found = after;
        else
            m_tasks.emplace_back(Update{before, after});
    }
    m_wake.notify_one();
}

std::size_t HistoryKeeper::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_unwritten.size();
}

void HistoryKeeper::settle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_busy && !m_nudged && m_tasks.empty(); });
}

bool HistoryKeeper::settleWrite(const WriteResult &result, std::optional<HistoryTrouble> &report)
{
    if (result.written()) {
        m_troubleReported = false;
        return true;
    }
    if (!m_troubleReported) {
        m_troubleReported = true;
        report = HistoryTrouble{HistoryTrouble::Kind::CannotWrite, m_store->path(), result.failure, {}, 0};
    }
    return false;
}

void HistoryKeeper::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_busy = false;
        m_idle.notify_all();
        const auto ready = [this] { return m_stopping || m_nudged || !m_tasks.empty(); };
        if (m_unwritten.empty())
            // Woken too by a screen that keep() could not write, which from
            // then on is tried again in time, new screen or not.
            m_wake.wait(lock, [&] { return ready() || !m_unwritten.empty(); });
        else
            m_wake.wait_for(lock, m_retryAfter, ready); // on time-out, the screens waiting are tried again
        m_busy = true;
        m_nudged = false;
        writeWaiting(lock);
        while (!m_tasks.empty()) {
            const Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            doTask(task);
            lock.lock();
        }
        if (m_stopping)
            break;
    }
    m_busy = false;
    m_idle.notify_all();
}

void HistoryKeeper::writeWaiting(std::unique_lock<std::mutex> &lock)
{
    while (!m_unwritten.empty()) {
        const HistoryEntry entry = m_unwritten.front();
        lock.unlock();
        WriteResult result = m_store->write(entry);
        if (result.written())
            result = m_store->flush(entry);
        lock.lock();
        std::optional<HistoryTrouble> report;
        const bool written = settleWrite(result, report);
        // Unless it was forgotten meanwhile: its removal follows.
        if (written && !m_unwritten.empty() && sameScreen(m_unwritten.front(), entry))
            m_unwritten.pop_front();
        if (report) {
            lock.unlock();
            m_report(*report);
            lock.lock();
        }
        if (!written)
            return;
    }
}

void HistoryKeeper::doTask(const Task &task)
{
    WriteResult result;
    if (const auto *flush = std::get_if<Flush>(&task))
        result = m_store->flush(flush->entry);
    else if (const auto *update = std::get_if<Update>(&task))
        result = m_store->update(update->before, update->after);
    else if (const FileFailure failure = m_store->remove(std::get<Remove>(task).entry); failure != FileFailure{})
        result = {WriteOutcome::CannotCreate, failure};
    if (result.written())
        return; // only a screen written tells that room is back
    std::optional<HistoryTrouble> report;
    {
        const std::lock_guard lock(m_mutex);
        settleWrite(result, report);
    }
    if (report)
        m_report(*report);
}
