#include "qt_serial_ports.h"

#include "qt_serial_line.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

namespace {
QString fromLocal(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
} // namespace

std::unique_ptr<SerialLine> QtSerialPorts::open(const std::string &path, const LineSettings &settings)
{
    // QSerialPort locks the path it is given: two names of one device must
    // become one path, or both could be opened at once. A name that is no
    // path (COM3 on Windows) is the system's own.
    const QFileInfo entry(fromLocal(path));
    const QString device = entry.isAbsolute() ? entry.canonicalFilePath() : entry.filePath();
    if (device.isEmpty())
        return nullptr;
    auto line = std::make_unique<QtSerialLine>();
    if (!line->open(device, settings))
        return nullptr;
    return line;
}

bool QtSerialPorts::exists(const std::string &path) const
{
    const QFileInfo entry(fromLocal(path));
    return entry.isSymLink() || entry.exists();
}
