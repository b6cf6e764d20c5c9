// SPDX-License-Identifier: MIT
#pragma once

#include "screen_planes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class Files;
class GifRecording;
enum class CaptureEnd;
enum class ScreenKind;
struct CaptureContext;

// What goes on around the window's captures from one screen to the next: the
// series, which saves every screen drawn as the next numbered PNG of its
// folder, the recording, which adds it as a frame to an animated GIF, and
// Keep receiving. While any is on, a capture goes on at once on
// the same open port after each screen, so that screens sent back to back are
// all taken. The window owns it and runs its captures through it; the
// picture's menu only asks it to start or stop.
class CaptureSession : public QObject
{
    Q_OBJECT

public:
    CaptureSession(Files &files, QObject *parent = nullptr);
    ~CaptureSession() override;

    // The folder the series writes to; empty while it is off.
    const QString &seriesFolder() const { return m_seriesFolder; }
    bool seriesOn() const { return !m_seriesFolder.isEmpty(); }
    bool keepReceiving() const { return m_keepReceiving; }
    // The animation being recorded; empty while there is none.
    QString recordingFile() const;
    bool recording() const { return m_recording != nullptr; }
    // Whether a capture goes on after each screen.
    bool goesOn() const { return seriesOn() || m_keepReceiving || recording(); }

    void startSeries(const QString &folder);
    // A person's stop: the series ends, and with it a capture waiting for its
    // next screen unless Keep receiving holds it.
    void cancelSeries();
    // Turned off, as cancelSeries.
    void setKeepReceiving(bool on);
    // Every screen drawn from now on is a frame of the animation in
    // `fileName`, at `scale`, shown for the frame time. The file is written
    // whole after every frame, never before the first.
    void startRecording(const QString &fileName, int scale);
    // A person's stop, as cancelSeries: the file keeps the frames written.
    void cancelRecording();
    // For the frames added from now on.
    void setFrameSeconds(double seconds) { m_frameSeconds = seconds; }

    // Runs one capture on the named port, as CaptureScreen does, with each
    // screen shown through the context. As each screen is shown, its port
    // still open, the series writes it at `scale()` and the recording adds it;
    // while anything is on, the capture goes on with the next screen on the
    // same open port. A file that can't be written (which throws) ends
    // everything, as does an end while waiting (Escape, quit, the port gone).
    CaptureEnd capture(ScreenKind kind, const std::string &portName, const CaptureContext &context,
                       const std::function<int()> &scale);

signals:
    void seriesChanged(bool on);
    void keepReceivingChanged(bool on);
    void recordingChanged(bool on);
    // Nothing holds a waiting capture any more: it stops.
    void cancelled();
    // A screen was drawn while the session went on.
    void screenTaken();
    // The series or the recording wrote its file: what to tell the user.
    void written(const QString &notice);

private:
    void endSeries();
    void endRecording();
    void endAll();
    bool screenDrawn(const ScreenPlanes &screen, int scale);
    void saveToSeries(const ScreenPlanes &screen, int scale);

    Files &m_files;
    QString m_seriesFolder;
    QStringList m_seriesNames; // written by the series, whether or not the folder lists them yet
    bool m_keepReceiving = false;
    std::unique_ptr<GifRecording> m_recording;
    int m_framesWritten = 0;
    double m_frameSeconds = 1;
};
