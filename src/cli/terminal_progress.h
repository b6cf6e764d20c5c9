// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

// A progress line that rewrites itself on a terminal, and stays silent when the
// stream is a file or a pipe.
class TerminalProgress
{
public:
    TerminalProgress(std::FILE *stream, std::string program);

    // "PROGRAM: TEXT" in place of what the line showed.
    void show(const std::string &text);
    void show(std::size_t done, std::size_t total);
    // The same, but no more often than ten times a second, except for the last.
    void update(std::size_t done, std::size_t total);

    // Takes the line away, so that a message or the shell prompt starts clean.
    void clear();

private:
    std::FILE *m_stream = nullptr;
    std::string m_program;
    bool m_terminal = false;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_lastUpdate;
};
