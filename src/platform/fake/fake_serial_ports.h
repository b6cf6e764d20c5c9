#pragma once

#include "fake_serial_line.h"
#include "serial_ports.h"

#include <map>
#include <memory>
#include <set>
#include <string>

// Serial devices by path, for tests. A device is busy while one line on it is
// open, as a real port is.
class FakeSerialPorts : public SerialPorts
{
public:
    std::shared_ptr<FakeDevice> add(const std::string &path)
    {
        auto device = std::make_shared<FakeDevice>();
        m_devices[path] = device;
        return device;
    }
    // A name that exists and leads to nothing, as a dangling link does.
    void addDangling(const std::string &path) { m_dangling.insert(path); }

    std::unique_ptr<SerialLine> open(const std::string &path, const LineSettings &settings) override
    {
        opened.push_back(path);
        const auto found = m_devices.find(path);
        if (found == m_devices.end() || found->second->open || found->second->cannotOpen)
            return nullptr;
        FakeDevice &device = *found->second;
        device.open = true;
        ++device.opens;
        device.settings = settings;
        return std::make_unique<FakeSerialLine>(found->second);
    }

    bool exists(const std::string &path) const override
    {
        return m_devices.contains(path) || m_dangling.contains(path);
    }

    std::vector<std::string> opened; // every path asked for, in order

private:
    std::map<std::string, std::shared_ptr<FakeDevice>> m_devices;
    std::set<std::string> m_dangling;
};
