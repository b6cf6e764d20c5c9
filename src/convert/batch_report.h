// SPDX-License-Identifier: MIT
#pragma once

#include "command_error.h"

#include <cstddef>
#include <exception>
#include <functional>

// What a run over many sources tells its caller as it goes.
struct BatchReport
{
    // A source that failed, its index among the sources and the error. Called on
    // the calling thread, in the order of the sources, as soon as that file and
    // every one before it is done.
    std::function<void(std::size_t index, const CommandError &error)> failed;
    // How many of the sources are done, in their order. Called on the calling
    // thread whenever that count grows.
    std::function<void(std::size_t done, std::size_t total)> progress;
};

// Reports a source's failure to report.failed, when there is one, whatever was
// thrown: a CommandError as it is, a lack of memory as a message made before
// any source (the failure may leave no memory to make it), and any other
// standard exception as its text. Anything else is thrown on.
class FailureReport
{
public:
    explicit FailureReport(const BatchReport &report)
        : m_report(report)
    {
    }

    void operator()(std::size_t index, const CommandError &error) const;
    void operator()(std::size_t index, const std::exception_ptr &error) const;

private:
    const BatchReport &m_report;
    const CommandError m_outOfMemory{OutOfMemoryError()};
};
