// SPDX-License-Identifier: MIT
#pragma once

#include "fake_serial_line.h"
#include "serial_ports.h"

#include <map>
#include <memory>
#include <set>
#include <string>

// Serial devices by path, for tests. A device is busy while one line on it is
// open, as a real port is; links lead from one path to another.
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

    PortOpening open(const std::string &path, const LineSettings &settings) override
    {
        opened.push_back(path);
        const auto found = m_devices.find(resolved(path));
        if (found == m_devices.end())
            return {nullptr, PortFailure::Because(PortFailure::Cause::Missing)};
        FakeDevice &device = *found->second;
        if (device.failure.cause != PortFailure::Cause::None)
            return {nullptr, device.failure};
        if (device.open)
            return {nullptr, PortFailure::HeldHere()};
        device.open = true;
        ++device.opens;
        device.settings = settings;
        return {std::make_unique<FakeSerialLine>(found->second), {}};
    }

    bool exists(const std::string &path) const override
    {
        return m_devices.contains(path) || m_dangling.contains(path) || links.contains(path);
    }

    PortStatus status(const std::string &path) const override
    {
        PortStatus status;
        const auto found = m_devices.find(resolved(path));
        if (found == m_devices.end()) {
            status.problem.cause = PortFailure::Cause::Missing;
            return status;
        }
        const FakeDevice &device = *found->second;
        status.problem = device.failure;
        if (device.open && device.failure.cause == PortFailure::Cause::None)
            status.problem = PortFailure::HeldHere();
        status.description = device.description;
        status.manufacturer = device.manufacturer;
        return status;
    }

    std::vector<SerialDevice> devices() const override { return present; }

    std::string linkTarget(const std::string &path) const override
    {
        const auto found = links.find(path);
        return found == links.end() ? std::string() : found->second;
    }

    LinkResult setLink(const std::string &path, const std::string &target) override
    {
        linksSet.push_back(path + " -> " + target);
        if (linkFailure != 0)
            return {linkFailure, path};
        if (target.empty())
            links.erase(path);
        else
            links[path] = target;
        return {};
    }

    std::vector<std::string> opened;   // every path asked for, in order
    std::vector<SerialDevice> present; // what devices() lists
    std::map<std::string, std::string> links;
    std::vector<std::string> linksSet; // "PATH -> TARGET" for every setLink, in order
    int linkFailure = 0;               // the errno with which setLink fails, when set

private:
    std::string resolved(std::string path) const
    {
        for (int hops = 0; hops < 8 && links.contains(path); ++hops)
            path = links.at(path);
        return path;
    }

    std::map<std::string, std::shared_ptr<FakeDevice>> m_devices;
    std::set<std::string> m_dangling;
};
