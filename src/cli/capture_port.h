// SPDX-License-Identifier: MIT
#pragma once

#include "serial_ports.h"

#include <memory>
#include <string>

// The port corvane-capture was asked for: its line, or why there is none.
struct ToolPort
{
    std::unique_ptr<SerialLine> line;
    std::string shown;   // the port as messages name it: "com2 (/dev/ttyUSB0)" or a device path
    PortFailure failure; // Cause::None exactly when there is a line
};

// Opens --port's value, "com1".."com4" as in the window or a device path.
ToolPort OpenToolPort(const std::string &port, const std::string &configHome, SerialPorts &ports);

// What the tool says when the port shown as `shownPort` cannot be opened.
std::string OpenFailureMessage(const PortFailure &failure, const std::string &shownPort);
