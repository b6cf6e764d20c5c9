// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// `corvane --demo`: Com2 joined, for this run only, to the device simulator
// on a pseudo-terminal, which sends its sample screen each time a capture
// opens the port. The link lives in a ports folder of this run's own (the
// configuration home is pointed there, so the user's links stay as they are
// and unused), removed at the end; the simulator ends with the program and
// removes the link itself should the program crash.
class DemoDevice
{
public:
    DemoDevice() = default;
    ~DemoDevice();
    DemoDevice(const DemoDevice &) = delete;
    DemoDevice &operator=(const DemoDevice &) = delete;

    // Starts the simulator found beside the program; empty on success, else what failed.
    QString start();
    // The pseudo-terminal the simulated calculator is on.
    const QString &device() const { return m_device; }

    // Where the installed program finds the simulator: ../libexec/corvane/corvane-sim.
    static QString simulatorPath();

private:
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/corvane-demo-XXXXXX")};
    QProcess m_simulator;
    QString m_device;
};
