// SPDX-License-Identifier: MIT
#include "tool_progress.h"

#include <utility>

namespace {

// "1 screen", "3 screens".
std::string ScreensText(int count)
{
    return std::to_string(count) + (count == 1 ? " screen" : " screens");
}

} // namespace

// The clock, the progress line and the stop signal are held by reference and must outlive this
// object. The callbacks keep three counts, which got() turns into the closing words: screens
// finished, records of the current screen, and records lost at the last resync.
ToolProgress::ToolProgress(TerminalProgress &progress, const Clock &clock, int records, std::string port,
                           std::optional<Clock::TimePoint> deadline, bool numbered,
                           const volatile std::sig_atomic_t &stopSignal)
    : m_progress(progress)
    , m_clock(clock)
    , m_records(records)
    , m_port(std::move(port))
    , m_deadline(deadline)
    , m_stopSignal(stopSignal)
    , m_numbered(numbered)
{
}

void ToolProgress::recordReceived(int record)
{
    // Records are numbered from 0, so record 3 makes 4 received.
    m_received = record + 1;
    m_progress.show((m_numbered ? "screen " + std::to_string(m_screens + 1) + ": " : std::string()) + "received "
                    + ofRecords(m_received));
}

void ToolProgress::screenDrawn(int screen)
{
    m_screens = screen + 1;
    // The finished screen's records must not count towards the next, nor an earlier break-off be
    // reported after it.
    m_received = 0;
    m_beforeResync = 0;
    if (m_numbered)
        m_progress.show(ScreensText(m_screens) + " received; waiting for the next on " + m_port + " (Ctrl+C to stop)");
}

void ToolProgress::resynced()
{
    // Saved before the count is zeroed, as the message and got() still need it.
    m_beforeResync = m_received;
    m_received = 0;
    m_progress.show("the screen broke off after " + ofRecords(m_beforeResync) + "; waiting for the next on " + m_port
                    + " (Ctrl+C to stop)");
}

bool ToolProgress::cancelRequested()
{
    // Looked at before the deadline, so that a stop arriving together with it isn't recorded here
    // as a time-out.
    if (m_stopSignal != 0)
        return true;
    // Without a deadline this stays false and the wait has no end of its own.
    m_timedOut = m_deadline && m_clock.now() >= *m_deadline;
    return m_timedOut;
}

std::string ToolProgress::got() const
{
    if (m_screens == 0) {
        // After 9 of 16 records and a resync this gives "0 of 16 records received (a screen broke
        // off after 9 of 16 records)". One new record makes the count nonzero, and the break-off
        // is no longer mentioned.
        if (m_received == 0 && m_beforeResync > 0)
            return ofRecords(0) + " received (a screen broke off after " + ofRecords(m_beforeResync) + ")";
        return ofRecords(m_received) + " received";
    }
    std::string screens = ScreensText(m_screens) + " received";
    if (m_received == 0 && m_beforeResync > 0)
        return screens + " (the next broke off after " + ofRecords(m_beforeResync) + ")";
    // With 2 screens done and 4 records since: "2 screens received and 4 of 16 records of the
    // next".
    if (m_received > 0)
        return screens + " and " + ofRecords(m_received) + " of the next";
    return screens;
}

std::string ToolProgress::ofRecords(int count) const
{
    return std::to_string(count) + " of " + std::to_string(m_records) + " records";
}
