/*
 * Hands out pointers to members held here, valid while this object lives, and functions that make
 * a clipboard or open dialog.
 */
#include "real_backends.h"

#include "qt_clipboard.h"
#include "qt_open_dialog.h"

RealBackends::RealBackends()
{
    m_backends.events = &m_events;
    m_backends.createClipboard = [] { return std::make_unique<QtClipboard>(); };
    m_backends.createOpenDialog = [this](QWidget *window) { return std::make_unique<QtOpenDialog>(window, m_events); };
    m_backends.files = &m_files;
    m_backends.serialPorts = &m_serialPorts;
    m_backends.clock = &m_clock;
}
