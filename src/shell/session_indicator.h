// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class CaptureSession;
class PictureView;

// What the view shows of a session while one is on: its kind, the screens
// taken since it started and the time since, "● REC 12 · 0:34", kept up to
// date every second. A recording shows as REC, else a series as SERIES,
// else Keep receiving as LIVE.
class SessionIndicator : public QObject
{
    Q_OBJECT

public:
    SessionIndicator(CaptureSession &session, PictureView &view, QObject *parent = nullptr);

    enum class Kind { Recording, Series, Receiving };
    static QString Text(Kind kind, int screens, qint64 seconds);

private:
    void sessionChanged();
    void show();

    CaptureSession &m_session;
    PictureView &m_view;
    bool m_on = false;
    int m_screens = 0;
    QElapsedTimer m_since;
    QTimer m_tick;
};
