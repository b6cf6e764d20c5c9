// SPDX-License-Identifier: MIT
#include "command_error.h"
#include "main_window.h"
#include "menu_bar_rows.h"
#include "picture_view.h"
#include "qt_event_loop.h"
#include "real_backends.h"
#include "screen_planes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

namespace {

// Runs `check` on the first modal window once it is up, then leaves it to `check` to close.
void whenModalShown(const std::function<void(QWidget *)> &check)
{
    // Call this before the step that opens the window: that step blocks until the window closes,
    // and only the window's own event loop runs this timer. What `check` captures by reference
    // must live until then.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopped first, so that it cannot fire again if `check` handles events. It is deleted
            // later because this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            check(modal);
        }
    });
    timer->start();
}

QList<QAction *> visibleEntries(const MenuBarRows *bar)
{
    // Collected row by row from the top, so comparing the result with entries() also shows that
    // wrapping keeps the order.
    QList<QAction *> entries;
    for (int r = 0; r < bar->rowCount(); ++r)
        entries += bar->row(r)->actions();
    return entries;
}

} // namespace

// Qt Test calls init and cleanup around each test and each data row, so every one starts with new
// backends and a new window.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void designedWindow();
    void menuEntries_data();
    void menuEntries();
    void menuWrapsToWidth();
    void portEntries();
    void portChoice_data();
    void portChoice();
    void hintShownNowhere();
    void quitPostsRequest_data();
    void quitPostsRequest();
    void quitDuringNestedCommand();
    void errorBox_data();
    void errorBox();
    void errorBoxEndsOnQuit();
    void errorBoxDetails_data();
    void errorBoxDetails();
    void picture_data();
    void picture();

