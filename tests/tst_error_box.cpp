// SPDX-License-Identifier: MIT
#include "command_error.h"
#include "error_box.h"
#include "qt_event_loop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <new>

// Drives the real error boxes of error_box.h and checks how the keyboard closes one and what two
// of them say. The first test starts ShowErrorBox from a timer and lets a second timer find the
// box, press its buttons and note what it saw; the checks on those notes come once the call has
// returned. The second test calls ShowErrorNote and looks for the box among the parent's children
// straight after.
class TestErrorBox : public QObject
{
    Q_OBJECT

private slots:
    // Return presses OK, whatever was clicked before it: the box never stays
    // open on a key that reads as "done".
    void returnPressesOk_data()
    {
        QTest::addColumn<int>("detailClicks");
        QTest::newRow("at once") << 0;
        QTest::newRow("after Show Details") << 1;
        QTest::newRow("after Show and Hide Details") << 2;
    }
    void returnPressesOk()
    {
        QFETCH(int, detailClicks);
        QtEventLoop events;
        QWidget window;
        window.show();
        bool defaultIsOk = false;
        bool shownDetails = false;
        bool stayedOpen = false;
        QTimer poll;
        poll.setInterval(10);
        // The clicks must come from a timer, as the code after ShowErrorBox does not run until
        // that call returns. Ticks before the box is up find no modal widget and do nothing.
        connect(&poll, &QTimer::timeout, &window, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            QAbstractButton *details = nullptr;
            // Qt gives its Show Details button the ActionRole, which tells it from OK without
            // relying on the label.
            for (QAbstractButton *button : box->findChildren<QAbstractButton *>())
                if (box->buttonRole(button) == QMessageBox::ActionRole)
                    details = button;
            QVERIFY(details);
            for (int n = 0; n < detailClicks; ++n) {
                // Clicked as a person does, so that it takes the focus.
                details->setFocus();
                QTest::mouseClick(details, Qt::LeftButton);
            }
            // With one click the details are open and the label must have turned to "Hide"; none
            // or two leave them closed.
            shownDetails = detailClicks % 2 == 1 && details->text().startsWith(QStringLiteral("Hide"));
            defaultIsOk = box->defaultButton() == box->button(QMessageBox::Ok);
            // The key goes to whatever holds the focus, as from a keyboard: after a click that is
            // the details button, the case where Return could go astray.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
            // Should Return have missed OK, the box ends here and the test says so.
            QTimer::singleShot(500, box, [box, &stayedOpen] {
                stayedOpen = box->isVisible();
                if (stayedOpen)
                    box->reject();
            });
        });
        poll.start();
        int result = -1;
        QTimer::singleShot(0, &window, [&] {
            ShowErrorBox(&window, QStringLiteral("corvane"),
                         CommandError("Ne peut créer le fichier /a/b", {}, {"/a/b", "no room", {}}), events);
            result = 0;
        });
        // Turns 0 once ShowErrorBox has returned, so the flags are read after the box is done.
        QTRY_COMPARE(result, 0);
        QVERIFY2(!stayedOpen, "Return left the box open");
        QCOMPARE(shownDetails, detailClicks % 2 == 1);
        QVERIFY(defaultIsOk);
    }

    // What the box says: a command's message with its full stop, and memory
    // that ran out in the program's words, never the library's type name.
    void messages_data()
    {
        QTest::addColumn<std::function<void(QWidget *)>>("fail");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("details");
        QTest::newRow("a command's error") << std::function<void(QWidget *)>([](QWidget *parent) {
            ShowErrorNote(parent, QStringLiteral("corvane"),
                          CommandError("Ne peut créer le fichier /a/b", {}, {"/a/b", "no room", {}}));
        }) << QStringLiteral("Ne peut créer le fichier /a/b.")
                                           << QStringLiteral("no room");
        QTest::newRow("no memory left") << std::function<void(QWidget *)>([](QWidget *parent) {
            ShowErrorNote(parent, QStringLiteral("corvane"), std::bad_alloc());
        }) << QStringLiteral("Mémoire insuffisante.")
                                        << QStringLiteral("Cannot allocate memory");
    }
    void messages()
    {
        QFETCH(std::function<void(QWidget *)>, fail);
        QFETCH(QString, text);
        QFETCH(QString, details);
        QWidget window;
        fail(&window);
        // The note is still there as a child of the window, which deletes it when the test ends.
        const QList<QMessageBox *> boxes = window.findChildren<QMessageBox *>();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.front()->text(), text);
        QVERIFY2(boxes.front()->detailedText().contains(details), qPrintable(boxes.front()->detailedText()));
    }
};

QTEST_MAIN(TestErrorBox)
#include "tst_error_box.moc"
