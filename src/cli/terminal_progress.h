// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// A progress line that rewrites itself on a terminal, and stays silent when the
// stream is a file or a pipe.
class TerminalProgress
{
public:
    // `write` puts text on the stream, which is a terminal when `terminal` is set.
    TerminalProgress(void (*write)(std::string_view), bool terminal, std::string program);

    // "PROGRAM: TEXT" in place of what the line showed.
    void show(const std::string &text);
    void show(std::size_t done, std::size_t total);
    // The same, but no more often than ten times a second, except for the last.
    void update(std::size_t done, std::size_t total);

    // Takes the line away, so that a message or the shell prompt starts clean.
    void clear();

private:
    void (*m_write)(std::string_view) = nullptr;
    std::string m_program;
    bool m_terminal = false;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_lastUpdate;
};
