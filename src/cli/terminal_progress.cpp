// SPDX-License-Identifier: MIT
#include "terminal_progress.h"

#include <unistd.h>

// Keeps one status line rewritten in place on a stream, writing only if isatty finds a terminal
// there at construction. The timed update passes through show, and m_shown, set by a draw and
// reset by clear, tells both update and clear whether a line is standing.
TerminalProgress::TerminalProgress(std::FILE *stream, std::string program)
    : m_stream(stream)
    , m_program(std::move(program))
    , m_terminal(::isatty(::fileno(stream)) == 1)
{
}

void TerminalProgress::show(const std::string &text)
{
    if (!m_terminal)
        return;
    // Carriage return, the text, then erase what an earlier, longer text left.
    std::fprintf(m_stream, "\r%s: %s\x1b[K", m_program.c_str(), text.c_str());
    std::fflush(m_stream);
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
    // After a clear the next call draws at once, and the call where done reaches total is never
    // held back.
    if (done < total && m_shown && now - m_lastUpdate < Every)
        return;
    m_lastUpdate = now;
    show(done, total);
}

void TerminalProgress::clear()
{
    if (!m_shown)
        return;
    std::fputs("\r\x1b[K", m_stream);
    std::fflush(m_stream);
    m_shown = false;
}