private:
    Backends backends() { return m_real->backends(); }

    // Owns the event loop that m_events points into. The window is declared last, so it would also
    // be destroyed first if cleanup had not done so.
    std::unique_ptr<RealBackends> m_real;
    QtEventLoop *m_events = nullptr;
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindow::init()
{
    m_real = std::make_unique<RealBackends>();
    m_events = &m_real->events();
    m_window = std::make_unique<MainWindow>(backends(), QStringLiteral("Corvane"));
    m_window->show();
    // Waits until the window is really on screen, since the tests read positions and sizes.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestMainWindow::cleanup()
{
    // The window was built on the backends, so it goes first; m_events is cleared before its owner
    // is destroyed.
    m_window.reset();
    m_events = nullptr;
    m_real.reset();
}

void TestMainWindow::designedWindow()
{
    // The title is fixed, whatever name the constructor got. That name shows in windowIconText,
    // checked below.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(m_window->pos(), QPoint(200, 99));
    QCOMPARE(m_window->centralWidget(), m_window->pictureView());
    QCOMPARE(m_window->pictureView()->size(), QSize(427, 235));
    // QRect::bottom() is the last row inside the rectangle, so one more is the first row below it:
    // the picture starts right under the menu with no gap.
    QCOMPARE(m_window->pictureView()->geometry().top(), m_window->menuRows()->geometry().bottom() + 1);
#if CORVANE_WINDOW_ICONS
    const QList<QSize> iconSizes{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
#else
    const QList<QSize> iconSizes;
#endif
    QList<QSize> shownSizes = m_window->windowIcon().availableSizes();
    // The icon promises no order for its sizes, so they are sorted before the comparison. A build
    // without the icons must report none.
    std::ranges::sort(shownSizes, {}, &QSize::width);
    QCOMPARE(shownSizes, iconSizes);
    QCOMPARE(m_window->windowIconText(), QStringLiteral("Corvane"));
    const Qt::WindowFlags flags = m_window->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    // Equal limits would mean a window of fixed size.
    QVERIFY(m_window->minimumSize() != m_window->maximumSize());
}

void TestMainWindow::menuEntries_data()
{
    // Counts from 0, as an index into entries(), while the row names count from 1.
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("dropDown");
    QTest::addColumn<QString>("shortcut"); // besides the Alt letter; the bar's caption never shows it

    QTest::newRow("1 Quit") << 0 << "&Quit" << false << "Ctrl+Q";
    QTest::newRow("2 IOGray") << 1 << "IO&Gray" << false << "";
    QTest::newRow("3 IOWandB") << 2 << "IO&WandB" << false << "";
    QTest::newRow("4 IOCOM") << 3 << "&IOCOM" << true << "";
    QTest::newRow("5 Copy to clip") << 4 << "Copy to &clip" << false << "";
    QTest::newRow("6 convert wb file") << 5 << "c&onvert wb file" << false << "";
    QTest::newRow("7 Convert gray file") << 6 << "Con&vert gray file" << false << "";
    QTest::newRow("8 About") << 7 << "&About" << false << "";
}

void TestMainWindow::menuEntries()
{
    QFETCH(int, place);
    QFETCH(QString, caption);
    QFETCH(bool, dropDown);
    QFETCH(QString, shortcut);

    const auto &entries = m_window->menuRows()->entries();
    QCOMPARE(entries.size(), 8u);
    QCOMPARE(visibleEntries(m_window->menuRows()), QList<QAction *>(entries.begin(), entries.end()));
    QAction *entry = entries.at(static_cast<std::size_t>(place));
    QCOMPARE(entry->text(), caption);
    QCOMPARE(entry->menu() != nullptr, dropDown);
    QVERIFY(entry->isEnabled());
    QVERIFY(entry->isVisible());
    QCOMPARE(entry->shortcut().toString(), shortcut);
    // Every entry can be seen: none is pushed into an overflow button.
    QMenuBar *row = m_window->menuRows()->rowOf(entry);
    // Must hold before the next check, which reads through the pointer.
    QVERIFY(row);
    QVERIFY(row->rect().contains(row->actionGeometry(entry)));
}

void TestMainWindow::menuWrapsToWidth()
{
    QCOMPARE(m_window->menuRows()->rowCount(), 2);
    // The menu rows are laid out again as events arrive after the resize, so the checks try
    // repeatedly. At the designed width of 427 the entries need two rows, at 1000 only one.
    m_window->resize(1000, m_window->height());
    QTRY_COMPARE(m_window->menuRows()->rowCount(), 1);
    QTRY_COMPARE(m_window->pictureView()->geometry().top(), m_window->menuRows()->height());
    m_window->resize(427, m_window->height());
    QTRY_COMPARE(m_window->menuRows()->rowCount(), 2);
}

void TestMainWindow::portEntries()
{
    // The four ports with their check marks, then below a separator the set-up.
    const QStringList captions{"Com&1", "Com&2", "Com&3", "Com&4", "", QString::fromUtf8("Set &up ports\u2026")};
    const QList<bool> checkable{true, true, true, true, false, false};
    QStringList shown;
    QList<bool> shownCheckable;
    for (QAction *entry : m_window->mainMenu().ports->actions()) {
        // A separator is written down as an empty string, which is what the fifth caption stands
        // for.
        shown << (entry->isSeparator() ? QString() : entry->text());
        shownCheckable << entry->isCheckable();
        QVERIFY(entry->shortcut().isEmpty());
    }
    QCOMPARE(shown, captions);
    QCOMPARE(shownCheckable, checkable);
    QVERIFY(m_window->mainMenu().ports->actions().at(4)->isSeparator());
    QVERIFY(m_window->mainMenu().ports->toolTipsVisible());
    QVERIFY(m_window->mainMenu().portAction(2)->isChecked());
    QCOMPARE(m_window->portName(), QStringLiteral("com2"));
}

void TestMainWindow::portChoice_data()
{
    QTest::addColumn<QList<int>>("choices");
    QTest::addColumn<int>("checked");

    QTest::newRow("none: Com2") << QList<int>{} << 2;
    QTest::newRow("Com2 at start: Com2") << QList<int>{2} << 2;
    QTest::newRow("Com4 then Com1: Com1") << QList<int>{4, 1} << 1;
    // Choosing the checked port again must leave it checked, not switch it off.
    QTest::newRow("Com3 twice: Com3") << QList<int>{3, 3} << 3;
    QTest::newRow("Com4: Com4") << QList<int>{4} << 4;
}

void TestMainWindow::portChoice()
{
    QFETCH(QList<int>, choices);
    QFETCH(int, checked);

    for (int port : choices)
        m_window->mainMenu().portAction(port)->trigger();
    // Checks all four, so that the old choice is seen to lose its mark when the new one gains it.
    for (int port = 1; port <= 4; ++port)
        QCOMPARE(m_window->mainMenu().portAction(port)->isChecked(), port == checked);
    QCOMPARE(m_window->portName(), QStringLiteral("com%1").arg(checked));
}

void TestMainWindow::hintShownNowhere()
{
    QCOMPARE(m_window->mainMenu().convertGrayFile->statusTip(),
             QStringLiteral("A new file will be created withe .BMP extention"));
    // Searches for a status bar instead of calling QMainWindow::statusBar(), which would create
    // one.
    QVERIFY(!m_window->findChild<QStatusBar *>());
}

void TestMainWindow::quitPostsRequest_data()
{
    QTest::addColumn<bool>("viaMenu");
    QTest::newRow("Quit entry") << true;
    QTest::newRow("window closed") << false;
}

void TestMainWindow::quitPostsRequest()
{
    QFETCH(bool, viaMenu);
    if (viaMenu)
        m_window->mainMenu().quit->trigger();
    else
        QVERIFY(!m_window->close());
    // Posted, not taken: the window neither hides nor closes.
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_events->quitRequested());
    // The request is handled only once the event loop runs. Had nothing been posted, exec() would
    // not return and the test would hang.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(m_events->quitRequested());
    QVERIFY(m_window->isVisible());
}

void TestMainWindow::quitDuringNestedCommand()
{
    // A command that keeps handling events, as a waiting capture does: the quit
    // request sets the flag inside it, and the main loop ends after it returns.
    bool commandFinished = false;
    // Runs as soon as exec() below has started, so the command is nested in the main loop.
    QTimer::singleShot(0, m_window.get(), [&] {
        m_window->runCommand([&] {
            m_window->mainMenu().quit->trigger();
            while (!m_events->quitRequested())
                m_events->waitForEvents(50), m_events->processPendingEvents();
            QVERIFY(m_window->isVisible());
            // Set last: a failed QVERIFY above returns only from the lambda, and leaves this false
            // for the check after exec().
            commandFinished = true;
        });
    });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(commandFinished);
}

void TestMainWindow::errorBox_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");

    QTest::newRow("short title") << "Corvane"
                                 << "Corvane";
    // 70 characters, of which the caption must keep the first 63.
    const QString longTitle = QString(70, QLatin1Char('x'));
    QTest::newRow("title cut at 63") << longTitle << longTitle.left(63);
}

