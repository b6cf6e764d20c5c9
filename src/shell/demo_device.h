// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

// `corvane --demo`: Com2 joined, for this run only, to the device simulator
// on a pseudo-terminal, which sends its sample screen each time a capture
// opens the port and, for as long as the port stays open (a series, a
// recording, Keep receiving), a short lesson after it. The link lives in a ports folder of this run's own (the
// window's configuration folder for its ports, so that the user's links stay
// as they are and unused), removed at the end; the simulator ends with the
// program and removes the link itself should the program crash. The folder's
// name carries the run's stamp, so that a later demo removes the folder of
// one that was killed.
class DemoDevice
{
public:
    DemoDevice() = default;
    ~DemoDevice();
    DemoDevice(const DemoDevice &) = delete;
    DemoDevice &operator=(const DemoDevice &) = delete;

    // How the start ended: the pseudo-terminal the simulated calculator is
    // on, or what failed.
    struct Start
    {
        QString device;  // empty when the simulator did not start
        QString failure; // then what failed, in English
        bool started() const { return !device.isEmpty(); }
    };
    // Removes the folders that demos now over left, then starts the
    // simulator found beside the program.
    Start start();
    // The configuration folder whose corvane/ports holds the link.
    std::string configHome() const { return m_folder ? QFile::encodeName(m_folder->path()).toStdString() : ""; }

    // Where the installed program finds the simulator: ../libexec/corvane/corvane-sim.
    static QString simulatorPath();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QProcess m_simulator;
};
