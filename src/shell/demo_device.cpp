// SPDX-License-Identifier: MIT
#include "demo_device.h"

#include "run_stamp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

// Runs the simulator as a child process and learns from its first line of output which
// pseudo-terminal it is on. start() makes a temporary folder, gives the simulator a link path
// inside it and waits for both line and link. A failure returns at once with its text and no
// device, and what was made by then stays in the members. The destructor stops the process first;
// the folder goes after it, as the members are destroyed.
QString DemoDevice::simulatorPath()
{
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/corvane/corvane-sim");
    // False for a missing file too. Cleaned, /usr/bin/../libexec/corvane/corvane-sim becomes
    // /usr/libexec/corvane/corvane-sim.
    if (QFileInfo(installed).isExecutable())
        return QDir::cleanPath(installed);
    // Run from the build tree.
    return QStringLiteral(CORVANE_BUILD_SIMULATOR);
}

DemoDevice::Start DemoDevice::start()
{
    const QString temporary = QDir::tempPath();
    constexpr char Prefix[] = "corvane-demo-";
    RemoveLeftByOverRuns(QFile::encodeName(temporary).toStdString(), Prefix, LeftBehind::Folders);
    const std::optional<std::string> stamp = RunStamp();
    // Qt replaces the XXXXXX with random characters, so the name is unique even without a stamp.
    m_folder = std::make_unique<QTemporaryDir>(temporary + QLatin1Char('/') + QLatin1String(Prefix)
                                               + (stamp ? QString::fromStdString(*stamp + "-") : QString())
                                               + QStringLiteral("XXXXXX"));
    if (!m_folder->isValid())
        return {{}, QStringLiteral("no folder for the demo's port: ") + m_folder->errorString()};
    const QString ports = m_folder->filePath(QStringLiteral("corvane/ports"));
    if (!QDir().mkpath(ports))
        return {{}, QStringLiteral("cannot make ") + ports};
    const QString link = ports + QStringLiteral("/com2");
    const QString simulator = simulatorPath();
    m_simulator.setProgram(simulator);
    m_simulator.setArguments({QStringLiteral("--pty"), QStringLiteral("--link"), link, QStringLiteral("--pattern"),
                              QStringLiteral("sample"), QStringLiteral("--times"), QStringLiteral("0"),
                              QStringLiteral("--lesson"), QStringLiteral("--pause"), QStringLiteral("2500"),
                              QStringLiteral("--end-with-parent")});
    // Only the error output is passed through; standard output stays readable here for the path.
    m_simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_simulator.start();
    if (!m_simulator.waitForStarted())
        return {{}, simulator + QStringLiteral(": ") + m_simulator.errorString()};
    // It prints the pseudo-terminal's path once its link is made.
    const QDeadlineTimer deadline(10000);
    // Short waits of 100 ms let the loop notice an exit or the ten-second limit.
    while (!m_simulator.canReadLine() && m_simulator.state() == QProcess::Running && !deadline.hasExpired())
        m_simulator.waitForReadyRead(100);
    // The loop also ends on exit or timeout, so the line is checked again.
    if (!m_simulator.canReadLine() || !QFileInfo(link).isSymLink())
        return {{}, QStringLiteral("the simulated calculator did not start")};
    const QString device = QString::fromLocal8Bit(m_simulator.readLine()).trimmed();
    if (device.isEmpty())
        return {{}, QStringLiteral("the simulated calculator did not start")};
    return {device, {}};
}

DemoDevice::~DemoDevice()
{
    if (m_simulator.state() == QProcess::NotRunning)
        return;
    // A polite request first, then kill() after five seconds; the last wait lets that take effect
    // and returns at once if the process is already gone.
    m_simulator.terminate();
    if (!m_simulator.waitForFinished(5000))
        m_simulator.kill();
    m_simulator.waitForFinished(1000);
}
