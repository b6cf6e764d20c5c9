// SPDX-License-Identifier: MIT
#pragma once

#include "serial_ports.h"

#include <string>

// Facts about serial devices that the system tells through POSIX and Linux calls.

// Whether the open device is a legacy UART port that no UART answers
// (TIOCGSERIAL reports PORT_UNKNOWN), as most PCs have a few of.
bool NoUartBehind(int descriptor);

// The same for a device by its canonical path, without opening it: the type
// the kernel shows for it in sysfs. False for a device that is no UART port.
bool NoUartBehind(const std::string &devicePath, const std::string &ttyClassFolder = "/sys/class/tty");

// Whether the path leads to a character device, as every serial port is: not a
// file, a pipe or a folder.
bool IsCharacterDevice(const std::string &path);

// Whether this process may open the device for reading.
bool MayRead(const std::string &devicePath);

// The group that owns the device where its members may read it; empty where
// joining its group would not help.
std::string ReadingGroup(const std::string &devicePath);

// The program of a running process ("minicom"); empty when not known.
std::string ProcessName(long pid);

// The device's name in /dev/serial/by-id/, which stays the same when the
// adapter is plugged in again; the canonical path itself where it has none.
std::string StableDeviceName(const std::string &devicePath);

// Where the symbolic link at path leads; empty when path is no link.
std::string SymbolicLinkTarget(const std::string &path);

// Makes path a symbolic link to target, making missing folders of it, by
// renaming a new link over it; an empty target removes it.
LinkResult SetSymbolicLink(const std::string &path, const std::string &target);
