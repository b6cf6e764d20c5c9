// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <string>

class Files;

// What the window keeps from one run to the next, in
// ~/.config/corvane/corvane.conf. Never the port: Com2 is checked at every
// start. Never whether a series or a recording was on: only their folders.
struct WindowSettings
{
    // The scales of the picture's menu, and the frame times of a recording.
    static constexpr std::array<int, 6> Scales{1, 2, 3, 4, 6, 8};
    static constexpr std::array<int, 4> FrameTimes{500, 1000, 2000, 5000}; // milliseconds

    int scale = 1;      // of the pictures that leave the window
    QString saveFolder; // where "Save picture as…" starts; empty: the current folder
    QString seriesFolder;
    QString recordingFolder;
    int frameMilliseconds = 1000;
    // How long the History's animations show their last frame, in tenths of a
    // second as it is chosen; 0: its own time.
    static constexpr int MaxHoldLastMilliseconds = 655300;
    int holdLastMilliseconds = 0;
    // Where the person put the History window (QWidget::saveGeometry); empty
    // until then, and the window opens beside the main one.
    QByteArray historyGeometry{};

    bool operator==(const WindowSettings &) const = default;
};

// <config home>/corvane/corvane.conf; empty when there is no home to keep it in.
QString WindowSettingsFile(const std::string &configHome);

// What the start found in the settings file: its settings, and whether the
// file may be written over (it was read, or there was none).
struct SettingsFileRead
{
    WindowSettings settings;
    bool mayWriteOver = true;
};

// Larger, a file is no settings of the window's.
constexpr std::size_t MaxSettingsFileBytes = std::size_t{1} << 20;

// The settings kept in the file. Only a plain file of at most
// MaxSettingsFileBytes is read: a missing, unreadable or broken file, or
// anything else in its place, gives the defaults; so does each value that is
// not one the window offers (a scale off its menu, a folder that is gone).
SettingsFileRead ReadWindowSettings(Files &files, const QString &fileName);

// Writes every value, replacing what the file held, whole or not at all. A
// file that can't be read as settings is left for its owner to mend: false
// then, as on any failure to write.
bool WriteWindowSettings(Files &files, const WindowSettings &settings, const QString &fileName);
