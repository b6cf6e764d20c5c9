// SPDX-License-Identifier: MIT
#include "ordered_runner.h"

#include <algorithm>
#include <exception>
#include <system_error>

// Starts threads and shares indexes among them through one atomic counter. ForEachIndex works
// beside the helpers StartThreads gives it, joins them, then rethrows the first failure. When a
// thread can't be made, those already started and the caller still cover every index.
std::vector<std::jthread> StartThreads(std::size_t count, const std::function<void()> &work)
{
    std::vector<std::jthread> threads;
    threads.reserve(count);
    for (std::size_t t = 0; t < count; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    return threads;
}

void ForEachIndex(std::size_t count, unsigned jobs, const std::function<void(std::size_t)> &body)
{
    std::atomic<std::size_t> next{0};
    std::mutex failing;
    std::exception_ptr failure;
    const std::function<void()> work = [&] {
        try {
            for (std::size_t i = next++; i < count; i = next++)
                body(i);
        } catch (...) {
            // Leaves no index to claim; bodies already running finish.
            next = count;
            const std::lock_guard lock(failing);
            if (!failure)
                failure = std::current_exception();
        }
    };
    {
        // With 4 jobs and 10 items, 3 helpers join the caller. They are joined at the block's end,
        // so failure is read without the lock.
        const std::vector<std::jthread> helpers = jobs > 1 && count > 1
                                                      ? StartThreads(std::min<std::size_t>(jobs, count) - 1, work)
                                                      : std::vector<std::jthread>{};
        work();
    }
    if (failure)
        std::rethrow_exception(failure);
}
