// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <string>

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
    // Where the person put the History window (QWidget::saveGeometry); empty
    // until then, and the window opens beside the main one.
    QByteArray historyGeometry{};

    bool operator==(const WindowSettings &) const = default;
};

// <config home>/corvane/corvane.conf; empty when there is no home to keep it in.
QString WindowSettingsFile(const std::string &configHome);

// The settings kept in the file. A missing, unreadable or broken file gives
// the defaults; so does each value that is not one the window offers (a
// scale off its menu, a folder that is gone).
WindowSettings ReadWindowSettings(const QString &fileName);

// Writes every value, replacing what the file held. A file that can't be
// read as settings is left for its owner to mend: false then, as on any
// failure to write.
bool WriteWindowSettings(const WindowSettings &settings, const QString &fileName);
