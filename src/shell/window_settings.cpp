// SPDX-License-Identifier: MIT
#include "window_settings.h"

#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>

namespace {

const QString ScaleKey = QStringLiteral("scale");
const QString SaveFolderKey = QStringLiteral("saveFolder");
const QString SeriesFolderKey = QStringLiteral("seriesFolder");
const QString RecordingFolderKey = QStringLiteral("recordingFolder");
const QString FrameTimeKey = QStringLiteral("frameMilliseconds");
const QString HistoryGeometryKey = QStringLiteral("historyGeometry");
const QString HoldLastKey = QStringLiteral("holdLastMilliseconds");

template <typename Values>
int oneOf(const QSettings &file, const QString &key, const Values &allowed, int otherwise)
{
    // A missing key gives an empty string, which doesn't parse; a scale of "5" parses but isn't in
    // Scales. Both end as `otherwise`.
    bool isNumber = false;
    const int value = file.value(key).toString().toInt(&isNumber);
    return isNumber && std::find(allowed.begin(), allowed.end(), value) != allowed.end() ? value : otherwise;
}

int holdLast(const QSettings &file)
{
    bool isNumber = false;
    const int value = file.value(HoldLastKey).toString().toInt(&isNumber);
    return isNumber && value >= 0 && value <= WindowSettings::MaxHoldLastMilliseconds && value % 100 == 0 ? value : 0;
}

QString existingFolder(const QSettings &file, const QString &key)
{
    const QString folder = file.value(key).toString();
    // A relative path would depend on the current folder of this run, so it counts as absent, as
    // does an empty one.
    return QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir() ? folder : QString();
}

std::span<std::uint8_t> bytesOf(QByteArray &bytes)
{
    return {reinterpret_cast<std::uint8_t *>(bytes.data()), static_cast<std::size_t>(bytes.size())};
}

// What is under the settings file's name: nothing, or a plain file of a
// settings file's size and its bytes. Anything else is read no further: a
// named pipe would hold the window at its start.
struct HeldBytes
{
    bool missing = false;
    std::optional<QByteArray> bytes; // nothing when it can't be read
};

HeldBytes heldBytes(Files &files, const QString &fileName)
{
    const OpenedFile opened = files.openExisting(QFile::encodeName(fileName).toStdString(), OpenAccess::ReadOnly);
    if (!opened.file)
        return {opened.failure.error == ENOENT, {}};
    QByteArray bytes(static_cast<qsizetype>(MaxSettingsFileBytes + 1), Qt::Uninitialized);
    const ReadResult read = opened.file->read(bytesOf(bytes));
    if (read.failure.error != 0 || read.count > MaxSettingsFileBytes)
        return {};
    bytes.truncate(static_cast<qsizetype>(read.count));
    return {false, bytes};
}

// Qt parses settings only from a file of that name, and keeps what it parsed
// of a name for the rest of the run, a broken file's faults forgotten: each
// parse gets a copy of its own.
std::optional<WindowSettings> parsed(const QByteArray &bytes)
{
    QTemporaryFile copy;
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return {};
    const QSettings file(copy.fileName(), QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return {};
    WindowSettings settings;
    settings.scale = oneOf(file, ScaleKey, WindowSettings::Scales, settings.scale);
    settings.saveFolder = existingFolder(file, SaveFolderKey);
    settings.seriesFolder = existingFolder(file, SeriesFolderKey);
    settings.recordingFolder = existingFolder(file, RecordingFolderKey);
    settings.frameMilliseconds = oneOf(file, FrameTimeKey, WindowSettings::FrameTimes, settings.frameMilliseconds);
    settings.holdLastMilliseconds = holdLast(file);
    // Checked as it is restored: a geometry that no screen shows is not taken.
    settings.historyGeometry = file.value(HistoryGeometryKey).toByteArray();
    return settings;
}

// The settings as Qt writes them, made in a file of their own.
std::optional<QByteArray> encoded(const WindowSettings &settings)
{
    QTemporaryFile copy;
    if (!copy.open())
        return {};
    {
        QSettings file(copy.fileName(), QSettings::IniFormat);
        file.setValue(ScaleKey, settings.scale);
        file.setValue(SaveFolderKey, settings.saveFolder);
        file.setValue(SeriesFolderKey, settings.seriesFolder);
        file.setValue(RecordingFolderKey, settings.recordingFolder);
        file.setValue(FrameTimeKey, settings.frameMilliseconds);
        file.setValue(HoldLastKey, settings.holdLastMilliseconds);
        if (!settings.historyGeometry.isEmpty())
            file.setValue(HistoryGeometryKey, settings.historyGeometry);
        file.sync();
        if (file.status() != QSettings::NoError)
            return {};
    }
    // Qt wrote a new file under the copy's name.
    QFile written(copy.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return {};
    return written.readAll();
}

} // namespace

QString WindowSettingsFile(const std::string &configHome)
{
    // Without this an empty home would give "/corvane/corvane.conf", at the file system's root.
    if (configHome.empty())
        return {};
    return QFile::decodeName(QByteArray::fromStdString(configHome)) + QStringLiteral("/corvane/corvane.conf");
}

SettingsFileRead ReadWindowSettings(Files &files, const QString &fileName)
{
    if (fileName.isEmpty())
        return {{}, false};
    const HeldBytes held = heldBytes(files, fileName);
    if (held.missing)
        return {};
    const std::optional<WindowSettings> settings = held.bytes ? parsed(*held.bytes) : std::nullopt;
    return settings ? SettingsFileRead{*settings, true} : SettingsFileRead{{}, false};
}

bool WriteWindowSettings(Files &files, const WindowSettings &settings, const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    // Looked at again: the file may have changed since the start.
    if (const HeldBytes held = heldBytes(files, fileName); !held.missing && !(held.bytes && parsed(*held.bytes)))
        return false;
    std::optional<QByteArray> bytes = encoded(settings);
    if (!bytes || !QDir().mkpath(QFileInfo(fileName).path()))
        return false;
    return files.writeWhole(QFile::encodeName(fileName).toStdString(), bytesOf(*bytes)).written();
}
