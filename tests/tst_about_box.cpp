// SPDX-License-Identifier: MIT
#include "about.h"
#include "about_picture.h"
#include "art/about_picture.xpm"
#include "bevel_panel.h"
#include "glyph_button.h"
#include "main_window.h"
#include "menu_bar_rows.h"
#include "qt_event_loop.h"
#include "real_backends.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <set>

namespace {

// Runs `act` on the About box once it is up as a modal window; `act` closes it.
void whenAboutShown(const std::function<void(AboutBox *)> &act)
{
    // Polled because choosing About returns only once the box has closed: the timer is set up
    // beforehand and fires from the event loop that runs while the box is open. The lambda keeps
    // its own copy of `act`, but whatever `act` captured by reference must live until the box
    // closes.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto *box = qobject_cast<AboutBox *>(QApplication::activeModalWidget());
        // Being modal and visible is not enough. The window manager activates the box a little
        // later, and keys or focus checks before that would miss it.
        if (box && box->isVisible() && QApplication::activeWindow() == box) {
            // Stopped before `act` runs, since `act` may process events itself and a second
            // timeout would then call it again. The timer's own slot is still running here, so
            // deletion is left to the event loop.
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    timer->start();
}

// One pixel of a grabbed image, at logical coordinates.
QRgb pixelAt(const QImage &image, int x, int y)
{
    // Adding half the ratio aims at the middle of a logical pixel's block: at ratio 2, x = 10
    // covers device columns 20 and 21 and column 21 is read; at ratio 1, 10.5 is cut to 10.
    const qreal ratio = image.devicePixelRatio();
    return image.pixel(static_cast<int>(x * ratio + ratio / 2), static_cast<int>(y * ratio + ratio / 2));
}

} // namespace

// Each test function, and each row of its data, gets a new window and so a box that was never
// shown. Checks of what survives between showings therefore have to show the box several times
// within one function.
class TestAboutBox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frame();
    void layout_data();
    void layout();
    void labels_data();
    void labels();
    void picture();
    void panelBevels();
    void okButton();
    void focusAndTabOrder();
    void results_data();
    void results();
    void escapeDoesNothing();
    void endsOnQuitRequest();
    void notShownOnceQuitRequested();
    void centredPosition_data();
    void centredPosition();
    void firstShowingCentred_data();
    void firstShowingCentred();
    void laterShowingsWhereLeft();
    void mainWindowBlockedWhileOpen();
    void mainWindowActiveAfterwards();

private:
    // Returns only after the box has closed, so callers may capture locals by reference and check
    // them afterwards. `act` must bring about the closing, or the test hangs.
    void showAndClose(const std::function<void(AboutBox *)> &act);

    std::unique_ptr<RealBackends> m_real;
    // Points into m_real, so it is valid only as long as that is.
    QtEventLoop *m_events = nullptr;
    std::unique_ptr<MainWindow> m_window;
    // A guarded pointer, because the window owns the box: it turns null when the box is destroyed,
    // which cleanup() relies on.
    QPointer<AboutBox> m_box;
};

