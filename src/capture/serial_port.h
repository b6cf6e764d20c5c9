// SPDX-License-Identifier: MIT
#pragma once

#include "serial_line.h"
#include "serial_ports.h"

#include <string>

// The device sends at 9600 bit/s. Four gray screens' worth is held while the
// capture does not read (a modal window is open); what comes beyond that is
// left to the driver, which drops it once it is full.
inline constexpr LineSettings CaptureLineSettings{
    .bitsPerSecond = 9600,
    .receiveBufferBytes = std::size_t{4} * 16 * 135,
};

inline constexpr int PortCount = 4;

// The user's configuration folder, from the values of $XDG_CONFIG_HOME and
// $HOME (null when not set): the first when it is an absolute path, else
// home/.config when home is one; empty otherwise.
std::string ConfigHome(const char *xdgConfigHome, const char *home);

// N of a port name "comN", 1 to 4, as the window's menu and the tools' --port
// name them; 0 for any other name ("com5", "COM1", "com01").
int PortNumber(const std::string &portName);

// "com1" to "com4" for 1 to 4.
std::string PortName(int number);

// The machine's own Nth serial port, for "comN": /dev/ttyS<N-1>. Empty for
// any other name.
std::string DefaultPortDevice(const std::string &portName);

// Where the user's link for a port name lives: <configHome>/corvane/ports/comN.
// Empty without a configuration folder.
std::string PortLinkPath(const std::string &portName, const std::string &configHome);

// The device behind a port name, "com1" to "com4": the link
// <configHome>/corvane/ports/comN when there is one (dangling or not), else
// the machine's own Nth serial port. Empty for any other name.
std::string PortPathToOpen(const std::string &portName, const std::string &configHome, const SerialPorts &ports);

// What a device is, or what stands in the way of opening it, in a few words:
// "FT232R USB UART (FTDI)", "no such device", "no UART behind it", "you may
// not open it", "in use by another program", "not a serial device", or the
// lock file that names no process.
std::string PortStateText(const PortStatus &status);

// The device a port name leads to and its state: "/dev/ttyS1: no UART behind it".
std::string DescribePort(const std::string &portName, const std::string &configHome, const SerialPorts &ports);

// Makes the port name lead to the device, through its link; an empty device
// removes the link, so that the port is the machine's own again. Nothing is
// written when the link already says so.
LinkResult SetPortDevice(const std::string &portName, const std::string &device, const std::string &configHome,
                         SerialPorts &ports);

// Opens the named port ("com1".."com4") for a capture, at PortPathToOpen,
// with the capture's line settings and nothing of what the driver held
// before the open, or says why it cannot.
PortOpening OpenCapturePort(const std::string &portName, const std::string &configHome, SerialPorts &ports);

// The same for a device given by its path, with no port name to look up.
PortOpening OpenCaptureDevice(const std::string &path, SerialPorts &ports);
