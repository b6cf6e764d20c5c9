// SPDX-License-Identifier: MIT
#pragma once

#include <string>

class Clipboard;
class Clock;
class Files;
class QtEventLoop;
class SerialPorts;

// What the window works through beside the toolkit itself: the event loop,
// files, serial ports, the clock, the clipboard and the user's configuration
// folder. RealBackends makes the real ones, for main() and for the window tests
// alike. Pictures need no backend: src/image encodes them.
struct Backends
{
    QtEventLoop &events;
    Files &files;
    SerialPorts &serialPorts;
    const Clock &clock;
    const std::string &configHome; // empty when there is none
    Clipboard &clipboard;
};
