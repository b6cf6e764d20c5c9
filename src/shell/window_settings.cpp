// SPDX-License-Identifier: MIT
#include "window_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace {

const QString ScaleKey = QStringLiteral("scale");
const QString SaveFolderKey = QStringLiteral("saveFolder");
const QString SeriesFolderKey = QStringLiteral("seriesFolder");
const QString RecordingFolderKey = QStringLiteral("recordingFolder");
const QString FrameTimeKey = QStringLiteral("frameMilliseconds");
const QString HistoryGeometryKey = QStringLiteral("historyGeometry");

template <typename Values>
int oneOf(const QSettings &file, const QString &key, const Values &allowed, int otherwise)
{
    bool isNumber = false;
    const int value = file.value(key).toString().toInt(&isNumber);
    return isNumber && std::find(allowed.begin(), allowed.end(), value) != allowed.end() ? value : otherwise;
}

QString existingFolder(const QSettings &file, const QString &key)
{
    const QString folder = file.value(key).toString();
    return QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir() ? folder : QString();
}

// A file that is there but can't be read, or not as settings.
bool unreadable(const QString &fileName, const QSettings &file)
{
    const QFileInfo info(fileName);
    return file.status() != QSettings::NoError || (info.exists() && (!info.isFile() || !info.isReadable()));
}

} // namespace

QString WindowSettingsFile(const std::string &configHome)
{
    if (configHome.empty())
        return {};
    return QFile::decodeName(QByteArray::fromStdString(configHome)) + QStringLiteral("/corvane/corvane.conf");
}

WindowSettings ReadWindowSettings(const QString &fileName)
{
    WindowSettings settings;
    if (fileName.isEmpty())
        return settings;
    const QSettings file(fileName, QSettings::IniFormat);
    if (unreadable(fileName, file))
        return settings;
    settings.scale = oneOf(file, ScaleKey, WindowSettings::Scales, settings.scale);
    settings.saveFolder = existingFolder(file, SaveFolderKey);
    settings.seriesFolder = existingFolder(file, SeriesFolderKey);
    settings.recordingFolder = existingFolder(file, RecordingFolderKey);
    settings.frameMilliseconds = oneOf(file, FrameTimeKey, WindowSettings::FrameTimes, settings.frameMilliseconds);
    // Checked as it is restored: a geometry that no screen shows is not taken.
    settings.historyGeometry = file.value(HistoryGeometryKey).toByteArray();
    return settings;
}

bool WriteWindowSettings(const WindowSettings &settings, const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    QSettings file(fileName, QSettings::IniFormat);
    if (unreadable(fileName, file))
        return false;
    file.clear();
    file.setValue(ScaleKey, settings.scale);
    file.setValue(SaveFolderKey, settings.saveFolder);
    file.setValue(SeriesFolderKey, settings.seriesFolder);
    file.setValue(RecordingFolderKey, settings.recordingFolder);
    file.setValue(FrameTimeKey, settings.frameMilliseconds);
    if (!settings.historyGeometry.isEmpty())
        file.setValue(HistoryGeometryKey, settings.historyGeometry);
    file.sync();
    return file.status() == QSettings::NoError;
}
