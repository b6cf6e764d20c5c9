// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

// Standard error as Corvane's programs write their messages to it. A message
// waits while there is no room for it (a pager that is behind, a terminal on
// hold), but only until a stop signal is caught: from then on a message is
// written only as far as there is room at once, and the rest is dropped, so
// that a stop ends the program whatever reads its messages. Messages of
// several threads never mix.
void WriteErrorOutput(std::string_view text);

// Whether standard error is a terminal, where a progress line may be shown.
bool ErrorOutputIsTerminal();

// Readies StopErrorOutputWaits; CatchStopSignals calls it before any handler
// can run.
void PrepareErrorOutputStop();

// Ends every wait of WriteErrorOutput, now and later, on every thread. Safe in a
// signal handler: the handlers that CatchStopSignals installs call it.
void StopErrorOutputWaits();