void TestAboutBox::init()
{
    // The window is built on these backends, so they come first here and go last in cleanup().
    m_real = std::make_unique<RealBackends>();
    m_events = &m_real->events();
    m_window = std::make_unique<MainWindow>(m_real->backends(), QStringLiteral("Corvane"));
    m_box = m_window->aboutBox();
    m_window->show();
    // Waits for activation, not just exposure, so that the tests start with the main window
    // active. If this fails, Qt Test skips the test function.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestAboutBox::cleanup()
{
    m_window.reset();
    // The window's destruction must have taken the box with it.
    QVERIFY(!m_box);
    m_events = nullptr;
    m_real.reset();
}

void TestAboutBox::showAndClose(const std::function<void(AboutBox *)> &act)
{
    // The order matters: trigger() blocks while the box is open, so a watcher started after it
    // would come too late.
    whenAboutShown(act);
    m_window->mainMenu().about->trigger();
}

void TestAboutBox::frame()
{
    QCOMPARE(m_window->aboutBox(), m_box.data());
    // The box exists from the window's start, before anyone chooses About.
    QVERIFY(m_box->isHidden());
    QCOMPARE(m_box->windowTitle(), QStringLiteral("AboutCorvane"));
    QCOMPARE(m_box->size(), QSize(298, 243));
    // Equal minimum and maximum sizes are what keep the user from resizing it.
    QCOMPARE(m_box->minimumSize(), QSize(298, 243));
    QCOMPARE(m_box->maximumSize(), QSize(298, 243));
    const Qt::WindowFlags flags = m_box->windowFlags();
    // Compared through the mask because Qt::Dialog includes the Qt::Window bit; testing with &
    // alone would also accept a plain window.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::MSWindowsFixedSizeDialogHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
}

void TestAboutBox::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");

    // Places are relative to the parent named in the row. The panel's two bevels take one pixel
    // each on every side, so 281 x 201 outside leaves 277 x 197 inside, from (2, 2).
    QTest::newRow("panel") << "panel"
                           << "AboutBox" << QRect(8, 8, 281, 201);
    QTest::newRow("picture fills the panel's inner area") << "picture"
                                                          << "panel" << QRect(2, 2, 277, 197);
    QTest::newRow("OK button") << "okButton"
                               << "AboutBox" << QRect(111, 210, 77, 27);
}

void TestAboutBox::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);

    // findChild searches at any depth, so the direct parent is checked separately.
    auto *widget = m_box->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(m_box->panel()->innerRect(), QRect(2, 2, 277, 197));
}

void TestAboutBox::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<bool>("wrapped");

    QTest::newRow("version") << "version"
                             << "Version 1" << QPoint(216, 16) << false;
    QTest::newRow("copyright") << "copyright"
                               << "© 2026" << QPoint(216, 40) << false;
    QTest::newRow("comments") << "comments"
                              << "Made for calc fans" << QPoint(232, 56) << true;
}

void TestAboutBox::labels()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QPoint, place);
    QFETCH(bool, wrapped);

    auto *label = m_box->panel()->findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->pos(), place);
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QVERIFY(label->font().bold());
    QCOMPARE(label->font().pixelSize(), 11);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    // Measured with the label's own font, so the line heights and word widths expected below
    // follow whichever font the system supplies.
    const QFontMetrics metrics(label->font());
    if (wrapped) {
        QVERIFY(label->wordWrap());
        QCOMPARE(label->width(), 41);
        QCOMPARE(label->height(), label->heightForWidth(41));
        // At least two lines high: the text really wrapped rather than merely being allowed to.
        QVERIFY(label->height() >= 2 * metrics.height());
        // Every word fits the width, so wrapping loses no letter.
        for (const QString &word : text.split(QLatin1Char(' ')))
            QVERIFY2(metrics.horizontalAdvance(word) <= 41, qPrintable(word));
    } else {
        QVERIFY(!label->wordWrap());
        // An unwrapped label is exactly as large as its text asks for, one line high.
        QCOMPARE(label->size(), label->sizeHint());
        QCOMPARE(label->height(), metrics.height());
    }
    // To the right of the picture, inside the panel's inner area.
    QVERIFY(label->x() >= m_box->picture()->x() + 200);
    // For the widest reach: "comments" starts at 232 and is 41 wide, so it ends at column 272,
    // while the inner area runs to 278.
    QVERIFY(m_box->panel()->innerRect().contains(label->geometry()));
}

