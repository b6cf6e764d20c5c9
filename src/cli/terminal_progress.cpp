// SPDX-License-Identifier: MIT
#include "terminal_progress.h"

// Keeps one line of progress on a terminal, rewritten in place. The throttled update passes counts
// to show, which writes the line and marks it as shown; clear erases it only if so marked. Off a
// terminal the mark is never set, so nothing is written.
TerminalProgress::TerminalProgress(void (*write)(std::string_view), bool terminal, std::string program)
    : m_write(write)
    , m_program(std::move(program))
    , m_terminal(terminal)
{
}

void TerminalProgress::show(const std::string &text)
{
    if (!m_terminal)
        return;
    // Carriage return, the text, then erase what an earlier, longer text left.
    m_write("\r" + m_program + ": " + text + "\x1b[K");
    m_shown = true;
}

void TerminalProgress::show(std::size_t done, std::size_t total)
{
    show(std::to_string(done) + " of " + std::to_string(total) + (total == 1 ? " file" : " files"));
}

void TerminalProgress::update(std::size_t done, std::size_t total)
{
    constexpr auto Every = std::chrono::milliseconds(100);
    const auto now = std::chrono::steady_clock::now();
    // The last count and the first after a clear pass at once; 3 of 10 coming 40 ms after 2 of 10
    // is dropped.
    if (done < total && m_shown && now - m_lastUpdate < Every)
        return;
    m_lastUpdate = now;
    show(done, total);
}

void TerminalProgress::clear()
{
    if (!m_shown)
        return;
    m_write("\r\x1b[K");
    m_shown = false;
}
