// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>
#include <initializer_list>

class QSocketNotifier;

// Signals that should end the program turned into an event: the handler only
// writes the signal's number to a pipe, and the event loop reads it and calls
// `stop`, where anything may be done. A signal ignored when the program
// started stays ignored.
class QtStopSignals : public QObject
{
public:
    QtStopSignals(std::initializer_list<int> numbers, std::function<void()> stop, QObject *parent = nullptr);
    ~QtStopSignals() override;
    QtStopSignals(const QtStopSignals &) = delete;
    QtStopSignals &operator=(const QtStopSignals &) = delete;

    // The first signal taken; 0 while none came.
    int taken() const { return m_taken; }

private:
    void read();

    std::function<void()> m_stop;
    QSocketNotifier *m_notifier = nullptr;
    int m_taken = 0;
};
