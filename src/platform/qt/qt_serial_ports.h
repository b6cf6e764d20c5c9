// SPDX-License-Identifier: MIT
#pragma once

#include "port_lock.h"
#include "serial_ports.h"

// Serial devices through QSerialPort, locked as other serial programs lock them.
class QtSerialPorts : public SerialPorts
{
public:
    explicit QtSerialPorts(std::string lockFolder = SerialLockFolder)
        : m_lockFolder(std::move(lockFolder))
    {
    }

    PortOpening open(const std::string &path, const LineSettings &settings) override;
    // Tests for a link first, since QFileInfo::exists() follows links and is false when the target
    // is missing.
    bool exists(const std::string &path) const override;
    PortStatus status(const std::string &path) const override;
    std::vector<SerialDevice> devices() const override;
    std::string linkTarget(const std::string &path) const override;
    LinkResult setLink(const std::string &path, const std::string &target) override;

private:
    // open() takes its lock here and status() looks for holders here; in a folder other serial
    // programs don't use, both would miss their locks.
    std::string m_lockFolder;
};