void TestMainWindow::errorBox()
{
    QFETCH(QString, title);
    QFETCH(QString, caption);
    // Replaces the window from init, since the title under test goes in through the constructor.
    // The old one is destroyed before the new one is built on the same backends.
    m_window.reset();
    m_window = std::make_unique<MainWindow>(backends(), title);
    m_window->show();

    QString shownCaption, shownText;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QList<QAbstractButton *> buttons;
    bool formDisabled = false;
    whenModalShown([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        // Everything is copied out while the box is open and compared after it has closed.
        shownCaption = box->windowTitle();
        shownText = box->text();
        shownIcon = box->icon();
        buttons = box->buttons();
        formDisabled = !m_window->isEnabled() || QApplication::activeModalWidget() == box;
        // Without this click the box would stay open and runCommand below would not return.
        box->button(QMessageBox::Ok)->click();
    });
    bool before = false, after = false;
    m_window->runCommand([&] {
        // The two flags show that the command started and that the exception left it at the throw.
        before = true;
        throw CommandError("Fichier non trouvé");
        after = true;
    });
    QVERIFY(before);
    QVERIFY(!after);
    QCOMPARE(shownCaption, caption);
    // The box adds the full stop; the message itself is thrown without one.
    QCOMPARE(shownText, QStringLiteral("Fichier non trouvé."));
    QCOMPARE(shownIcon, QMessageBox::Critical);
    QCOMPARE(buttons.size(), 1);
    QVERIFY(formDisabled);
    QVERIFY(!m_events->quitRequested());
}

