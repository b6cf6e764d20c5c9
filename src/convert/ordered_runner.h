// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Up to `count` threads running `work`; fewer, down to none, when the system
// makes no more (a limit on processes or on address space).
std::vector<std::jthread> StartThreads(std::size_t count, const std::function<void()> &work);

// Runs body(i) for every i below count, on up to `jobs` threads, the calling
// thread among them. The first exception stops the rest and is thrown on.
void ForEachIndex(std::size_t count, unsigned jobs, const std::function<void(std::size_t)> &body);

// Works on the items below a count on up to `jobs` threads, and hands their
// results to the calling thread in the items' order, each as soon as it and
// every item before it is done. An item is done once finish() is called for
// it, from any thread: by its own work, or later, by another item's (a result
// that waits for a commit). Once the work of every item has returned, every
// item must be done. The work must not throw.
template <typename Result>
class OrderedRun
{
public:
    OrderedRun(std::size_t count, std::function<void(std::size_t)> work)
        : m_work(std::move(work))
        , m_results(count)
        , m_done(count, 0)
    {
    }

    void finish(std::size_t index, Result result)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_results[index] = std::move(result);
            m_done[index] = 1;
        }
        m_finished.notify_one();
    }

    // handOn(index, result) for each item in order, then handedOn(items so far)
    // after each run of them that came together. With one job, or when no
    // thread could be made, the calling thread does the work, as many items
    // between two hand-ons as it takes to finish the next.
    void run(unsigned jobs, const std::function<void(std::size_t, Result &)> &handOn,
             const std::function<void(std::size_t)> &handedOn)
    {
        const std::size_t count = m_done.size();
        const std::function<void()> workOnRest = [this, count] {
            for (std::size_t i = m_next++; i < count; i = m_next++)
                m_work(i);
        };
        const std::vector<std::jthread> workers = jobs > 1 && count > 1
                                                      ? StartThreads(std::min<std::size_t>(jobs, count), workOnRest)
                                                      : std::vector<std::jthread>{};
        std::size_t handed = 0;
        while (handed < count) {
            while (workers.empty() && m_next < count && !nextDone())
                m_work(m_next++);
            for (auto &[index, result] : takeNext()) {
                ++handed;
                handOn(index, result);
            }
            if (handedOn)
                handedOn(handed);
        }
    }

private:
    bool nextDone()
    {
        const std::lock_guard lock(m_mutex);
        return m_done[m_taken] != 0;
    }

    // Waits until the next item in order is done, then takes it and every done
    // item after it.
    std::vector<std::pair<std::size_t, Result>> takeNext()
    {
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [this] { return m_done[m_taken] != 0; });
        std::vector<std::pair<std::size_t, Result>> taken;
        for (; m_taken < m_done.size() && m_done[m_taken] != 0; ++m_taken)
            taken.emplace_back(m_taken, std::move(m_results[m_taken]));
        return taken;
    }

    const std::function<void(std::size_t)> m_work;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<Result> m_results;
    std::vector<char> m_done; // not vector<bool>: threads set elements side by side
    std::size_t m_taken = 0;
    std::atomic<std::size_t> m_next{0};
};
