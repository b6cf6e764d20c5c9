// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class Files;
class ImageBitmap;
enum class CaptureEnd;

// What goes on around the window's captures from one to the next: the series,
// which saves every screen drawn as the next numbered PNG of its folder and
// has the next capture wait on the same port. The window owns it and runs the
// captures; the picture's menu only asks it to start or stop.
class CaptureSession : public QObject
{
    Q_OBJECT

public:
    CaptureSession(Files &files, QObject *parent = nullptr);

    // The folder the series writes to; empty while it is off.
    const QString &seriesFolder() const { return m_seriesFolder; }
    bool seriesOn() const { return !m_seriesFolder.isEmpty(); }

    void startSeries(const QString &folder);
    // A person's stop: the series ends, and a capture waiting for its next screen with it.
    void cancelSeries();

    // Called as each capture ends. While the series is on, a screen drawn is
    // written at `scale` and true returned: the next capture follows. Any other
    // end, or a file that can't be written (which throws), ends the series.
    bool continueAfter(CaptureEnd end, const ImageBitmap &picture, int scale);

signals:
    void seriesChanged(bool on);
    void cancelled();

private:
    void endSeries();
    void saveToSeries(const ImageBitmap &picture, int scale);

    Files &m_files;
    QString m_seriesFolder;
};