void TestAboutBox::picture()
{
    // Loaded straight from the XPM data, so the comparison below doesn't depend on the widget that
    // draws it.
    const QImage picture(about_picture_xpm);
    QCOMPARE(picture.size(), QSize(200, 200));
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y));
    QVERIFY(colours.size() <= 16);
    QCOMPARE(m_box->picture()->picture().size(), QSize(200, 200));

    m_box->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_box));
    // What the panel shows: the picture at its own size from the view's
    // top-left corner, the rest of the view in the panel's colour.
    const QImage shown = m_box->panel()->grab().toImage();
    // The view is a child of the panel, so its position is already in the grabbed image's
    // coordinates.
    const QPoint origin = m_box->picture()->pos();
    const QRgb face = m_box->panel()->palette().color(QPalette::Button).rgb();
    // The view is 197 rows high and the picture 200, so only the visible rows are compared. The
    // strip beside it ends at panel column 2 + 213 = 215, just before the labels that start at
    // 216.
    for (int y = 0; y < 197; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (pixelAt(shown, origin.x() + x, origin.y() + y) != picture.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("picture pixel (%1, %2) not shown as drawn").arg(x).arg(y)));
        }
        // Between the picture and the labels: nothing but the panel.
        for (int x = 200; x < 214; ++x)
            QCOMPARE(pixelAt(shown, origin.x() + x, origin.y() + y), face);
    }
    // The lowest 3 rows fall outside the view: the bevels follow at once.
    const QRgb firstCutRow = picture.pixel(20, 197);
    // Guards the next check: were the picture's own pixel here the shadow colour, a picture
    // painted over the bevel would go unnoticed.
    QVERIFY(firstCutRow != m_box->panel()->palette().color(QPalette::Dark).rgb());
    // Row 2 + 197 = 199 is the inner bevel's bottom line, which is in shadow because that bevel is
    // raised.
    QCOMPARE(pixelAt(shown, origin.x() + 20, origin.y() + 197), m_box->panel()->palette().color(QPalette::Dark).rgb());
    m_box->hide();
}

void TestAboutBox::panelBevels()
{
    m_box->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_box));
    const QImage shown = m_box->panel()->grab().toImage();
    const QPalette &colours = m_box->panel()->palette();
    const QRgb light = colours.color(QPalette::Light).rgb();
    const QRgb dark = colours.color(QPalette::Dark).rgb();
    // The last column and row of the 281 x 201 panel.
    const int right = 280, bottom = 200;
    // Outer bevel lowered: shadow above and to the left, light below and to the right.
    QCOMPARE(pixelAt(shown, 10, 0), dark);
    QCOMPARE(pixelAt(shown, 0, 10), dark);
    QCOMPARE(pixelAt(shown, 10, bottom), light);
    QCOMPARE(pixelAt(shown, right, 10), light);
    // Inner bevel raised: the other way round.
    QCOMPARE(pixelAt(shown, 10, 1), light);
    QCOMPARE(pixelAt(shown, 1, 10), light);
    QCOMPARE(pixelAt(shown, 10, bottom - 1), dark);
    QCOMPARE(pixelAt(shown, right - 1, 10), dark);
    // Button face inside, where neither the picture nor a label is.
    QCOMPARE(pixelAt(shown, 270, 190), colours.color(QPalette::Button).rgb());
    // The face colour is the application's, not one the panel set for itself.
    QCOMPARE(colours.color(QPalette::Button), QApplication::palette().color(QPalette::Button));
    m_box->hide();
}

