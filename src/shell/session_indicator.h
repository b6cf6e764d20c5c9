// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class CaptureSession;
class PictureView;

// What the view shows of a session while one is on: its kind, the screens
// taken since it started and the time since, "● REC 12 · 0:34", kept up to
// date every second. A recording shows as REC, else a series as SERIES,
// else Keep receiving as LIVE. While the live view is shared, the number of
// its viewers follows: "● LIVE 3 · 0:12 · 5 viewers", or with no session on
// "● SHARED · 5 viewers".
class SessionIndicator : public QObject
{
    Q_OBJECT

public:
    SessionIndicator(CaptureSession &session, PictureView &view, QObject *parent = nullptr);

    enum class Kind { Recording, Series, Receiving };
    static QString Text(Kind kind, int screens, qint64 seconds, std::optional<int> viewers = std::nullopt);
    static QString SharedText(int viewers);

    // The live view's viewers while it is shared; none: not shared.
    void setViewers(std::optional<int> viewers);

private:
    void sessionChanged();
    void show();

    CaptureSession &m_session;
    PictureView &m_view;
    bool m_on = false;
    int m_screens = 0;
    std::optional<int> m_viewers;
    QElapsedTimer m_since;
    QTimer m_tick;
};
