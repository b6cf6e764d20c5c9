// SPDX-License-Identifier: MIT
#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

// Qt keeps its file dialog's view mode, sidebar, column widths, history and
// last folder in QtProject.conf and restores them in every program that shows
// one. Nothing is remembered between Corvane's runs: while one of its file
// dialogs is made, shown and destroyed, Qt's user settings are an empty folder
// of their own, thrown away afterwards. Corvane's own settings are read and
// written by their file's name, which this leaves alone.
class QtSettingsSetAside
{
public:
    QtSettingsSetAside()
    {
        if (!m_empty.isValid())
            return;
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, m_empty.path());
    }
    ~QtSettingsSetAside()
    {
        if (!m_empty.isValid())
            return;
        const QString usual = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, usual);
    }
    QtSettingsSetAside(const QtSettingsSetAside &) = delete;
    QtSettingsSetAside &operator=(const QtSettingsSetAside &) = delete;

private:
    QTemporaryDir m_empty;
};
