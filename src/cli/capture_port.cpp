// SPDX-License-Identifier: MIT
#include "capture_port.h"

#include "capture_options.h"
#include "serial_port.h"
#include "shell_quoted.h"

// Opens the port named on the command line and words the failure when there is no line.
// OpenToolPort turns the name into a path, opens it, and returns the line or its failure with the
// name to show. OpenFailureMessage takes that failure and name and puts the window's wording for
// the state on one line, followed by a remedy for the causes that have one.
std::string OpenFailureMessage(const PortFailure &failure, const std::string &shownPort)
{
    // The cause in the words of the window's IOCOM tooltips and port set-up
    // box; the tool adds what to do about it where something would help.
    std::string message = shownPort + ": " + PortStateText({failure, {}, {}});
    switch (failure.cause) {
    case PortFailure::Cause::Missing:
        return message + " (is the cable or USB adapter plugged in?)";
    case PortFailure::Cause::Phantom:
        return message
               + ", so nothing can ever arrive on it (is the cable on a USB adapter? give its device with --port)";
    case PortFailure::Cause::NoPermission:
        // With no group to join there is no command to give, so the plain message goes out.
        if (!failure.joinGroup.empty())
            return message + ": run 'sudo adduser $USER " + failure.joinGroup + "', then log out and in again";
        break;
    // Listed one by one instead of under a default, so that a compiler's switch warning can point
    // out a cause added later.
    case PortFailure::Cause::None:
    case PortFailure::Cause::NotADevice:
    case PortFailure::Cause::Busy:
    case PortFailure::Cause::Other:
        break;
    }
    return message;
}

ToolPort OpenToolPort(const std::string &port, const std::string &configHome, SerialPorts &ports)
{
    ToolPort tool;
    std::string path = port;
    tool.shown = ShellQuoted(port);
    if (!IsDevicePath(port)) {
        path = PortPathToOpen(port, configHome, ports);
        tool.shown += " (" + ShellQuoted(path) + ")";
    }
    PortOpening opening = OpenCaptureDevice(path, ports);
    tool.line = std::move(opening.line);
    tool.failure = opening.failure;
    return tool;
}
