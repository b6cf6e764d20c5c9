// SPDX-License-Identifier: MIT
#include "qt_serial_ports.h"

#include "qt_serial_line.h"
#include "serial_device.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

namespace {

QString fromLocal(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string toLocal(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// QSerialPort locks the path it is given: two names of one device must become
// one path, or both could be opened at once. A name that is no path (COM3 on
// Windows) is the system's own. Empty for a path that leads to nothing.
std::string devicePathOf(const std::string &path)
{
    const QFileInfo entry(fromLocal(path));
    return toLocal(entry.isAbsolute() ? entry.canonicalFilePath() : entry.filePath());
}

// Every serial port is a character device of the kernel's tty class: not a
// file, a pipe or a folder, nor /dev/zero (class mem), which reads as a
// stream of zero bytes. Pseudo-terminals are in no class at all.
bool isSerialDevice(const std::string &device)
{
    struct stat status = {};
    if (::stat(device.c_str(), &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    const QFileInfo subsystem(
        QStringLiteral("/sys/dev/char/%1:%2/subsystem").arg(::major(status.st_rdev)).arg(::minor(status.st_rdev)));
    return !subsystem.exists() || QFileInfo(subsystem.canonicalFilePath()).fileName() == QLatin1String("tty");
}

PortFailure noPermission(const std::string &device)
{
    PortFailure failure = PortFailure::Because(PortFailure::Cause::NoPermission);
    failure.joinGroup = ReadingGroup(device);
    return failure;
}

PortFailure busy(const LockHolder &holder)
{
    PortFailure failure = PortFailure::Because(PortFailure::Cause::Busy);
    failure.heldHere = holder.kind == LockHolder::Kind::Here;
    if (holder.kind == LockHolder::Kind::Unknown)
        failure.lockFile = holder.file;
    if (holder.kind == LockHolder::Kind::Other) {
        failure.holderPid = holder.pid;
        failure.holderName = ProcessName(holder.pid);
    }
    return failure;
}

// QSerialPort says "permission" both for a device the user may not open and
// for one that another program holds exclusively; the device's own rights
// tell them apart.
PortFailure failureOf(const QtSerialLine::OpenError &error, const std::string &device)
{
    switch (error.code) {
    case QSerialPort::DeviceNotFoundError:
        return PortFailure::Because(PortFailure::Cause::Missing);
    case QSerialPort::OpenError: // open already in this program
        return PortFailure::HeldHere();
    case QSerialPort::PermissionError:
        if (!MayRead(device))
            return noPermission(device);
        return PortFailure::Because(PortFailure::Cause::Busy);
    default:
        return PortFailure::Because(PortFailure::Cause::Other, error.text.toStdString());
    }
}

} // namespace

PortOpening QtSerialPorts::open(const std::string &path, const LineSettings &settings)
{
    const std::string device = devicePathOf(path);
    if (device.empty())
        return {nullptr, PortFailure::Because(PortFailure::Cause::Missing)};
    if (!isSerialDevice(device))
        return {nullptr, PortFailure::Because(PortFailure::Cause::NotADevice)};
    if (NoUartBehind(device))
        return {nullptr, PortFailure::Because(PortFailure::Cause::Phantom)};
    PortLock::Taken taken = PortLock::take(m_lockFolder, device);
    if (!taken.lock)
        return {nullptr, busy(taken.holder)};

    // QSerialPort takes a lock file of its own, named after the path it opens.
    // Under the device's own name it would count another program's lock as
    // stale (that lock names no program, and Qt takes a lock whose program it
    // cannot match for one left by a dead process), replace it and remove it
    // on closing. Opened as "//dev/...", one and the same device to the
    // system, its lock is LCK..__dev_... and never meets another program's.
    const QString qtPath = device.starts_with('/') ? QStringLiteral("/") + fromLocal(device) : fromLocal(device);
    QtSerialLine::Opening opening = QtSerialLine::open(qtPath, settings);
    if (!opening.line)
        return {nullptr, failureOf(opening.error, device)};
    if (NoUartBehind(opening.line->descriptor()))
        return {nullptr, PortFailure::Because(PortFailure::Cause::Phantom)};
    opening.line->keepLock(std::move(taken.lock));
    return {std::move(opening.line), {}};
}

bool QtSerialPorts::exists(const std::string &path) const
{
    const QFileInfo entry(fromLocal(path));
    return entry.isSymLink() || entry.exists();
}

PortStatus QtSerialPorts::status(const std::string &path) const
{
    PortStatus status;
    const std::string device = devicePathOf(path);
    if (device.empty()) {
        status.problem.cause = PortFailure::Cause::Missing;
        return status;
    }
    const QSerialPortInfo info(fromLocal(device));
    status.description = info.description().toStdString();
    status.manufacturer = info.manufacturer().toStdString();
    if (!isSerialDevice(device))
        status.problem.cause = PortFailure::Cause::NotADevice;
    else if (NoUartBehind(device))
        status.problem.cause = PortFailure::Cause::Phantom;
    else if (!MayRead(device))
        status.problem = noPermission(device);
    else if (const LockHolder holder = PortLock::holder(m_lockFolder, device); holder.kind != LockHolder::Kind::None)
        status.problem = busy(holder);
    return status;
}

std::vector<SerialDevice> QtSerialPorts::devices() const
{
    std::vector<SerialDevice> found;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const std::string device = toLocal(info.systemLocation());
        if (NoUartBehind(device))
            continue;
        found.push_back(
            {StableDeviceName(device), info.description().toStdString(), info.manufacturer().toStdString()});
    }
    return found;
}

std::string QtSerialPorts::linkTarget(const std::string &path) const
{
    return SymbolicLinkTarget(path);
}

LinkResult QtSerialPorts::setLink(const std::string &path, const std::string &target)
{
    return SetSymbolicLink(path, target);
}
