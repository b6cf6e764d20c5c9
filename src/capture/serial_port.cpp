// SPDX-License-Identifier: MIT
#include "serial_port.h"

#include <charconv>

// Turns a port name such as "com2" into the path to open, opens it for a capture, and words a
// port's state for the user. Names pass through PortNumber, whose 0 for an unknown name becomes an
// empty path further on. A link under the configuration folder takes precedence over the machine's
// own port, both when opening and when describing. Nothing is cached: each call asks the given
// SerialPorts again, so a changed link counts from the next call.
std::string ConfigHome(const char *xdgConfigHome, const char *home)
{
    // An empty value fails this test too, its first character being the terminating null, and so
    // falls through to home.
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        return xdgConfigHome;
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    return {};
}

namespace {

// The device as the user knows it, for the port's path.
std::string deviceOfPath(const std::string &portName, const std::string &path, const SerialPorts &ports)
{
    // The target is shown only for a path that came from the user's link. A default device that
    // happens to be a link itself keeps its familiar name.
    const std::string target = ports.linkTarget(path);
    return target.empty() || path == DefaultPortDevice(portName) ? path : target;
}

} // namespace

int PortNumber(const std::string &portName)
{
    // The length is checked first, so exactly one character is left for the digit below.
    if (portName.size() != 4 || portName.compare(0, 3, "com") != 0)
        return 0;
    int number = 0;
    const char *digits = portName.data() + 3;
    const auto [end, error] = std::from_chars(digits, digits + 1, number);
    // "com0" and "com9" parse well and fail on the range; "comx" fails in from_chars.
    if (error != std::errc{} || end != digits + 1 || number < 1 || number > PortCount)
        return 0;
    return number;
}

std::string PortName(int number)
{
    return "com" + std::to_string(number);
}

std::string DefaultPortDevice(const std::string &portName)
{
    const int number = PortNumber(portName);
    if (number == 0)
        return {};
#ifdef _WIN32
    return "COM" + std::to_string(number);
#else
    // These devices count from 0: "com2" is /dev/ttyS1.
    return "/dev/ttyS" + std::to_string(number - 1);
#endif
}

std::string PortLinkPath(const std::string &portName, const std::string &configHome)
{
    // The name is checked before it becomes part of a path, so only the four known names ever end
    // up in the folder.
    if (PortNumber(portName) == 0 || configHome.empty())
        return {};
    return configHome + "/corvane/ports/" + portName;
}

std::string PortPathToOpen(const std::string &portName, const std::string &configHome, const SerialPorts &ports)
{
    std::string link = PortLinkPath(portName, configHome);
    if (!link.empty() && ports.exists(link))
        return link;
    return DefaultPortDevice(portName);
}

std::string PortStateText(const PortStatus &status)
{
    const PortFailure &problem = status.problem;
    switch (problem.cause) {
    case PortFailure::Cause::None:
        break;
    case PortFailure::Cause::Missing:
        return "no such device";
    case PortFailure::Cause::Phantom:
        return "no UART behind it";
    case PortFailure::Cause::NoPermission:
        if (problem.joinGroup.empty())
            return "you may not open it";
        return "you may not open it; members of the group '" + problem.joinGroup + "' may";
    case PortFailure::Cause::NotADevice:
        return "not a serial device";
    case PortFailure::Cause::Busy:
        if (problem.heldHere)
            return "in use by a capture";
        if (!problem.lockFile.empty())
            return problem.lockFile + " holds no process number; if no program uses the port, remove it";
        // Without a positive process number there is no holder to name.
        if (problem.holderPid <= 0)
            return "in use by another program";
        // The name is optional: process 812 without one reads "in use by another program (process
        // 812)".
        return "in use by another program (" + (problem.holderName.empty() ? "" : problem.holderName + ", ")
               + "process " + std::to_string(problem.holderPid) + ")";
    case PortFailure::Cause::Other:
        return problem.detail.empty() ? "can't be opened" : problem.detail;
    }
    if (status.description.empty())
        return status.manufacturer.empty() ? "free" : status.manufacturer;
    return status.manufacturer.empty() ? status.description : status.description + " (" + status.manufacturer + ")";
}

std::string DescribePort(const std::string &portName, const std::string &configHome, const SerialPorts &ports)
{
    const std::string path = PortPathToOpen(portName, configHome, ports);
    return deviceOfPath(portName, path, ports) + ": " + PortStateText(ports.status(path));
}

LinkResult SetPortDevice(const std::string &portName, const std::string &device, const std::string &configHome,
                         SerialPorts &ports)
{
    const std::string link = PortLinkPath(portName, configHome);
    if (link.empty())
        return {.error = 0, .path = {}, .noConfigurationFolder = true};
    // Choosing the machine's own port is stored as no link at all, the same as an empty device.
    const std::string wanted = device == DefaultPortDevice(portName) ? std::string() : device;
    // An empty target alone doesn't show that the link's place is free, so a removal is skipped
    // only when nothing exists there.
    if (ports.linkTarget(link) == wanted && (!wanted.empty() || !ports.exists(link)))
        return {};
    return ports.setLink(link, wanted);
}

PortOpening OpenCapturePort(const std::string &portName, const std::string &configHome, SerialPorts &ports)
{
    const std::string path = PortPathToOpen(portName, configHome, ports);
    // Empty only for a name other than com1 to com4; such a name fails without any device being
    // tried.
    if (path.empty())
        return {nullptr, PortFailure::Because(PortFailure::Cause::Missing)};
    return OpenCaptureDevice(path, ports);
}

PortOpening OpenCaptureDevice(const std::string &path, SerialPorts &ports)
{
    PortOpening opening = ports.open(path, CaptureLineSettings);
    // Framing counts from the first byte after the open: whatever the device
    // sent before would shift every record.
    if (opening.line)
        opening.line->clearInput();
    return opening;
}
