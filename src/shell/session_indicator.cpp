// SPDX-License-Identifier: MIT
#include "session_indicator.h"

#include "capture_session.h"
#include "picture_view.h"

// Keeps the view's indicator in step with the capture session. The session's state signals arrive
// at sessionChanged, which notes where a session starts or ends, while a screen taken, the timer
// and setViewers lead to show directly. Since show composes the text afresh from the members, each
// caller stores its new state first.
SessionIndicator::SessionIndicator(CaptureSession &session, PictureView &view, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_view(view)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &SessionIndicator::show);
    connect(&session, &CaptureSession::seriesChanged, this, &SessionIndicator::sessionChanged);
    connect(&session, &CaptureSession::recordingChanged, this, &SessionIndicator::sessionChanged);
    connect(&session, &CaptureSession::keepReceivingChanged, this, &SessionIndicator::sessionChanged);
    connect(&session, &CaptureSession::screenTaken, this, [this] {
        ++m_screens;
        show();
    });
}

namespace {

QString ViewersText(int viewers)
{
    return viewers == 1 ? QStringLiteral("1 viewer") : QStringLiteral("%1 viewers").arg(viewers);
}

} // namespace

QString SessionIndicator::Text(Kind kind, int screens, qint64 seconds, std::optional<int> viewers)
{
    const QString name = kind == Kind::Recording ? QStringLiteral("REC")
                         : kind == Kind::Series  ? QStringLiteral("SERIES")
                                                 : QStringLiteral("LIVE");
    // 3725 seconds make 62 minutes and so "1:02:05"; below an hour the minutes stay unpadded, as
    // in "0:34".
    const qint64 minutes = seconds / 60;
    const QString time = minutes >= 60
                             ? QStringLiteral("%1:%2:%3")
                                   .arg(minutes / 60)
                                   .arg(minutes % 60, 2, 10, QLatin1Char('0'))
                                   .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                             : QStringLiteral("%1:%2").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    const QString text = QString::fromUtf8("\u25CF %1 %2 \u00B7 %3").arg(name).arg(screens).arg(time);
    return viewers ? text + QString::fromUtf8(" \u00B7 ") + ViewersText(*viewers) : text;
}

QString SessionIndicator::SharedText(int viewers)
{
    return QString::fromUtf8("\u25CF SHARED \u00B7 ") + ViewersText(viewers);
}

void SessionIndicator::setViewers(std::optional<int> viewers)
{
    m_viewers = viewers;
    show();
}

void SessionIndicator::sessionChanged()
{
    const bool on = m_session.goesOn();
    // Only the step from off to on resets the count and the clock. A signal that comes while
    // goesOn stays true, say a recording begun during a series, leaves both running.
    if (on && !m_on) {
        m_screens = 0;
        m_since.start();
        m_tick.start();
    } else if (!on) {
        m_tick.stop();
    }
    m_on = on;
    show();
}

void SessionIndicator::show()
{
    if (!m_on) {
        m_view.setIndicator(m_viewers ? SharedText(*m_viewers) : QString());
        return;
    }
    const Kind kind = m_session.recording() ? Kind::Recording : m_session.seriesOn() ? Kind::Series : Kind::Receiving;
    // The clock is valid here, as m_on turns true only after sessionChanged has started it. Whole
    // seconds count: 1999 ms show as 1.
    m_view.setIndicator(Text(kind, m_screens, m_since.elapsed() / 1000, m_viewers));
}
