#pragma once

#include "backends.h"
#include "posix_files.h"
#include "qt_event_loop.h"
#include "qt_serial_ports.h"
#include "steady_clock.h"

// The real platform: Qt's event loop, clipboard, file dialog and serial ports,
// POSIX files and the steady clock.
class RealBackends
{
public:
    RealBackends();

    QtEventLoop &events() { return m_events; }
    const Backends &backends() const { return m_backends; }

private:
    QtEventLoop m_events;
    PosixFiles m_files;
    QtSerialPorts m_serialPorts;
    SteadyClock m_clock;
    Backends m_backends;
};
