// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// A file name as the tools' messages show it: as it is when the shell would
// read it back unchanged, else quoted the way GNU ls --quoting-style=shell-escape
// does ('my screen.grb', 'a'$'\n''b'), so that a newline can't split a message
// and an escape sequence never reaches the terminal. Bytes that aren't UTF-8,
// control characters and C1 controls are written as $'\ooo' escapes.
std::string ShellQuoted(const std::string &name);
