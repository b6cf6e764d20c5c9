#pragma once

#include <functional>
#include <memory>

class Clipboard;
class Clock;
class Files;
class OpenDialog;
class QtEventLoop;
class QWidget;
class SerialPorts;

// The platform backends the window works through, chosen once at start-up:
// the real ones by main(), fakes by the tests.
struct Backends
{
    QtEventLoop *events = nullptr;
    // Called by FormCreate for FClipboard.
    std::function<std::unique_ptr<Clipboard>()> createClipboard;
    // Called once for OpenDialog1, owned by the window it is given.
    std::function<std::unique_ptr<OpenDialog>(QWidget *window)> createOpenDialog;
    Files *files = nullptr;
    SerialPorts *serialPorts = nullptr;
    const Clock *clock = nullptr;
};
