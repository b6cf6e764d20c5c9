// SPDX-License-Identifier: MIT
#pragma once

#include "screen_planes.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

class LiveView;

// Who may reach the live view: the computer itself, or the room's network too.
enum class ShareReach { ThisComputer, LocalNetwork };

// The window's screens served live to browsers while sharing is on: a
// LiveView on 127.0.0.1, or on every interface, with a fresh token at each
// start. Stopping it, or destroying it, closes every connection at once and
// leaves no listening socket.
class LiveShare : public QObject
{
    Q_OBJECT

public:
    explicit LiveShare(QObject *parent = nullptr);
    ~LiveShare() override;

    // Starts sharing, or starts again with a new token for the reach given;
    // throws CommandError when no socket can listen there. The latest screen
    // shown, if any, is the first one served.
    void start(ShareReach reach);
    void stop();
    bool on() const { return m_view != nullptr; }
    ShareReach reach() const { return m_reach; }

    // The addresses to give the viewers, the token in each (LiveView::urls):
    // on the local network one for each reachable address, the one that
    // reaches other networks first, else the loopback one. None while off.
    QStringList addresses() const;
    // The live view's port; 0 while off.
    int port() const;

    // Viewers connected now, as last told by the server.
    int viewers() const { return m_viewers; }

    void showScreen(const ScreenPlanes &screen, std::chrono::system_clock::time_point time);

signals:
    void sharingChanged(bool on);
    void viewersChanged(int viewers);

private:
    void setViewers(int viewers);

    std::unique_ptr<LiveView> m_view;
    ShareReach m_reach = ShareReach::ThisComputer;
    int m_viewers = 0;
    bool m_haveScreen = false;
    ScreenPlanes m_latest{};
    std::chrono::system_clock::time_point m_latestTime;
};
