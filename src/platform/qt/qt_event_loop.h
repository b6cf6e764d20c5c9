// SPDX-License-Identifier: MIT
#pragma once

#include "event_loop.h"

#include <QObject>

// The real event loop. Closing the main window posts a quit request; taking it
// from the queue sets quitRequested(), tells modal windows to end, and makes
// the main loop end once the event in progress has been handled.
class QtEventLoop : public QObject, public EventLoop
{
    Q_OBJECT

public:
    explicit QtEventLoop(QObject *parent = nullptr);

    void processPendingEvents() override;
    void waitForEvents(int maxMilliseconds) override;
    bool quitRequested() const override { return m_quitRequested; }

    void postQuitRequest();

signals:
    // Emitted once, when the quit request is taken. Modal windows end with 2 on it.
    void quitTaken();

protected:
    bool event(QEvent *event) override;

private:
    bool m_quitRequested = false;
};
