// SPDX-License-Identifier: MIT
#pragma once

#include "backends.h"
#include "posix_files.h"
#include "qt_clipboard.h"
#include "qt_event_loop.h"
#include "qt_serial_ports.h"
#include "serial_port.h"
#include "steady_clock.h"

#include <cstdlib>
#include <string>
#include <utility>

// The real platform: Qt's event loop, serial ports and clipboard, POSIX files,
// the steady clock, and the configuration folder that the environment names at
// start.
class RealBackends
{
public:
    RealBackends() = default;
    // With the configuration folder given: the demo's, for its ports.
    explicit RealBackends(std::string configHome)
        : m_configHome(std::move(configHome))
    {
    }

    QtEventLoop &events() { return m_events; }
    PosixFiles &files() { return m_files; }
    const SteadyClock &clock() const { return m_clock; }
    QtClipboard &clipboard() { return m_clipboard; }
    Backends backends() { return {m_events, m_files, m_serialPorts, m_clock, m_configHome, m_clipboard}; }

private:
    QtEventLoop m_events;
    PosixFiles m_files;
    QtSerialPorts m_serialPorts;
    SteadyClock m_clock;
    QtClipboard m_clipboard;
    std::string m_configHome = ConfigHome(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
};
