// SPDX-License-Identifier: MIT
#include "qt_event_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

namespace {
const QEvent::Type QuitRequestEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
} // namespace

QtEventLoop::QtEventLoop(QObject *parent)
    : QObject(parent)
{
}

void QtEventLoop::processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventLoop::waitForEvents(int maxMilliseconds)
{
    // processEvents(flags, maxTime) spins instead of sleeping, and the one-argument
    // form may sleep forever: a timer of our own bounds the sleep.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(maxMilliseconds);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void QtEventLoop::postQuitRequest()
{
    QCoreApplication::postEvent(this, new QEvent(QuitRequestEvent));
}

bool QtEventLoop::event(QEvent *event)
{
    if (event->type() != QuitRequestEvent)
        return QObject::event(event);
    if (!m_quitRequested) {
        m_quitRequested = true;
        emit quitTaken();
        // Ends the main loop after the event now being handled; a command
        // running nested inside that event goes on until it returns.
        QCoreApplication::exit(0);
    }
    return true;
}
