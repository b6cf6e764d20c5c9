// SPDX-License-Identifier: MIT
#include "qt_stop_signals.h"

#include "stop_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace {

// One pipe for the program: a signal handler can reach nothing else.
std::array<int, 2> Pipe{-1, -1};

void writeSignal(int number)
{
    // write() may change errno, which the interrupted code may be about to check.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t put = ::write(Pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QtStopSignals::QtStopSignals(std::initializer_list<int> numbers, std::function<void()> stop, QObject *parent)
    : QObject(parent)
    , m_stop(std::move(stop))
{
    // A pipe made earlier is used again. If none can be made, no handler is installed.
    if (Pipe[0] < 0 && ::pipe2(Pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QtStopSignals::read);
    // Comes last: the handler writes to the pipe, which must exist by then.
    CatchStopSignals(writeSignal, numbers);
}

QtStopSignals::~QtStopSignals() = default;

void QtStopSignals::read()
{
    unsigned char byte = 0;
    bool came = false;
    // Empties the pipe, whose non-blocking read ends the loop, so signals 15 and 2 waiting
    // together give one stop call and leave m_taken at 15.
    while (::read(Pipe[0], &byte, 1) == 1) {
        if (m_taken == 0)
            m_taken = byte;
        came = true;
    }
    if (came && m_stop)
        m_stop();
}
