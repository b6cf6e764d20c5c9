#pragma once

#include "serial_ports.h"

// Opens serial devices through QSerialPort.
class QtSerialPorts : public SerialPorts
{
public:
    std::unique_ptr<SerialLine> open(const std::string &path, const LineSettings &settings) override;
    bool exists(const std::string &path) const override;
    PortFailure lastOpenFailure() const override { return m_lastFailure; }

private:
    PortFailure m_lastFailure;
};
