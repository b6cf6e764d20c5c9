// SPDX-License-Identifier: MIT
#pragma once

#include "fake_clock.h"
#include "serial_line.h"
#include "serial_ports.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

// One device on a fake serial port: what it will deliver read by read, and
// what the program did with it.
struct FakeDevice
{
    struct Delivery
    {
        std::vector<std::uint8_t> bytes; // none: a read that finds nothing
        // Before the read that finds these bytes (or nothing), the line is
        // quiet this long on the clock.
        std::chrono::milliseconds quietBefore{0};
    };

    // Bytes the driver holds from before the open; clearInput() drops them.
    std::vector<std::uint8_t> heldBeforeOpen;
    // Read by read, in order; a delivery larger than a read asks for is split.
    std::deque<Delivery> deliveries;
    // Gone once every delivery has been read.
    bool goneWhenDrained = false;
    // What open() and status() run into; Cause::None: nothing.
    PortFailure failure;
    std::string description;
    std::string manufacturer;
    // Moved on by the silences; needed only where there are any.
    FakeClock *clock = nullptr;

    bool open = false;
    int opens = 0;
    int closes = 0;
    int clears = 0;
    LineSettings settings;
    std::vector<std::size_t> asked; // maxBytes of every read
    std::vector<std::size_t> got;   // what every read took
    std::size_t taken = 0;

    void deliver(std::vector<std::uint8_t> bytes) { deliveries.push_back({std::move(bytes)}); }
    // The line quiet this long, found by a read that gets nothing.
    void silence(std::chrono::milliseconds length) { deliveries.push_back({{}, length}); }
    std::size_t undelivered() const
    {
        std::size_t count = heldBeforeOpen.size();
        for (const Delivery &delivery : deliveries)
            count += delivery.bytes.size();
        return count;
    }
};

class FakeSerialLine : public SerialLine
{
public:
    explicit FakeSerialLine(std::shared_ptr<FakeDevice> device)
        : m_device(std::move(device))
    {
    }
    ~FakeSerialLine() override { close(); }

    std::size_t read(std::uint8_t *into, std::size_t maxBytes) override
    {
        FakeDevice &device = *m_device;
        device.asked.push_back(maxBytes);
        if (!device.open) {
            device.got.push_back(0);
            return 0;
        }
        std::size_t count = std::min(maxBytes, device.heldBeforeOpen.size());
        if (count > 0) {
            std::memcpy(into, device.heldBeforeOpen.data(), count);
            device.heldBeforeOpen.erase(device.heldBeforeOpen.begin(),
                                        device.heldBeforeOpen.begin() + static_cast<std::ptrdiff_t>(count));
        } else if (!device.deliveries.empty()) {
            FakeDevice::Delivery &next = device.deliveries.front();
            if (next.quietBefore.count() > 0) {
                device.clock->advance(next.quietBefore);
                next.quietBefore = {};
            }
            count = std::min(maxBytes, next.bytes.size());
            if (count > 0)
                std::memcpy(into, next.bytes.data(), count);
            next.bytes.erase(next.bytes.begin(), next.bytes.begin() + static_cast<std::ptrdiff_t>(count));
            if (next.bytes.empty())
                device.deliveries.pop_front();
        }
        device.taken += count;
        device.got.push_back(count);
        return count;
    }

    void clearInput() override
    {
        ++m_device->clears;
        m_device->heldBeforeOpen.clear();
    }

    bool gone() const override
    {
        return m_device->goneWhenDrained && m_device->deliveries.empty() && m_device->heldBeforeOpen.empty();
    }

    void close() override
    {
        if (!m_device->open)
            return;
        m_device->open = false;
        ++m_device->closes;
    }

private:
    std::shared_ptr<FakeDevice> m_device;
};
