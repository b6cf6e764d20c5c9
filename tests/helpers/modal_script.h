// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

// Driving the program's modal windows from a test: the file dialogs, the
// error box and the questions Qt's dialogs ask.

// Handles the program's modal windows one after the other, as they come up;
// one dialog shown twice counts twice.
class ModalScript : public QObject
{
public:
    explicit ModalScript(std::deque<std::function<void(QWidget *)>> steps)
        : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                m_last = nullptr;
            if (!modal || modal == m_last || m_steps.empty())
                return;
            // A dialog that asked a question is the active one again for a
            // moment, while it closes after the answer: a window counts once
            // it is still the active one at the next look.
            if (modal != m_coming) {
                m_coming = modal;
                return;
            }
            m_coming = nullptr;
            m_last = modal;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                connect(
                    dialog, &QDialog::finished, this, [this] { m_last = nullptr; }, Qt::SingleShotConnection);
            // From a timer of its own: a step may bring up the next modal window
            // (a dialog's question) and wait in it, while this timer waits for the step.
            QTimer::singleShot(0, this, [this, step = std::move(m_steps.front()), modal = QPointer<QWidget>(modal)] {
                if (!modal)
                    return;
                step(modal);
                // A failed check must not leave the window waiting for input forever.
                if (QTest::currentTestFailed()) {
                    m_steps.clear();
                    if (auto *dialog = qobject_cast<QDialog *>(modal.data()); dialog && dialog->isVisible())
                        dialog->reject();
                }
            });
            m_steps.pop_front();
        });
        m_timer.start(10);
    }
    bool done() const { return m_steps.empty(); }

private:
    std::deque<std::function<void(QWidget *)>> m_steps;
    QPointer<QWidget> m_last;
    QPointer<QWidget> m_coming;
    QTimer m_timer;
};

inline QLineEdit *fileNameField(QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

// Types a name into the dialog's file-name field over what it shows, then Enter.
inline void typeAndEnter(QWidget *dialog, const QString &text)
{
    QLineEdit *field = fileNameField(dialog);
    QVERIFY(field);
    // A little apart, as a person types: the dialog lists and completes meanwhile.
    constexpr int Delay = 5;
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier, Delay);
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(field, c.toLatin1(), Qt::NoModifier, Delay);
        } else { // keys beyond ASCII come as text, as an input method sends them
            QTest::qWait(Delay);
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    QTest::keyClick(field, Qt::Key_Return, Qt::NoModifier, 50);
}
