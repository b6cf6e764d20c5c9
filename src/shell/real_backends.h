#pragma once

#include "backends.h"
#include "posix_files.h"
#include "qt_event_loop.h"
#include "qt_serial_ports.h"

// The real platform: Qt's event loop, clipboard, file dialog and serial ports, POSIX files.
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
    Backends m_backends;
};