void TestAboutBox::okButton()
{
    GlyphButton *ok = m_box->okButton();
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QCOMPARE(ok->modalResult(), 1);
    QCOMPARE(ok->font(), m_box->version()->font());
    QCOMPARE(ok->glyph().size(), QSize(18, 18));
    // Centred in the button's height of 27: (27 - 18) / 2 = 4.5, cut to 4.
    QCOMPARE(ok->glyphRect(), QRect(2, 4, 18, 18));

    m_box->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_box));
    const QImage shown = ok->grab().toImage();
    // The check mark, as drawn, 2 pixels from the left edge and centred in height.
    const QImage glyph = ok->glyph().toImage();
    int greens = 0;
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 18; ++x) {
            const QRgb drawn = glyph.pixel(x, y);
            // Transparent pixels let the button's face through, so they have no colour of their
            // own to compare.
            if (qAlpha(drawn) == 0)
                continue;
            QCOMPARE(pixelAt(shown, 2 + x, 4 + y), drawn);
            // Counts only clearly green pixels: (0, 128, 0) passes as 128 > 64, while white fails,
            // as 255 is far below 2 * 510 + 64.
            if (qGreen(drawn) > 2 * (qRed(drawn) + qBlue(drawn)) + 0x40)
                ++greens;
        }
    }
    // Without this an entirely transparent glyph would pass, since the loop would have compared
    // nothing.
    QVERIFY(greens > 30);
    // The caption's dark pixels, right of the glyph.
    QRect captionArea;
    // Starts past the glyph's last column, 19, and keeps 3 or 4 pixels from the button's edges so
    // that its border isn't taken for text.
    for (int y = 4; y < 23; ++y) {
        for (int x = 21; x < 74; ++x) {
            if (qGray(pixelAt(shown, x, y)) < 80)
                captionArea |= QRect(x, y, 1, 1);
        }
    }
    // "OK" centred in the space right of the glyph (from 20 to 77).
    QVERIFY(!captionArea.isEmpty());
    // QRect::right() is the last column inside, hence the + 1: columns 38 to 58 give 97 / 2 =
    // 48.5, exactly the middle wanted. The tolerance of 1.5 allows for uneven blank space around
    // the letters.
    const qreal captionMiddle = (captionArea.left() + captionArea.right() + 1) / 2.0;
    QVERIFY2(qAbs(captionMiddle - (20 + 77) / 2.0) <= 1.5, qPrintable(QString::number(captionMiddle)));
    m_box->hide();
}

void TestAboutBox::focusAndTabOrder()
{
    // Recorded while the box is open, as the focus moves away once it closes.
    QWidget *focused = nullptr, *afterTab = nullptr;
    showAndClose([&](AboutBox *box) {
        focused = QApplication::focusWidget();
        // Sent to the window rather than to a widget, so Qt itself picks the receiver by focus.
        QTest::keyClick(box->windowHandle(), Qt::Key_Tab);
        afterTab = QApplication::focusWidget();
        box->okButton()->click();
    });
    QCOMPARE(focused, m_box->okButton());
    // The OK button is the only control that takes the focus.
    QCOMPARE(afterTab, m_box->okButton());
    // The panel comes first in the tab order, then the OK button.
    QList<QWidget *> chain;
    // The chain is a ring that passes through the box, so coming back to it ends the walk. It also
    // holds widgets that refuse the focus, which is why the panel can be found in it.
    for (QWidget *w = m_box->nextInFocusChain(); w != m_box; w = w->nextInFocusChain())
        chain << w;
    QVERIFY(chain.indexOf(m_box->panel()) >= 0);
    QVERIFY(chain.indexOf(m_box->panel()) < chain.indexOf(m_box->okButton()));
    QCOMPARE(m_box->panel()->focusPolicy(), Qt::NoFocus);
}

void TestAboutBox::results_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");

    // Every way of accepting gives 1, the OK button's modal result; a plain close gives 2.
    QTest::newRow("OK clicked") << "click" << 1;
    QTest::newRow("Enter") << "enter" << 1;
    QTest::newRow("Return") << "return" << 1;
    QTest::newRow("space on the focused OK") << "space" << 1;
    // The close box, Close on the system menu and Alt+F4 all ask the window to close.
    QTest::newRow("closed by the window manager") << "close" << 2;
}

void TestAboutBox::results()
{
    QFETCH(QString, how);
    QFETCH(int, result);

    QSignalSpy finished(m_box.data(), &QDialog::finished);
    // Twice, because the same box is reused: an earlier result or a leftover state must not spoil
    // the second showing.
    for (int showing = 1; showing <= 2; ++showing) {
        showAndClose([&](AboutBox *box) {
            QWindow *window = box->windowHandle();
            if (how == "click")
                QTest::mouseClick(box->okButton(), Qt::LeftButton);
            else if (how == "enter")
                QTest::keyClick(window, Qt::Key_Enter);
            else if (how == "return")
                QTest::keyClick(window, Qt::Key_Return);
            else if (how == "space")
                QTest::keyClick(window, Qt::Key_Space);
            else
                box->close();
        });
        // Exactly one finished signal per showing, so no way of closing ends the box twice.
        QCOMPARE(finished.size(), showing);
        QCOMPARE(finished.last().at(0).toInt(), result);
        QCOMPARE(m_box->result(), result);
        // Hidden, not destroyed.
        QVERIFY(m_box);
        QCOMPARE(m_window->aboutBox(), m_box.data());
        QVERIFY(m_box->isHidden());
        QVERIFY(!QApplication::activeModalWidget());
    }
    // Closing the box must not count as a wish to end the program.
    QVERIFY(!m_events->quitRequested());
}

