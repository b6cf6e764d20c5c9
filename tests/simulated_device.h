// SPDX-License-Identifier: MIT
#pragma once

#include "device_line.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

// The calculator at the far end of a pseudo-terminal, on a thread of its own.
class SimulatedDevice
{
public:
    struct Plan
    {
        std::vector<std::uint8_t> bytes;
        sim::Pacing pacing{.bitsPerSecond = 0};
        bool hangUpAfter = false;
        const std::atomic<bool> *go = nullptr; // held back until set
        // Sent after a silence of pauseMilliseconds once bytes are out.
        std::vector<std::uint8_t> afterPause{};
        int pauseMilliseconds = 0;
    };

    SimulatedDevice()
        : m_line(sim::DeviceLine::createPty())
        , m_ownEnd(m_line->ownEndDescriptor())
    {
    }
    ~SimulatedDevice()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    QString path() const { return QString::fromStdString(m_line->path()); }
    sim::DeviceLine &line() { return *m_line; }

    // Sends the plan once a program has opened the port.
    void serveOnOpen(Plan plan)
    {
        m_thread = std::thread([this, plan = std::move(plan)] {
            if (!m_line->waitForOpen(m_stop))
                return;
            while (plan.go && !*plan.go && !m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            bool sent = m_line->send(plan.bytes, plan.pacing, m_stop) == sim::DeviceLine::SendEnd::Sent;
            if (sent && !plan.afterPause.empty()) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(plan.pauseMilliseconds);
                while (!m_stop && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                sent = m_line->send(plan.afterPause, plan.pacing, m_stop) == sim::DeviceLine::SendEnd::Sent;
            }
            m_sent = sent;
            if (plan.hangUpAfter) {
                m_line->hangUp();
                m_hungUp = true;
            }
            m_done = true;
        });
    }
    bool sent() const { return m_sent; }
    bool done() const { return m_done; }
    void hangUp()
    {
        m_line->hangUp();
        m_hungUp = true;
    }

    // Whether this process has the port open, the simulator's own hold on it aside.
    bool portHeld() const
    {
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            if (!m_hungUp && fd.toInt() == m_ownEnd)
                continue;
            // After a hang-up the device node is gone and the link says so.
            char target[256] = {};
            const QByteArray entry = QFile::encodeName(fds.filePath(fd));
            const ssize_t length = ::readlink(entry.constData(), target, sizeof target - 1);
            const QString device = QFile::decodeName(QByteArray(target, length > 0 ? int(length) : 0));
            if (device == path() || device == path() + QStringLiteral(" (deleted)"))
                return true;
        }
        return false;
    }

private:
    std::unique_ptr<sim::DeviceLine> m_line;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sent{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_hungUp{false};
    int m_ownEnd = -1;
};
