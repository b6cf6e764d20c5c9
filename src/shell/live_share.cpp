// SPDX-License-Identifier: MIT
#include "live_share.h"

#include "command_error.h"
#include "live_view.h"

#include <cstring>

LiveShare::LiveShare(QObject *parent)
    : QObject(parent)
{
}

LiveShare::~LiveShare() = default;

void LiveShare::start(ShareReach reach)
{
    // The old server goes first: its port and its viewers with it.
    const bool wasOn = on();
    m_view.reset();
    setViewers(0);
    LiveViewAddress address;
    address.host = reach == ShareReach::LocalNetwork ? "0.0.0.0" : "127.0.0.1";
    // The count comes on the server's thread, which ends before this object
    // does: it is only posted here, and read on this object's thread. A server
    // that stops counts its viewers down to none before it has stopped.
    LiveViewStart started = LiveView::Start(address, {}, [this](int viewers) {
        QMetaObject::invokeMethod(
            this, [this, viewers] { setViewers(viewers); }, Qt::QueuedConnection);
    });
    if (!started.view) {
        if (wasOn)
            emit sharingChanged(false);
        throw CommandError("Ne peut partager la vue en direct", {}, {{}, std::strerror(started.error), {}, true});
    }
    m_view = std::move(started.view);
    m_reach = reach;
    if (m_haveScreen)
        m_view->showScreen(m_latest, m_latestTime);
    emit sharingChanged(true);
}

void LiveShare::stop()
{
    if (!on())
        return;
    m_view.reset();
    setViewers(0);
    emit sharingChanged(false);
}

int LiveShare::port() const
{
    return m_view ? m_view->port() : 0;
}

QStringList LiveShare::addresses() const
{
    QStringList urls;
    if (m_view)
        for (const std::string &url : m_view->urls())
            urls << QString::fromStdString(url);
    return urls;
}

void LiveShare::showScreen(const ScreenPlanes &screen, std::chrono::system_clock::time_point time)
{
    m_latest = screen;
    m_latestTime = time;
    m_haveScreen = true;
    if (m_view)
        m_view->showScreen(screen, time);
}

void LiveShare::setViewers(int viewers)
{
    if (viewers == m_viewers)
        return;
    m_viewers = viewers;
    emit viewersChanged(viewers);
}
