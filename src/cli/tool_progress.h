// SPDX-License-Identifier: MIT
#pragma once

#include "capture_progress.h"
#include "clock.h"
#include "terminal_progress.h"

#include <csignal>
#include <optional>
#include <string>

// corvane-capture's capture on the progress line of a terminal: records
// counted as they come in, each resync, and a cancel on a stop signal or the
// time-out, which bounds the whole wait however many resyncs came meanwhile.
class ToolProgress : public CaptureProgress
{
public:
    // `stopSignal` is set by the tool's signal handler: not 0 stops the capture.
    // `numbered`: the run takes several screens and counts them.
    ToolProgress(TerminalProgress &progress, const Clock &clock, int records, std::string port,
                 std::optional<Clock::TimePoint> deadline, bool numbered, const volatile std::sig_atomic_t &stopSignal);

    void recordReceived(int record) override;
    void screenDrawn(int screen) override;
    void resynced() override;
    bool cancelRequested() override;

    bool timedOut() const { return m_timedOut; }
    int screens() const { return m_screens; }
    // "4 of 16 records received", or, when nothing came since a resync, how
    // far the screen it dropped got; after screens, of the next.
    std::string got() const;

private:
    std::string ofRecords(int count) const;

    TerminalProgress &m_progress;
    const Clock &m_clock;
    int m_records = 0;
    std::string m_port;
    std::optional<Clock::TimePoint> m_deadline;
    const volatile std::sig_atomic_t &m_stopSignal;
    int m_received = 0;
    int m_beforeResync = 0; // records of the screen the last resync dropped
    bool m_timedOut = false;
    bool m_numbered = false;
    int m_screens = 0;
};
