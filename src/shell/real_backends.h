#pragma once

#include "backends.h"
#include "posix_files.h"
#include "qt_event_loop.h"

// The real platform: Qt's event loop, clipboard and file dialog, POSIX files.
class RealBackends
{
public:
    RealBackends();

    QtEventLoop &events() { return m_events; }
    const Backends &backends() const { return m_backends; }

private:
    QtEventLoop m_events;
    PosixFiles m_files;
    Backends m_backends;
};
