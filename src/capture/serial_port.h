#pragma once

#include "serial_line.h"

#include <memory>
#include <string>

class SerialPorts;

// The device sends at 9600 bit/s. Four gray screens' worth is held while the
// capture does not read (a modal window is open); what comes beyond that is
// left to the driver, which drops it once it is full.
inline constexpr LineSettings CaptureLineSettings{
    .bitsPerSecond = 9600,
    .receiveBufferBytes = std::size_t{4} * 16 * 135,
};

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config when $HOME is one; empty otherwise.
std::string ConfigHome();

// The device behind a port name, "com1" to "com4": the link
// <configHome>/corvane/ports/comN when there is one (dangling or not), else
// the machine's own Nth serial port. Empty for any other name.
std::string CapturePortPath(const std::string &portName, const std::string &configHome, const SerialPorts &ports);

// Opens the named port for a capture, with the capture's line settings and
// nothing of what the driver held before the open. nullptr when it cannot be
// opened: missing, busy (in this program or another) or not allowed.
std::unique_ptr<SerialLine> OpenCapturePort(const std::string &portName, SerialPorts &ports);

// The same for a device given by its path; SerialPorts::lastOpenFailure()
// tells why it could not be opened.
std::unique_ptr<SerialLine> OpenCapturePath(const std::string &path, SerialPorts &ports);
