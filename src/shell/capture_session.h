// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class Files;
class ImageBitmap;
enum class CaptureEnd;

// What goes on around the window's captures from one screen to the next: the
// series, which saves every screen drawn as the next numbered PNG of its
// folder, and Keep receiving. While either is on, a capture goes on at once on
// the same open port after each screen, so that screens sent back to back are
// all taken. The window owns it and runs the captures; the picture's menu only
// asks it to start or stop.
class CaptureSession : public QObject
{
    Q_OBJECT

public:
    CaptureSession(Files &files, QObject *parent = nullptr);

    // The folder the series writes to; empty while it is off.
    const QString &seriesFolder() const { return m_seriesFolder; }
    bool seriesOn() const { return !m_seriesFolder.isEmpty(); }
    bool keepReceiving() const { return m_keepReceiving; }
    // Whether a capture goes on after each screen.
    bool goesOn() const { return seriesOn() || m_keepReceiving; }

    void startSeries(const QString &folder);
    // A person's stop: the series ends, and with it a capture waiting for its
    // next screen unless Keep receiving holds it.
    void cancelSeries();
    // Turned off, as cancelSeries.
    void setKeepReceiving(bool on);

    // Called as each screen of a capture is drawn, its port still open: the
    // series writes it at `scale`. True: the capture goes on with the next
    // screen. A file that can't be written (which throws) ends everything.
    bool screenDrawn(const ImageBitmap &picture, int scale);
    // Called as a capture ends: an end while waiting (Escape, quit, the port
    // gone) ends everything.
    void captureEnded(CaptureEnd end);

signals:
    void seriesChanged(bool on);
    void keepReceivingChanged(bool on);
    // Nothing holds a waiting capture any more: it stops.
    void cancelled();

private:
    void endSeries();
    void endAll();
    void saveToSeries(const ImageBitmap &picture, int scale);

    Files &m_files;
    QString m_seriesFolder;
    bool m_keepReceiving = false;
};
