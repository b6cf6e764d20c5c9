// SPDX-License-Identifier: MIT
#pragma once

#include "backends.h"
#include "posix_files.h"
#include "qt_event_loop.h"
#include "qt_serial_ports.h"
#include "steady_clock.h"

// The real platform: Qt's event loop and serial ports, POSIX files and the steady clock.
class RealBackends
{
public:
    QtEventLoop &events() { return m_events; }
    PosixFiles &files() { return m_files; }
    const SteadyClock &clock() const { return m_clock; }
    Backends backends() { return {m_events, m_files, m_serialPorts, m_clock}; }

private:
    QtEventLoop m_events;
    PosixFiles m_files;
    QtSerialPorts m_serialPorts;
    SteadyClock m_clock;
};
