#include "qt_serial_ports.h"

#include "qt_serial_line.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
QString fromLocal(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
// QSerialPort says "permission" both for a device the user may not open and
// for one whose lock another program holds; the device's own rights tell them apart.
PortFailure failureOf(const QtSerialLine::OpenError &error, const QString &device)
{
    switch (error.code) {
    case QSerialPort::DeviceNotFoundError:
        return {PortFailure::Cause::Missing, {}};
    case QSerialPort::OpenError: // open already in this program
        return {PortFailure::Cause::Busy, {}};
    case QSerialPort::PermissionError: {
        if (::access(QFile::encodeName(device).constData(), R_OK) != 0 && (errno == EACCES || errno == EPERM))
            return {PortFailure::Cause::NoPermission, {}};
        return {PortFailure::Cause::Busy, {}};
    }
    default:
        return {PortFailure::Cause::Other, error.text.toStdString()};
    }
}

} // namespace

std::unique_ptr<SerialLine> QtSerialPorts::open(const std::string &path, const LineSettings &settings)
{
    // QSerialPort locks the path it is given: two names of one device must
    // become one path, or both could be opened at once. A name that is no
    // path (COM3 on Windows) is the system's own.
    const QFileInfo entry(fromLocal(path));
    const QString device = entry.isAbsolute() ? entry.canonicalFilePath() : entry.filePath();
    m_lastFailure = {};
    if (device.isEmpty()) {
        m_lastFailure.cause = PortFailure::Cause::Missing;
        return nullptr;
    }
    auto line = std::make_unique<QtSerialLine>();
    if (!line->open(device, settings)) {
        m_lastFailure = failureOf(line->openError(), device);
        return nullptr;
    }
    return line;
}

bool QtSerialPorts::exists(const std::string &path) const
{
    const QFileInfo entry(fromLocal(path));
    return entry.isSymLink() || entry.exists();
}