void TestAboutBox::escapeDoesNothing()
{
    bool openAfterEscape = false;
    showAndClose([&](AboutBox *box) {
        QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
        // Lets any closing that Escape might have queued take effect before the box is looked at.
        QApplication::processEvents();
        openAfterEscape = box->isVisible() && QApplication::activeModalWidget() == box;
        box->okButton()->click();
    });
    QVERIFY(openAfterEscape);
    // The result is OK's, so it was the click and not Escape that ended the box. A plain QDialog
    // would have been rejected by Escape.
    QCOMPARE(m_box->result(), 1);
}

void TestAboutBox::endsOnQuitRequest()
{
    // This action doesn't close the box: the quit request alone has to end it, with the same
    // result as a close.
    whenAboutShown([&](AboutBox *) { m_events->postQuitRequest(); });
    // Deferred so that About is chosen inside exec(), with the box's modal loop nested in the main
    // one. The quit request has to end both for exec() to return.
    QTimer::singleShot(0, m_window.get(), [&] { m_window->mainMenu().about->trigger(); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(m_events->quitRequested());
    QCOMPARE(m_box->result(), 2);
    QVERIFY(m_box->isHidden());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestAboutBox::notShownOnceQuitRequested()
{
    // Quit, then About, both chosen while a command waits and handles events:
    // the program is ending, so the box does not come up.
    QSignalSpy finished(m_box.data(), &QDialog::finished);
    // Starts as true so that the test fails if the command below never runs.
    bool shown = true;
    QTimer::singleShot(0, m_window.get(), [&] {
        m_window->runCommand([&] {
            m_window->mainMenu().quit->trigger();
            // Handles events until the quit request is in, so that About is certain to be chosen
            // after it.
            while (!m_events->quitRequested())
                m_events->waitForEvents(50), m_events->processPendingEvents();
            m_window->mainMenu().about->trigger();
            shown = m_box->isVisible();
        });
    });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!shown);
    QCOMPARE(finished.size(), 0);
}

void TestAboutBox::centredPosition_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("place");

    // Half of the spare room on each axis: (1024 - 300) / 2 = 362 and (768 - 264) / 2 = 252.
    QTest::newRow("even room") << QRect(0, 0, 1024, 768) << QSize(300, 264) << QPoint(362, 252);
    QTest::newRow("odd room: halves rounded down") << QRect(0, 0, 1024, 768) << QSize(299, 265) << QPoint(362, 251);
    // Spare room would be negative, 200 - 298, so the box starts at the screen's left edge instead
    // of at -49.
    QTest::newRow("box wider than the screen") << QRect(0, 0, 200, 768) << QSize(298, 243) << QPoint(0, 262);
    QTest::newRow("box taller than the screen") << QRect(0, 0, 1024, 240) << QSize(298, 243) << QPoint(363, 0);
    // The screen's own origin is added: 1024 + (800 - 298) / 2 = 1275.
    QTest::newRow("second screen to the right") << QRect(1024, 0, 800, 600) << QSize(298, 243) << QPoint(1275, 178);
    QTest::newRow("exactly the screen's size") << QRect(0, 0, 298, 243) << QSize(298, 243) << QPoint(0, 0);
}

void TestAboutBox::centredPosition()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, outer);
    QFETCH(QPoint, place);
    QCOMPARE(AboutBox::centredPosition(screen, outer), place);
}

