// SPDX-License-Identifier: MIT
#pragma once

#include <csignal>
#include <initializer_list>

// The signals that would end a program by default and that Corvane's programs
// turn into a clean stop: a closed terminal (HUP) and a reader of standard
// error that went away (PIPE) among them.
inline constexpr std::initializer_list<int> StopSignals = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM,
                                                           SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// Sends the given signals to handler, which only notes that a stop was asked;
// from the first on, messages on standard error no longer wait for room
// (WriteErrorOutput). A signal that was ignored when the program started
// (nohup, a script's background job) stays ignored. One handler per program.
void CatchStopSignals(void (*handler)(int), std::initializer_list<int> numbers = StopSignals);
