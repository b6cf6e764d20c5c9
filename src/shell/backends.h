#pragma once

class QtEventLoop;
class SerialPorts;

// The platform backends the window works through, chosen once at start-up:
// the real ones by main(), fakes by the tests.
struct Backends
{
    QtEventLoop *events = nullptr;
    SerialPorts *serialPorts = nullptr;
};