void TestAboutBox::firstShowingCentred_data()
{
    QTest::addColumn<QPoint>("mainWindowAt");
    // The main window's place varies while the expected one doesn't depend on it: the box is
    // centred on the screen, not over its parent.
    QTest::newRow("main window as designed") << QPoint(200, 99);
    QTest::newRow("main window in a corner") << QPoint(0, 0);
    QTest::newRow("main window far right") << QPoint(500, 300);
}

void TestAboutBox::firstShowingCentred()
{
    QFETCH(QPoint, mainWindowAt);
    m_window->move(mainWindowAt);
    QPoint shownAt;
    QRect outer;
    showAndClose([&](AboutBox *box) {
        shownAt = box->pos();
        // Includes the window manager's frame, which exists only once the box is shown; centring
        // counts it too.
        outer = box->frameGeometry();
        box->okButton()->click();
    });
    const QRect screen = m_window->screen()->geometry();
    QCOMPARE(outer.topLeft(), shownAt);
    QCOMPARE(shownAt, QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2));
}

void TestAboutBox::laterShowingsWhereLeft()
{
    QPoint first;
    showAndClose([&](AboutBox *box) {
        first = box->pos();
        box->okButton()->click();
    });
    // Shown again without being moved: where it was.
    QPoint second;
    showAndClose([&](AboutBox *box) {
        second = box->pos();
        // Dragged elsewhere, then closed there.
        box->move(37, 41);
        // Closed without OK, so the place has to survive that way of ending as well.
        box->close();
    });
    QCOMPARE(second, first);
    // Moving the main window in between shows that the box neither follows it nor is centred
    // again.
    m_window->move(400, 300);
    QPoint third;
    showAndClose([&](AboutBox *box) {
        third = box->pos();
        box->okButton()->click();
    });
    QCOMPARE(third, QPoint(37, 41));
}

void TestAboutBox::mainWindowBlockedWhileOpen()
{
    QSignalSpy quitChosen(m_window->mainMenu().quit, &QAction::triggered);
    QSignalSpy aboutChosen(m_window->mainMenu().about, &QAction::triggered);
    QMenuBar *quitRow = m_window->menuRows()->rowOf(m_window->mainMenu().quit);
    // The click goes to the main window as a whole, so the entry's centre is converted from its
    // menu row's coordinates to the window's.
    const QPoint quitEntry =
        quitRow->mapTo(m_window.get(), quitRow->actionGeometry(m_window->mainMenu().quit).center());
    bool blocked = false;
    showAndClose([&](AboutBox *box) {
        QWindow *mainWindow = m_window->windowHandle();
        blocked = QApplication::activeModalWidget() == box && !m_window->isActiveWindow();
        // The menu bar by mouse and by its Alt letters.
        QTest::mouseClick(mainWindow, Qt::LeftButton, Qt::NoModifier, quitEntry);
        QTest::keyClick(mainWindow, Qt::Key_Q, Qt::AltModifier);
        QTest::keyClick(mainWindow, Qt::Key_A, Qt::AltModifier);
        // Anything the clicks and keys set off must arrive while the box still blocks, or the
        // counts below would prove nothing.
        QApplication::processEvents();
        box->okButton()->click();
    });
    QVERIFY(blocked);
    QCOMPARE(quitChosen.size(), 0);
    // The one time is showAndClose() itself triggering About.
    QCOMPARE(aboutChosen.size(), 1);

    // The same keys reach the menu once the box is closed.
    whenAboutShown([](AboutBox *box) { box->okButton()->click(); });
    // Shows that Alt+A does work, so the count before it was due to the box and not to a key that
    // never reaches the menu.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_A, Qt::AltModifier);
    QCOMPARE(aboutChosen.size(), 2);
}

void TestAboutBox::mainWindowActiveAfterwards()
{
    bool boxWasActive = false;
    showAndClose([&](AboutBox *box) {
        boxWasActive = QApplication::activeWindow() == box;
        box->okButton()->click();
    });
    QVERIFY(boxWasActive);
    // Retried for a while because the window manager hands activation back some time after the box
    // has closed.
    QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestAboutBox)
#include "tst_about_box.moc"
