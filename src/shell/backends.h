// SPDX-License-Identifier: MIT
#pragma once

class Clock;
class Files;
class QtEventLoop;
class SerialPorts;

// What the window works through beside the toolkit itself: the event loop,
// files, serial ports and the clock. RealBackends makes the real ones, for
// main() and for the window tests alike.
struct Backends
{
    QtEventLoop &events;
    Files &files;
    SerialPorts &serialPorts;
    const Clock &clock;
};
