// SPDX-License-Identifier: MIT
#include "capture_port.h"

#include "capture_options.h"
#include "serial_port.h"
#include "shell_quoted.h"

// Turns a port value into an open line, or into a message that says why there is none.
// OpenToolPort resolves a comN value to a path, builds the name that messages show, and tries the
// opening. When no line comes back, it passes the failure and that name to OpenFailureMessage,
// which words it by cause.
std::string OpenFailureMessage(const PortFailure &failure, const std::string &shownPort)
{
    switch (failure.cause) {
    case PortFailure::Cause::Missing:
        return shownPort + ": no such serial port (is the cable or USB adapter plugged in?)";
    case PortFailure::Cause::Phantom:
        return shownPort
               + ": no UART behind this serial port, so nothing can ever arrive on it "
                 "(is the cable on a USB adapter? give its device with --port)";
    case PortFailure::Cause::NoPermission:
        if (failure.joinGroup.empty())
            return shownPort + ": permission denied";
        return shownPort + ": permission denied; the device is for members of the group '" + failure.joinGroup
               + "': run 'sudo adduser $USER " + failure.joinGroup + "', then log out and in again";
    case PortFailure::Cause::NotADevice:
        return shownPort + ": " + PortStateText({failure, {}, {}});
    case PortFailure::Cause::Busy:
        // The most telling fact comes first: a lock file, then the holder's process number, then a
        // general sentence when neither is known.
        if (!failure.lockFile.empty())
            return shownPort + ": " + PortStateText({failure, {}, {}});
        if (failure.holderPid > 0)
            return shownPort + ": the port is busy: "
                   + (failure.holderName.empty() ? std::string("a program") : "'" + failure.holderName + "'")
                   + " (process " + std::to_string(failure.holderPid) + ") has it open";
        return shownPort + ": the port is busy: another program (or another capture) has it open";
    // Both causes leave the switch for the general message below, which adds the detail text if
    // there is one.
    case PortFailure::Cause::None:
    case PortFailure::Cause::Other:
        break;
    }
    return shownPort + ": can't open the port" + (failure.detail.empty() ? std::string() : ": " + failure.detail);
}

ToolPort OpenToolPort(const std::string &port, const std::string &configHome, SerialPorts &ports)
{
    ToolPort tool;
    std::string path = port;
    tool.shown = ShellQuoted(port);
    // A device path is opened as given. A comN value is looked up first, and both names are shown,
    // as in "com2 (/dev/ttyUSB0)".
    if (!IsDevicePath(port)) {
        path = PortPathToOpen(port, configHome, ports);
        tool.shown += " (" + ShellQuoted(path) + ")";
    }
    PortOpening opening = OpenCaptureDevice(path, ports);
    tool.line = std::move(opening.line);
    if (!tool.line)
        tool.failure = OpenFailureMessage(opening.failure, tool.shown);
    return tool;
}
