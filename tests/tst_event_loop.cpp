// SPDX-License-Identifier: MIT
#include "qt_event_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// Counts the events it receives.
class Counter : public QObject
{
public:
    int received = 0;

protected:
    bool event(QEvent *event) override
    {
        // Other event types go to QObject, so that Qt's own events do not add to the count.
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++received;
        return true;
    }
};

void post(QObject *to, int count)
{
    // Each event is allocated with new because postEvent takes ownership and the queue deletes it
    // after delivery.
    for (int i = 0; i < count; ++i)
        QCoreApplication::postEvent(to, new QEvent(QEvent::User));
}

} // namespace

// Checks that QtEventLoop delivers waiting events in one call, treats a quit request as an event
// in the queue, and never waits without end. Events are posted to a Counter or to the loop itself,
// processPendingEvents is called once, and the counts and the quit flag are compared. Each test
// has its own loop, so a quit taken in one does not reach the next.
class TestEventLoop : public QObject
{
    Q_OBJECT

private slots:
    void pendingEventsAllHandled_data();
    void pendingEventsAllHandled();
    void quitRequestTakenAmongOtherEvents();
    void quitTakenOnce();
    void waitReturnsWithoutEvents();
};

void TestEventLoop::pendingEventsAllHandled_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none waiting: returns at once") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("many") << 500;
}

void TestEventLoop::pendingEventsAllHandled()
{
    QFETCH(int, count);
    QtEventLoop events;
    Counter counter;
    post(&counter, count);
    events.processPendingEvents();
    QCOMPARE(counter.received, count);
}

void TestEventLoop::quitRequestTakenAmongOtherEvents()
{
    // Taking the quit request sets the flag and goes on with the events behind it.
    QtEventLoop events;
    Counter counter;
    post(&counter, 2);
    events.postQuitRequest();
    // Posting alone must not set the flag; it changes when the request is taken from the queue.
    QVERIFY(!events.quitRequested());
    post(&counter, 3);
    events.processPendingEvents();
    QVERIFY(events.quitRequested());
    // Two events ahead of the request and three behind it: stopping at the request would leave 2.
    QCOMPARE(counter.received, 5);
}

void TestEventLoop::quitTakenOnce()
{
    QtEventLoop events;
    QSignalSpy taken(&events, &QtEventLoop::quitTaken);
    events.postQuitRequest();
    events.postQuitRequest();
    events.processPendingEvents();
    // The second request is still in the queue when the first is taken, and must not emit the
    // signal again.
    QCOMPARE(taken.count(), 1);
    QVERIFY(events.quitRequested());
}

void TestEventLoop::waitReturnsWithoutEvents()
{
    // Bounded: with nothing to wake it, the wait still ends.
    QtEventLoop events;
    // There is no check of the time: a wait that did not end would keep the test from getting past
    // these two calls.
    events.waitForEvents(20);
    events.waitForEvents(0);
    QVERIFY(!events.quitRequested());
}

QTEST_GUILESS_MAIN(TestEventLoop)
#include "tst_event_loop.moc"