void TestMainWindow::errorBoxEndsOnQuit()
{
    // Nothing clicks Ok here: the quit request alone must end the box, or exec() would not return.
    whenModalShown([&](QWidget *) { m_window->mainMenu().quit->trigger(); });
    QTimer::singleShot(0, m_window.get(), [&] { m_window->runCommand([] { throw CommandError("Erreur E/S 999"); }); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(m_events->quitRequested());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindow::errorBoxDetails_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("details");

    QTest::newRow("message alone: no details") << "Erreur E/S 1005"
                                               << ""
                                               << "";
    QTest::newRow("short name") << "Ne peut créer le fichier /tmp/a.png"
                                << "/tmp/a.png"
                                << "File: /tmp/a.png\nCause: no room";
    // A path of 5 + 255 + 4 = 264 characters without a space, which forces the box to wrap inside
    // a word.
    const QString longName = QStringLiteral("/tmp/") + QString(255, QLatin1Char('n')) + QStringLiteral(".BMP");
    QTest::newRow("255-byte name") << "Ne peut créer le fichier " + longName << longName
                                   << "File: " + longName + "\nCause: no room";
}

void TestMainWindow::errorBoxDetails()
{
    QFETCH(QString, message);
    QFETCH(QString, path);
    QFETCH(QString, details);

    QString shownText, shownDetails;
    QRect boxFrame, labelRect, screen;
    int labelNeeds = 0;
    whenModalShown([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        shownText = box->text();
        shownDetails = box->detailedText();
        boxFrame = box->frameGeometry();
        screen = box->screen()->availableGeometry();
        // This is the object name Qt itself gives to the label that holds a message box's text, so
        // the lookup depends on Qt's internals.
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        labelRect = label->geometry();
        // The height the wrapped text needs at the label's present width. If the label is lower
        // than that, part of the message is cut off.
        labelNeeds = label->heightForWidth(label->width());
        box->button(QMessageBox::Ok)->click();
    });
    m_window->runCommand([&] {
        // With an empty path the cause is empty too, and the box must then offer no details.
        throw CommandError(message.toStdString(), {}, {path.toStdString(), path.isEmpty() ? "" : "no room", {}});
    });
    QCOMPARE(shownText, message + QLatin1Char('.'));
    QCOMPARE(shownDetails, details);
    // The whole message can be read: the box fits the screen and its text wraps inside it.
    QVERIFY2(screen.contains(boxFrame),
             qPrintable(QStringLiteral("box %1 x %2 at %5,%6 label %7 on a screen of %3 x %4")
                            .arg(boxFrame.width())
                            .arg(boxFrame.height())
                            .arg(screen.width())
                            .arg(screen.height())
                            .arg(boxFrame.x())
                            .arg(boxFrame.y())
                            .arg(labelRect.width())));
    QVERIFY2(labelRect.height() >= labelNeeds,
             qPrintable(QStringLiteral("text needs %1 pixels, shown in %2").arg(labelNeeds).arg(labelRect.height())));
}

void TestMainWindow::picture_data()
{
    QTest::addColumn<QSize>("clientSize");
    QTest::newRow("designed 427 x 235") << QSize(427, 235);
    // Twice the picture's 131 x 64, so each of its pixels covers a 2 x 2 block. The next row is
    // narrower than the picture and makes it shrink.
    QTest::newRow("exact double") << QSize(262, 128);
    QTest::newRow("narrower than the screen") << QSize(100, 300);
    QTest::newRow("large, wider than two rows") << QSize(1000, 700);
}

void TestMainWindow::picture()
{
    QFETCH(QSize, clientSize);

    // An asymmetric screen: a level-1 first column, a level-2 last row, a black pixel at (3, 1).
    ScreenPlanes planes{};
    // A pixel's level comes from one bit in each of two planes: the second plane alone gives 1,
    // the first alone 2, both 3. The lowest bit of a byte is its leftmost pixel.
    for (int y = 0; y < ScreenHeight; ++y)
        planes[PlaneBytes + static_cast<std::size_t>(y) * PlaneRowBytes] |= 1;
    // Row 63 is the last. Where it crosses the first column both planes are set, which is why the
    // bottom left corner is expected to be black.
    for (std::size_t b = 0; b < PlaneRowBytes; ++b)
        planes[63 * PlaneRowBytes + b] = 0xFF;
    // The value 8 is bit 3, so column 3, in the first byte of row 1. It is set in both planes to
    // make the pixel black.
    planes[PlaneRowBytes] |= 8;
    planes[PlaneBytes + PlaneRowBytes] |= 8;
    RenderPlanes(planes, m_window->pictureView()->picture());

    // The menu's height depends on the width, so it is asked for at the new width and added to
    // leave the picture exactly the wanted area.
    m_window->resize(clientSize.width(),
                     clientSize.height() + m_window->menuRows()->heightForWidth(clientSize.width()));
    QTRY_COMPARE(m_window->pictureView()->size(), clientSize);
    const QSize size = clientSize;

    const QImage shown = m_window->pictureView()->grab().toImage().convertToFormat(QImage::Format_RGB888);
    const qreal ratio = shown.devicePixelRatio();
    // On a scaled display the grabbed image has more pixels than the widget's size says, so the
    // size is multiplied by the ratio.
    QCOMPARE(shown.size(), size * ratio);
    const std::set<QRgb> palette{qRgb(255, 255, 255), qRgb(120, 120, 120), qRgb(80, 80, 80), qRgb(0, 0, 0)};
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // Nearest neighbour: every shown pixel is one of the picture's own colours.
            if (!palette.contains(shown.pixel(x, y)))
                QFAIL(qPrintable(QStringLiteral("blended colour at (%1, %2)").arg(x).arg(y)));
        }
    }
    // The whole picture is stretched over the whole area, corner to corner.
    QCOMPARE(shown.pixel(0, 0), qRgb(120, 120, 120));
    QCOMPARE(shown.pixel(shown.width() - 1, 0), qRgb(255, 255, 255));
    QCOMPARE(shown.pixel(0, shown.height() - 1), qRgb(0, 0, 0));
    QCOMPARE(shown.pixel(shown.width() - 1, shown.height() - 1), qRgb(80, 80, 80));
    // Aims at the middle of picture pixel (3, 1). At 262 x 128 this gives 3.5 * 262 / 131 = 7 and
    // 1.5 * 128 / 64 = 3, inside the block of columns 6 to 7 and rows 2 to 3.
    const int bx = static_cast<int>((3.5 * shown.width()) / ScreenWidth);
    const int by = static_cast<int>((1.5 * shown.height()) / ScreenHeight);
    QCOMPARE(shown.pixel(bx, by), qRgb(0, 0, 0));
    // The picture itself keeps its size.
    QCOMPARE(ImageBitmap::Width, 131);
    QCOMPARE(ImageBitmap::Height, 64);
}

// Creates a full QApplication, which widgets need, unlike the main function used for tests without
// a window.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
