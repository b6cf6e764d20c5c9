// SPDX-License-Identifier: MIT
#include "error_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <mutex>

namespace {

std::atomic<bool> Stopped{false};
// After a stop, messages wait this long in all for a reader to make room
// (the stop's own report among them), then are dropped.
constexpr long long GraceMilliseconds = 250;
std::atomic<long long> GraceEnds{0}; // CLOCK_MONOTONIC milliseconds

long long monotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now); // safe in a signal handler
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}
// Written once a stop is caught and never read, so that it stays readable: a
// wait for room on standard error on any thread also waits for it.
std::array<int, 2> StopPipe{-1, -1};
std::once_flag StopPipeMade;

std::mutex &writing()
{
    static std::mutex mutex;
    return mutex;
}

// Whether standard error has room now, after waiting for it until a stop
// and its grace. Errors (no reader, a closed descriptor) count as room: the
// write tells them.
bool room()
{
    for (;;) {
        const bool stopped = Stopped.load();
        std::array<pollfd, 2> waits{{{STDERR_FILENO, POLLOUT, 0}, {StopPipe[0], POLLIN, 0}}};
        const nfds_t count = !stopped && StopPipe[0] >= 0 ? 2 : 1;
        // Without the pipe a stop is seen at the next look.
        const int timeout = stopped      ? static_cast<int>(std::max(0LL, GraceEnds.load() - monotonicMilliseconds()))
                            : count == 2 ? -1
                                         : 100;
        const int ready = ::poll(waits.data(), count, timeout);
        if (ready < 0 && errno != EINTR)
            return true;
        if (ready > 0 && waits[0].revents != 0)
            return true;
        if (stopped)
            return false;
    }
}

} // namespace

void WriteErrorOutput(std::string_view text)
{
    const std::lock_guard lock(writing());
    while (!text.empty()) {
        if (!room())
            return;
        // Room on a pipe is a free page of it: a write of up to PIPE_BUF bytes
        // then never waits.
        const ssize_t put = ::write(STDERR_FILENO, text.data(), std::min<std::size_t>(text.size(), PIPE_BUF));
        if (put < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (put <= 0)
            return; // no reader any more, or no standard error at all
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

bool ErrorOutputIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void PrepareErrorOutputStop()
{
    std::call_once(StopPipeMade, [] {
        if (::pipe2(StopPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
            StopPipe = {-1, -1};
    });
}

void StopErrorOutputWaits()
{
    const int saved = errno;
    if (Stopped.load())
        return;
    GraceEnds = monotonicMilliseconds() + GraceMilliseconds;
    if (!Stopped.exchange(true) && StopPipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t put = ::write(StopPipe[1], &byte, 1);
    }
    errno = saved;
}
