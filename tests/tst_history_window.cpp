// SPDX-License-Identifier: MIT
// The History window on a list of its own, its commands recorded: which keys
// and buttons reach which screens, and what the list shows. Screens are told
// apart by their first byte, their source "sN" and their time N seconds.
#include "fake_files.h"
#include "helpers/press_keys.h"
#include "history_keeper.h"
#include "history_list.h"
#include "history_window.h"
#include "image_bitmap.h"

#include <QApplication>
#include <QBuffer>
#include <QDoubleSpinBox>
#include <QIcon>
#include <QImageReader>
#include <QListView>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using namespace std::chrono_literals;

// Byte i starts from i * 29 + i / 7 + n * 53, cut to eight bits. The first and last bytes are then
// overwritten with the low and high byte of n, which is what numberOf() reads back. For n = 1002
// they are 234 and 3. The number survives for n from 0 to 65535.
ScreenPlanes screenNumbered(int n)
{
    ScreenPlanes planes{};
    // An asymmetric screen in all four levels, different for each n.
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 29 + i / 7 + static_cast<std::size_t>(n) * 53);
    // The number goes in after the pattern has been filled in; written before the loop, it would
    // be overwritten.
    planes[0] = static_cast<std::uint8_t>(n);
    planes[ScreenPlanesBytes - 1] = static_cast<std::uint8_t>(n >> 8);
    return planes;
}

// Reverses screenNumbered(): the shift binds tighter than the |, so bytes 234 and 3 give 234 | 768
// = 1002. The second byte is needed because some tests here go past 255 screens.
int numberOf(const ScreenPlanes &planes)
{
    return planes[0] | planes[ScreenPlanesBytes - 1] << 8;
}

// One second after midnight UTC for each n, read in the time zone set below.
std::chrono::system_clock::time_point timeOf(int n)
{
    // The clock counts from the start of 1970 in UTC, so n = 3723 reads 01:02:03 and n = 86399
    // reads 23:59:59, both on 1970-01-01.
    return std::chrono::system_clock::time_point(n * 1s);
}

// The screen as it is drawn, at `scale`, by Qt's own enlarging.
QImage drawnAt(int n, int scale)
{
    // The QImage made below only borrows this bitmap's pixels, so the bitmap has to live until
    // they have been copied.
    ImageBitmap picture;
    RenderPlanes(screenNumbered(n), picture);
    const QImage image(picture.rgbData(), ImageBitmap::Width, ImageBitmap::Height,
                       static_cast<qsizetype>(ImageBitmap::BytesPerLine), QImage::Format_RGB888);
    // A copy: the picture goes, and scaled() at 1× keeps its pixels.
    return image.copy().scaled(ImageBitmap::Width * scale, ImageBitmap::Height * scale, Qt::IgnoreAspectRatio,
                               Qt::FastTransformation);
}

// The frames of a GIF as "screen@milliseconds", each screen one of 1..5 at
// `scale` (0: none of them).
QString framesOf(QByteArray bytes, int scale)
{
    // The buffer reads from the by-value parameter in place, so the bytes stay valid for as long
    // as the reader needs them.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "gif");
    QStringList read;
    // A null image ends the loop, whether the frames have run out or one could not be decoded. A
    // broken GIF therefore shows up as a string with too few frames.
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
        // Images of different formats do not compare equal, so the frame is brought to the format
        // drawnAt() returns before the two are compared.
        frame = frame.convertToFormat(QImage::Format_RGB888);
        int shown = 0;
        for (int n = 1; n <= 5; ++n) {
            if (frame == drawnAt(n, scale))
                shown = n;
        }
        // The delay is asked for after the frame has been read, so it is paired with the frame
        // just decoded. Screen 2 shown for two seconds gives "2@2000".
        read << QStringLiteral("%1@%2").arg(shown).arg(reader.nextImageDelay());
    }
    return read.join(' ');
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot of the same name, and init() and cleanup() run around each row of such a
// table, so no row sees another's list, window or log. The window's commands are lambdas that
// write to m_log, and a test compares that log with the text it expects.
class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsShowTimeSourceAndPicture();
    void keysMoveTheSelection_data();
    void keysMoveTheSelection();
    void commandsReachTheCurrentScreen_data();
    void commandsReachTheCurrentScreen();
    void deleteRemoves_data();
    void deleteRemoves();
    void saveAsAnimation_data();
    void saveAsAnimation();
    void frameTimes_data();
    void frameTimes();
    void frameTimeKeptOnDisk();
    void savedGifIsTheEdit_data();
    void savedGifIsTheEdit();
    void holdIsOnTheKeyboard();
    void edits_data();
    void edits();
    void undoneDeleteIsBackOnDisk();
    void preview_data();
    void preview();
    void moveScreensTo_data();
    void moveScreensTo();
    void dropMoves_data();
    void dropMoves();
    void dragOut_data();
    void dragOut();
    void openFolder();
    void emptyHistory();
    void screensArrivingWhileOpen();
    void keepsTheNewest1000();
    void deleteUndoneOnlyWhileItFits();
    void escapeCloses();

private:
    // Adds screens numbered on from the present row count, with source "sN" and time N seconds,
    // and with no recorded frame time. A test that needs such a time calls the list's add() itself
    // between two calls of this.
    void addScreens(int count);
    // Reads through the view's model, where screensListed() reads the list itself; between them
    // they tell a stale view from a wrong list.
    QList<int> rowsShown() const;
    QList<int> selectedRows() const;
    void press(const QString &keys) { PressKeys(m_window->list(), keys); }
    // Keys, and "ctrl-click N" on the Nth row.
    void act(const QString &steps);
    QString screensListed() const;

    std::unique_ptr<HistoryList> m_list;
    // Parent of the window, and so its owner: m_window is a plain pointer that dies with this
    // widget and must not be deleted on its own.
    std::unique_ptr<QWidget> m_main;
    HistoryWindow *m_window = nullptr;
    // One string for each command run, such as "show 4", "animation 1 4" or "open
    // /data/corvane/history". An empty log means that the keys pressed reached no command.
    QStringList m_log;
    std::vector<AnimationFrame> m_frames; // of the last animation saved
};

void TestHistoryWindow::initTestCase()
{
    // Set before any list or window exists, because the rows print local time. In another zone
    // 3723 seconds would not read 01:02:03.
    qputenv("TZ", "UTC");
}

// Builds a fresh list, parent and window for each row of data. The window is not opened here, so a
// test can fill the list or change settings first and then call openWindow() itself.
void TestHistoryWindow::init()
{
    m_log.clear();
    m_frames.clear();
    m_list = std::make_unique<HistoryList>();
    m_main = std::make_unique<QWidget>();
    // Makes a command that logs its prefix and the screen's number. The prefix is captured by
    // value because the returned lambda outlives this call; show, copy and save differ in nothing
    // else.
    const auto record = [this](const QString &command) {
        return [this, command](const ScreenPlanes &planes) { m_log << command + QString::number(numberOf(planes)); };
    };
    // The order of the initializers is the order of the members: show, copy, save, save as
    // animation, open folder. Swapping two of the first three would still compile and would log
    // the wrong word.
    HistoryCommands commands{record("show "), record("copy "), record("save "),
                             [this](const std::vector<AnimationFrame> &frames) {
                                 QStringList numbers;
                                 for (const AnimationFrame &frame : frames)
                                     numbers << QString::number(numberOf(frame.planes));
                                 m_log << "animation " + numbers.join(' ');
                                 // Kept whole as well as logged, since the log has the screen
                                 // numbers alone and savedGifIsTheEdit() needs the frame times to
                                 // write the GIF.
                                 m_frames = frames;
                             },
                             [this](const QString &folder) { m_log << "open " + folder; }};
    m_main->show();
    m_window = new HistoryWindow(*m_list, std::move(commands), m_main.get());
}

void TestHistoryWindow::cleanup()
{
    // The window goes with its parent before the list it was given by reference. The pointer is
    // cleared first so that nothing can reach the window once it is deleted.
    m_window = nullptr;
    m_main.reset();
    m_list.reset();
}

void TestHistoryWindow::addScreens(int count)
{
    // Taken once before the loop, because the row count stops growing when the list is full. From
    // 999 rows, adding three gives 1000, 1001 and 1002. After deletions a number can come up
    // twice: 998 rows left of 1000 give the next screen 999.
    const int first = m_list->rowCount() + 1;
    for (int n = first; n < first + count; ++n)
        m_list->add(screenNumbered(n), QStringLiteral("s%1").arg(n), timeOf(n));
}

// Carries out the words in order. "ctrl-click" takes the following word as its row, counted from
// 1, and any other word is pressed as a key. The clicks need a window that has been laid out, so
// callers wait for it to be exposed first.
void TestHistoryWindow::act(const QString &steps)
{
    QListView *view = m_window->list();
    const QStringList words = steps.split(' ', Qt::SkipEmptyParts);
    for (int i = 0; i < words.size(); ++i) {
        if (words[i] == "ctrl-click") {
            // The ++i consumes the row number, so it is not pressed as a key on the next turn of
            // the loop.
            const QModelIndex index = view->model()->index(words[++i].toInt() - 1, 0);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(index).center());
        } else {
            press(words[i]);
        }
    }
}

// The numbers of the screens of the list, in its order, one string.
QString TestHistoryWindow::screensListed() const
{
    QStringList numbers;
    for (int row = 0; row < m_list->rowCount(); ++row)
        numbers << QString::number(numberOf(m_list->planes(row)));
    return numbers.join(' ');
}

// The numbers of the screens the view lists, in its order.
QList<int> TestHistoryWindow::rowsShown() const
{
    QList<int> numbers;
    const QAbstractItemModel *model = m_window->list()->model();
    // A row's text has the time, the source and the frame time on lines of their own. From
    // "00:00:03\ns3\n1.0 s" the middle line is "s3", and what follows its last "s" is 3.
    for (int row = 0; row < model->rowCount(); ++row)
        numbers << model->index(row, 0).data().toString().section('\n', 1, 1).section('s', -1).toInt();
    return numbers;
}

QList<int> TestHistoryWindow::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_window->list()->selectionModel()->selectedIndexes())
        rows << index.row();
    // The selection model promises no order, and a selection extended backwards can come out
    // differently from one made forwards, so the rows are sorted before they are compared.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Checks each thing the model gives for a row: the text, the accessible text, the tooltip and the
// picture. The first screen has no recorded time and shows the default of 1.0 s; the second was
// added with 2000 ms.
void TestHistoryWindow::rowsShowTimeSourceAndPicture()
{
    m_list->add(screenNumbered(1), QStringLiteral("Com2"), timeOf(3723));
    // The last second of the day and a source name with an accented letter and a space, which have
    // to come through to the row unchanged.
    m_list->add(screenNumbered(2), QStringLiteral("SCRÈNE 1.GRB"), timeOf(86399), 2000);
    m_window->openWindow();

    const QAbstractItemModel *model = m_window->list()->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("01:02:03\nCom2\n1.0 s"));
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("23:59:59\nSCRÈNE 1.GRB\n2.0 s"));
    QCOMPARE(model->index(1, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("1970-01-01 23:59:59, SCRÈNE 1.GRB, shown 2.0 s"));
    QCOMPARE(model->index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("1970-01-01 23:59:59\nSCRÈNE 1.GRB"));
    for (int row = 0; row < 2; ++row) {
        const auto icon = model->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        const QImage thumbnail = icon.pixmap(ImageBitmap::Width, ImageBitmap::Height).toImage();
        // QIcon tints a pixmap for the Selected mode unless it has been given one for it. The two
        // have to be equal, so that a selected screen keeps its own colours.
        QCOMPARE(icon.pixmap(ImageBitmap::Width, ImageBitmap::Height, QIcon::Selected).toImage(), thumbnail);
        ImageBitmap expected;
        RenderPlanes(screenNumbered(row + 1), expected);
        QCOMPARE(thumbnail.size(), QSize(ImageBitmap::Width, ImageBitmap::Height));
        for (int y = 0; y < ImageBitmap::Height; ++y)
            for (int x = 0; x < ImageBitmap::Width; ++x) {
                const Rgb colour = expected.pixel(x, y);
                // Compared pixel by pixel with what RenderPlanes() draws, so a failure names the
                // row and the place. The alpha counts too, because qRgb() gives a fully opaque
                // colour.
                if (thumbnail.pixel(x, y) != qRgb(colour.red, colour.green, colour.blue))
                    QFAIL(qPrintable(QStringLiteral("row %1, pixel (%2, %3)").arg(row).arg(x).arg(y)));
            }
    }
    QCOMPARE(m_window->list()->iconSize(), QSize(ImageBitmap::Width, ImageBitmap::Height));
}

// Rows are counted from 0 here, so the newest of five is row 4. The view opens with that row
// current but not selected, and the commands treat those as two different things.
void TestHistoryWindow::keysMoveTheSelection_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("selected");

    // Five screens, rows 0..4, all on the first line of the view.
    QTest::newRow("opened: the newest current, nothing selected") << "" << 4 << QList<int>{};
    QTest::newRow("Home") << "Home" << 0 << QList<int>{0};
    QTest::newRow("Home then End") << "Home End" << 4 << QList<int>{4};
    QTest::newRow("Left from the newest") << "Left" << 3 << QList<int>{3};
    QTest::newRow("Home, Right twice") << "Home Right Right" << 2 << QList<int>{2};
    QTest::newRow("Right past the newest stays") << "Home End Right" << 4 << QList<int>{4};
    QTest::newRow("Shift+Left twice from End") << "End Shift+Left Shift+Left" << 2 << QList<int>{2, 3, 4};
    // Left goes from row 4 to row 3 and anchors the selection there, so Shift+Home takes rows 0 to
    // 3 and leaves the newest out.
    QTest::newRow("Shift+Home") << "Left Shift+Home" << 0 << QList<int>{0, 1, 2, 3};
}

void TestHistoryWindow::keysMoveTheSelection()
{
    QFETCH(QString, keys);
    QFETCH(int, current);
    QFETCH(QList<int>, selected);

    addScreens(5);
    m_window->openWindow();
    // The keys and clicks that follow need a window that is on screen and laid out, so each test
    // that sends them waits here first.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    press(keys);
    QCOMPARE(m_window->list()->currentIndex().row(), current);
    QCOMPARE(selectedRows(), selected);
    // Moving about must not show, copy or save anything.
    QVERIFY(m_log.isEmpty());
}

// The log is compared whole, so each row checks that the right command ran on the right screen and
// also that nothing else ran.
void TestHistoryWindow::commandsReachTheCurrentScreen_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("Return shows the newest at first") << ""
                                                      << "Return" << QStringList{"show 4"};
    QTest::newRow("Enter on the keypad too") << "Home"
                                             << "Enter" << QStringList{"show 1"};
    QTest::newRow("double-click shows the one clicked") << ""
                                                        << "double-click 2" << QStringList{"show 2"};
    QTest::newRow("Ctrl+C copies the current") << "Home Right"
                                               << "Ctrl+C" << QStringList{"copy 2"};
    QTest::newRow("Save… saves the current") << "Left"
                                             << "Save" << QStringList{"save 3"};
    // End and Shift+Left leave screens 3 and 4 selected with 3 current. Save takes the current one
    // alone, unlike the animation, which takes the selection.
    QTest::newRow("Save… with several selected: the current") << "End Shift+Left"
                                                              << "Save" << QStringList{"save 3"};
    QTest::newRow("Return twice: shown twice") << "Home"
                                               << "Return Return" << QStringList{"show 1", "show 1"};
}

void TestHistoryWindow::commandsReachTheCurrentScreen()
{
    QFETCH(QString, keys);
    QFETCH(QString, action);
    QFETCH(QStringList, log);

    addScreens(4);
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    press(keys);
    QListView *view = m_window->list();
    if (action == "Save") {
        QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);
    } else if (action.startsWith("double-click")) {
        const QModelIndex index = view->model()->index(action.section(' ', 1).toInt() - 1, 0);
        const QPoint at = view->visualRect(index).center();
        // A plain click comes before the double-click, as it does with a real mouse. The log
        // expects a single "show 2", so the first click must only choose the row.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    } else {
        press(action);
    }
    QCOMPARE(m_log, log);
    // None of these commands closes the window or takes a screen out of the list.
    QVERIFY(m_window->isVisible());
    QCOMPARE(view->model()->rowCount(), 4);
}

// "kept" holds screen numbers and "current" a row counted from 0, or -1 when nothing is left.
// Where a screen comes before those deleted it becomes current, otherwise the new first one does.
void TestHistoryWindow::deleteRemoves_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<int>("current");

    QTest::newRow("none selected: the current, the newest") << "Delete" << QList<int>{1, 2, 3, 4} << 3;
    QTest::newRow("the oldest") << "Home Delete" << QList<int>{2, 3, 4, 5} << 0;
    // Home, Right, Right is row 2, screen 3. With it gone, row 1, screen 2, is current.
    QTest::newRow("one in the middle: the one before is current")
        << "Home Right Right Delete" << QList<int>{1, 2, 4, 5} << 1;
    QTest::newRow("three selected") << "End Shift+Left Shift+Left Delete" << QList<int>{1, 2} << 1;
    // After each Delete the new first screen is current, so the next Delete takes that one: 1,
    // then 2, then 3, without any key in between to choose it.
    QTest::newRow("again and again") << "Home Delete Delete Delete" << QList<int>{4, 5} << 0;
    QTest::newRow("every one") << "Home Shift+End Delete" << QList<int>{} << -1;
}

void TestHistoryWindow::deleteRemoves()
{
    QFETCH(QString, keys);
    QFETCH(QList<int>, kept);
    QFETCH(int, current);

    addScreens(5);
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    press(keys);
    QCOMPARE(rowsShown(), kept);
    // The history behind the list is read too, so that a screen hidden from the view but still
    // kept would be noticed.
    QList<int> inList;
    for (std::size_t i = 0; i < m_list->history().size(); ++i)
        inList << numberOf(m_list->history().at(i).planes);
    QCOMPARE(inList, kept);
    QCOMPARE(m_window->list()->currentIndex().row(), current);
    // Save needs a current screen and the animation needs at least one screen in the list. Both
    // buttons go off when the last screen is deleted.
    QCOMPARE(m_window->saveButton()->isEnabled(), current >= 0);
    QCOMPARE(m_window->saveAnimationButton()->isEnabled(), !kept.isEmpty());
    QVERIFY(m_log.isEmpty());
}

// The button takes the selected screens, or the whole list when none is selected. The frames come
// in the list's order, whatever order they were selected in.
void TestHistoryWindow::saveAsAnimation_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("saved");

    QTest::newRow("none selected: every screen") << ""
                                                 << "animation 1 2 3 4 5";
    QTest::newRow("one selected") << "Left"
                                  << "animation 4";
    // The selection grows from 5 back to 3, yet the frames are logged as 3 4 5.
    QTest::newRow("selected from the newest back: oldest first") << "End Shift+Left Shift+Left"
                                                                 << "animation 3 4 5";
    // Nothing is selected when the window opens, so the first Ctrl+click does not add to a
    // selection already there and the newest stays out of the animation.
    QTest::newRow("two apart, by Ctrl+click") << "ctrl-click 1 ctrl-click 4"
                                              << "animation 1 4";
}

void TestHistoryWindow::saveAsAnimation()
{
    QFETCH(QString, keys);
    QFETCH(QString, saved);

    addScreens(5);
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QListView *view = m_window->list();
    const QStringList steps = keys.split(' ', Qt::SkipEmptyParts);
    for (int i = 0; i < steps.size(); ++i) {
        if (steps[i] == "ctrl-click") {
            const QModelIndex index = view->model()->index(steps[++i].toInt() - 1, 0);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(index).center());
        } else {
            press(steps[i]);
        }
    }
    QTest::mouseClick(m_window->saveAnimationButton(), Qt::LeftButton);
    QCOMPARE(m_log, QStringList{saved});
}

// Times are in milliseconds going in and in seconds as the rows show them. A screen without a
// recorded time follows the list's default, until + or - or an answer gives it a time of its own.
void TestHistoryWindow::frameTimes_data()
{
    QTest::addColumn<int>("frameTime"); // the context menu's
    QTest::addColumn<QString>("keys");  // "ask" clicks "Frame time…"
    QTest::addColumn<int>("answer");    // to the question; -1: cancelled
    QTest::addColumn<QString>("times");
    QTest::addColumn<QString>("asked"); // the time the question started from

    // Screen 2 was recorded at 2 s, the others with none.
    QTest::newRow("its recorded time, else the Frame time") << 1000 << "" << -1 << "1.0 2.0 1.0 1.0"
                                                            << "";
    QTest::newRow("another Frame time: only those with none") << 500 << "" << -1 << "0.5 2.0 0.5 0.5"
                                                              << "";
    QTest::newRow("+ on the current, none selected") << 1000 << "Home Right Right Right" << -1 << "1.0 2.0 1.0 1.0"
                                                     << "";
    // The step is 0.1 s and starts from the time the screen shows, so a screen on the default goes
    // from 1.0 to 1.1.
    QTest::newRow("+ on the current") << 1000 << "End +" << -1 << "1.0 2.0 1.0 1.1"
                                      << "";
    QTest::newRow("keypad + and -") << 1000 << "End Num++ Num++ Num+-" << -1 << "1.0 2.0 1.0 1.1"
                                    << "";
    // Screen 1 goes from 1.0 to 0.8 and screen 2 from 2.0 to 1.8. The step is taken from each
    // screen's own time, so the two do not end up at one common time.
    QTest::newRow("- twice on a run, each from its own") << 1000 << "Home Shift+Right - -" << -1 << "0.8 1.8 1.0 1.0"
                                                         << "";
    // Seven steps down from 0.5 s would come to -0.2 s; the time stops at 0.1 s.
    QTest::newRow("- stops at 0.1 s") << 500 << "Home - - - - - - -" << -1 << "0.1 2.0 0.5 0.5"
                                      << "";
    // The question starts from the current screen's time. After Shift+Right that is screen 2 with
    // its 2000 ms, and the one answer is then given to both.
    QTest::newRow("Frame time… for the selection") << 1000 << "Home Shift+Right ask" << 3500 << "3.5 3.5 1.0 1.0"
                                                   << "2000";
    QTest::newRow("Frame time… cancelled") << 1000 << "End ask" << -1 << "1.0 2.0 1.0 1.0"
                                           << "1000";
    // A GIF keeps a frame's delay as a 16-bit count of hundredths of a second, 65535 at most,
    // which is 655.35 s. From 655.3 s the first + would give 655.4 s, so it is cut to the limit
    // and the next two change nothing.
    QTest::newRow("+ stops at the most a GIF frame holds") << 1000 << "End ask + + +" << 655300 << "1.0 2.0 1.0 655.35"
                                                           << "1000";
    // An answer of 0 is raised to the shortest time, 0.1 s. Both questions start from 1000,
    // because screen 1 is still on the default when it is asked about.
    QTest::newRow("Frame time… beyond the bounds") << 1000 << "End ask Home ask" << 0 << "0.1 2.0 1.0 0.1"
                                                   << "1000 1000";
}

void TestHistoryWindow::frameTimes()
{
    QFETCH(int, frameTime);
    QFETCH(QString, keys);
    QFETCH(int, answer);
    QFETCH(QString, times);
    QFETCH(QString, asked);

    m_list->setDefaultFrameMilliseconds(frameTime);
    addScreens(1);
    m_list->add(screenNumbered(2), QStringLiteral("s2"), timeOf(2), 2000);
    addScreens(2);
    QStringList questions;
    // Stands in for the dialog, so the button's click returns at once. It notes the time it was
    // offered, and a negative answer comes back as no value, which leaves the times as they were.
    m_window->setFrameTimeQuestion([&](int milliseconds) -> std::optional<int> {
        questions << QString::number(milliseconds);
        return answer < 0 ? std::nullopt : std::optional(answer);
    });
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    for (const QString &step : keys.split(' ', Qt::SkipEmptyParts)) {
        if (step == "ask")
            QTest::mouseClick(m_window->frameTimeButton(), Qt::LeftButton);
        else
            press(step);
    }
    QStringList shown;
    // The third line of a row is its time, such as "1.0 s"; chopping two characters leaves "1.0".
    for (int row = 0; row < m_list->rowCount(); ++row)
        shown << m_list->index(row).data().toString().section('\n', 2).chopped(2);
    QCOMPARE(shown.join(' '), times);
    QCOMPARE(questions.join(' '), asked);
    // The keys are the list's again after the button.
    QCOMPARE(QApplication::focusWidget(), m_window->list());
    QVERIFY(m_log.isEmpty());
}

// Screen times changed with the keys have to reach the store. The fake files outlive the keeper,
// so a second store opened on them sees what a later run would.
void TestHistoryWindow::frameTimeKeptOnDisk()
{
    FakeFiles files;
    auto keeper = std::make_unique<HistoryKeeper>(HistoryStore::Open(files, "/data").store,
                                                  [](const HistoryTrouble &trouble) { QFAIL(trouble.folder.c_str()); });
    // Attached before any screen is added, so that the three screens are kept on disk as they
    // arrive.
    m_list->setKeeper(keeper.get());
    addScreens(3);
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    press("Home Shift+Right + +");
    // The keeper is settled, then taken off the list, and only then destroyed. This order gets the
    // changes into the files before they are read and leaves the list no pointer to a keeper that
    // is gone.
    keeper->settle();
    m_list->setKeeper(nullptr);
    keeper.reset();

    // The next run reads them back with their new times, each screen once.
    const HistoryLoad load = HistoryStore::Open(files, "/data").store->load();
    QCOMPARE(load.skipped, std::size_t{0});
    QList<int> loaded;
    for (const HistoryEntry &entry : load.entries)
        loaded << numberOf(entry.planes) << entry.frameMilliseconds;
    // Pairs of screen number and time. Two steps from the default of 1000 give 1200 to screens 1
    // and 2. Screen 3 keeps 0, which means no time of its own: the default shown in its row is not
    // written to disk.
    QCOMPARE(loaded, (QList<int>{1, 1200, 2, 1200, 3, 0}));
}

// The GIF written, read back by Qt's own decoder frame by frame: which screen
// each frame shows and for how long.
void TestHistoryWindow::savedGifIsTheEdit_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("hold");
    QTest::addColumn<QString>("frames"); // screen@milliseconds

    // Screen 2 was recorded at 2 s, the others with none: the Frame time, 1 s.
    QTest::newRow("every screen at its own time") << "" << 0 << "1@1000 2@2000 3@1000 4@1000";
    // Screen 1 goes from 1000 to 1200. Screen 4 is brought down to 900, but as the last frame it
    // gets the hold of 3000 instead. Ctrl+A is needed because End leaves screen 4 alone selected.
    QTest::newRow("times changed, the last held") << "Home + + End - Ctrl+A" << 3000 << "1@1200 2@2000 3@1000 4@3000";
    QTest::newRow("a run, the last of it held") << "Home Right Shift+Right" << 5000 << "2@2000 3@5000";
    // The hold is not a minimum: 500 replaces the 1000 of screen 3 although it is shorter.
    QTest::newRow("a hold shorter than the last's own") << "Home Right Shift+Right" << 500 << "2@2000 3@500";
    QTest::newRow("one screen, held") << "Home End" << 3000 << "4@3000";
}

void TestHistoryWindow::savedGifIsTheEdit()
{
    QFETCH(QString, keys);
    QFETCH(int, hold);
    QFETCH(QString, frames);

    addScreens(1);
    m_list->add(screenNumbered(2), QStringLiteral("s2"), timeOf(2), 2000);
    addScreens(2);
    m_window->setHoldLastMilliseconds(hold);
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    press(keys);
    // The click only hands the frames to the recording command, which leaves them in m_frames.
    // Writing the GIF is a separate step below, at scale 1.
    QTest::mouseClick(m_window->saveAnimationButton(), Qt::LeftButton);
    FakeFiles files;
    SaveScreenAnimation(m_frames, 1, "/d/edit.gif", files);

    const std::vector<std::uint8_t> &file = files.content.at("/d/edit.gif");
    QByteArray bytes(reinterpret_cast<const char *>(file.data()), static_cast<qsizetype>(file.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "gif");
    QStringList read;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
        frame = frame.convertToFormat(QImage::Format_RGB888);
        // Stays 0 if the frame equals none of the four screens, so a wrongly drawn frame reads
        // "0@..." in the failure.
        int shown = 0;
        for (int n = 1; n <= 4; ++n) {
            ImageBitmap picture;
            RenderPlanes(screenNumbered(n), picture);
            const QImage expected(picture.rgbData(), ImageBitmap::Width, ImageBitmap::Height,
                                  static_cast<qsizetype>(ImageBitmap::BytesPerLine), QImage::Format_RGB888);
            if (frame == expected)
                shown = n;
        }
        read << QStringLiteral("%1@%2").arg(shown).arg(reader.nextImageDelay());
    }
    QCOMPARE(read.join(' '), frames);
}

// "Hold the last frame" is reached by Alt+H, changed by the arrows, and tells
// the settings of each change.
void TestHistoryWindow::holdIsOnTheKeyboard()
{
    addScreens(2);
    QList<int> told;
    // Connected before the value is first set, to show that setting it from code tells nobody; the
    // signal is for changes made in the box.
    connect(m_window, &HistoryWindow::holdLastChanged, this, [&](int milliseconds) { told << milliseconds; });
    m_window->setHoldLastMilliseconds(2900);
    QVERIFY(told.isEmpty());
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QCOMPARE(m_window->holdBox()->text(), QStringLiteral("2.9 s"));
    // Sent to the window and not to the box, since the shortcut has to work while the list has the
    // focus.
    PressKeys(m_window, "Alt+H");
    QCOMPARE(QApplication::focusWidget(), m_window->holdBox());
    PressKeys(m_window->holdBox(), "Up");
    // One arrow press is one step of 0.1 s, from 2900 to 3000, and is told once, in milliseconds.
    QCOMPARE(told, QList<int>{3000});
    QCOMPARE(m_window->holdLastMilliseconds(), 3000);
    m_window->setHoldLastMilliseconds(0);
    // Zero is shown as a word, because it means that the last frame keeps its own time, not that
    // it is shown for no time.
    QCOMPARE(m_window->holdBox()->text(), QStringLiteral("Off"));
}

// Reorder, trim and undo on five screens, as the list shows them after: each
// screen's number, with its own time when it is not the Frame time's 1 s, and
// the screen that is current then.
void TestHistoryWindow::edits_data()
{
    QTest::addColumn<QString>("keys"); // "ctrl-click N" clicks the Nth row; "reopen" closes and opens the window
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("selected"); // the screens selected then, when it matters

    QTest::newRow("Alt+Down moves the current") << "Home Right Alt+Down"
                                                << "1 3 2 4 5" << 2 << "";
    QTest::newRow("Alt+Up moves it back") << "Home Right Alt+Down Alt+Up"
                                          << "1 2 3 4 5" << 2 << "";
    QTest::newRow("the first stays first") << "Home Alt+Up"
                                           << "1 2 3 4 5" << 1 << "";
    QTest::newRow("the last stays last") << "Home End Alt+Down"
                                         << "1 2 3 4 5" << 5 << "";
    // Screens 2 and 3 are selected and change places with screen 4 as one block, and both stay
    // selected, so pressing again would carry the same run further.
    QTest::newRow("a run moves whole") << "Home Right Shift+Right Alt+Down"
                                       << "1 4 2 3 5" << 3 << "2 3";
    QTest::newRow("a run at the end stays") << "Home End Shift+Left Alt+Down"
                                            << "1 2 3 4 5" << 4 << "";
    // Screen 1 has nowhere to go and stays. Screen 3 still moves up past screen 2, so one blocked
    // screen does not hold back the rest.
    QTest::newRow("two apart: the one at the edge stays, the other moves") << "ctrl-click 1 ctrl-click 3 Alt+Up"
                                                                           << "1 3 2 4 5" << 3 << "";
    QTest::newRow("trim: a run deleted") << "Home Shift+Right Delete"
                                         << "3 4 5" << 3 << "";
    // The screens restored are selected again and the first of them, 2, is current, although 3 was
    // current when Delete was pressed.
    QTest::newRow("a run deleted, undone") << "Home Right Shift+Right Delete Ctrl+Z"
                                           << "1 2 3 4 5" << 2 << "2 3";
    QTest::newRow("two apart deleted, undone") << "ctrl-click 2 ctrl-click 4 Delete Ctrl+Z"
                                               << "1 2 3 4 5" << 2 << "2 4";
    // Two moves give 2 3 1 4 5. One undo takes back the second alone and leaves 2 1 3 4 5.
    QTest::newRow("moves undone one at a time") << "Home Alt+Down Alt+Down Ctrl+Z"
                                                << "2 1 3 4 5" << 1 << "";
    QTest::newRow("a time undone") << "Home + + Ctrl+Z"
                                   << "1@1.1 2 3 4 5" << 1 << "";
    QTest::newRow("time, move, delete, each undone in turn") << "Home + Alt+Down Delete Ctrl+Z Ctrl+Z Ctrl+Z"
                                                             << "1 2 3 4 5" << 1 << "";
    // Screen 1 returns to the place it had been moved to and with its changed time, so undoing a
    // delete restores the time as well as the picture.
    QTest::newRow("only the last undone") << "Home + Alt+Down Delete Ctrl+Z"
                                          << "2 1@1.1 3 4 5" << 1 << "1";
    QTest::newRow("nothing to undo") << "Ctrl+Z Home Ctrl+Z"
                                     << "1 2 3 4 5" << 1 << "";
    QTest::newRow("more undone than done") << "Home Alt+Down Ctrl+Z Ctrl+Z"
                                           << "1 2 3 4 5" << 1 << "";
    // Screen 1 is moved behind 2 and deleted. Closing the window drops the steps that could be
    // undone, so Ctrl+Z after reopening brings nothing back.
    QTest::newRow("nothing undone once the window closed") << "Home Alt+Down Delete reopen Ctrl+Z"
                                                           << "2 3 4 5" << 2 << "";
}

void TestHistoryWindow::edits()
{
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(int, current);
    QFETCH(QString, selected);

    addScreens(5);
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QListView *view = m_window->list();
    const QStringList steps = keys.split(' ', Qt::SkipEmptyParts);
    for (int i = 0; i < steps.size(); ++i) {
        if (steps[i] == "ctrl-click") {
            const QModelIndex index = view->model()->index(steps[++i].toInt() - 1, 0);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(index).center());
        } else if (steps[i] == "reopen") {
            // Closed and opened again without waiting in between; the keys that follow go straight
            // to the same list widget.
            m_window->close();
            m_window->openWindow();
        } else {
            press(steps[i]);
        }
    }
    QStringList listed;
    for (int row = 0; row < m_list->rowCount(); ++row) {
        const QString text = m_list->index(row).data().toString();
        const QString time = text.section('\n', 2).chopped(2);
        listed << text.section('\n', 1, 1).mid(1) + (time == "1.0" ? QString() : '@' + time);
    }
    QCOMPARE(listed.join(' '), shown);
    // The current screen is told by its number and not by its row, because the edits change which
    // row it is in.
    QCOMPARE(numberOf(m_list->planes(view->currentIndex().row())), current);
    // An empty "selected" in the table means that the selection is not checked, not that nothing
    // should be selected.
    if (!selected.isEmpty()) {
        QStringList numbers;
        for (const int row : selectedRows())
            numbers << QString::number(numberOf(m_list->planes(row)));
        QCOMPARE(numbers.join(' '), selected);
    }
    QVERIFY(m_log.isEmpty());
}

// Delete takes a screen's file away; Ctrl+Z brings it back, and the next run
// has it again.
void TestHistoryWindow::undoneDeleteIsBackOnDisk()
{
    FakeFiles files;
    auto keeper = std::make_unique<HistoryKeeper>(HistoryStore::Open(files, "/data").store,
                                                  [](const HistoryTrouble &trouble) { QFAIL(trouble.folder.c_str()); });
    // Held by shared pointer, so the folder's entries can be looked at while the keeper goes on
    // changing them. Opening the store has already made this folder.
    const std::shared_ptr<FakeFolderState> folder = files.folders.at("/data/corvane/history");
    m_list->setKeeper(keeper.get());
    addScreens(3);
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    press("Home Shift+Right Delete");
    keeper->settle();
    // There is one entry for each screen. The delete of two is on disk at once, without waiting
    // for the window to close or the undo to lapse.
    QCOMPARE(folder->entries.size(), std::size_t{1});
    press("Ctrl+Z");
    keeper->settle();
    QCOMPARE(folder->entries.size(), std::size_t{3});
    m_list->setKeeper(nullptr);
    keeper.reset();

    QList<int> loaded;
    for (const HistoryEntry &entry : HistoryStore::Open(files, "/data").store->load().entries)
        loaded << numberOf(entry.planes);
    // The order counts too: screens 1 and 2 have to load before 3, although their files were
    // written again after it.
    QCOMPARE(loaded, (QList<int>{1, 2, 3}));
}

// Space plays the animation through the window's "show" command, the timer
// set to each frame's time, round and round; the timer's time-out is called
// here, so that nothing waits. Space again, or closing the window, stops it.
void TestHistoryWindow::preview_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("hold");
    QTest::addColumn<QString>("shown"); // screen@the time the timer was set to
    QTest::addColumn<QString>("stop");  // the key that stops it

    // Screen 2 was recorded at 2 s, the others with none: the Frame time, 1 s.
    QTest::newRow("all of it, each at its own time, then again") << "" << 0 << "1@1000 2@2000 3@1000 4@1000 1@1000"
                                                                 << "Space";
    QTest::newRow("the selection, the last held") << "Home Right Shift+Right" << 3000 << "2@2000 3@3000 2@2000 3@3000"
                                                  << "Space";
    // Screen 1 gets 1.1 s and moves behind screen 2. Ctrl+A then takes the whole list, since the
    // move left screen 1 alone selected.
    QTest::newRow("as edited: the order and times of the list")
        << "Home + Alt+Down Ctrl+A" << 0 << "2@2000 1@1100 3@1000 4@1000 2@2000"
        << "Escape";
    QTest::newRow("one screen") << "Home" << 500 << "1@500 1@500"
                                << "Space";
}

void TestHistoryWindow::preview()
{
    QFETCH(QString, keys);
    QFETCH(int, hold);
    QFETCH(QString, shown);
    QFETCH(QString, stop);

    addScreens(1);
    m_list->add(screenNumbered(2), QStringLiteral("s2"), timeOf(2), 2000);
    addScreens(2);
    m_window->setHoldLastMilliseconds(hold);
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    press(keys);
    QVERIFY(!m_window->previewTimer()->isActive());
    press("Space");
    QStringList played;
    // Takes the one "show N" logged since the last call, cuts off "show " and joins N to the
    // timer's interval. The log has to be empty afterwards, so a step that showed two screens
    // would be caught.
    const auto record = [&] {
        QVERIFY(m_window->previewTimer()->isActive());
        played << m_log.takeLast().mid(5) + '@' + QString::number(m_window->previewTimer()->interval());
        QVERIFY(m_log.isEmpty());
    };
    record();
    // Space itself shows the first frame, so the loop starts at 1 and advances once for each
    // further entry; the spaces in "shown" plus one give their number.
    for (int n = 1; n < shown.count(' ') + 1; ++n) {
        m_window->advancePreview();
        record();
    }
    QCOMPARE(played.join(' '), shown);
    press(stop);
    QVERIFY(!m_window->previewing());
    QVERIFY(!m_window->previewTimer()->isActive());
    // A time-out that comes after the stop must show nothing more.
    m_window->advancePreview();
    QVERIFY(m_log.isEmpty());
    // Escape stops the preview and closes the window in one press; Space stops it and leaves the
    // window open.
    QCOMPARE(m_window->isVisible(), stop != "Escape");
}

// "Open folder" opens the History's folder when it is kept on disk, and is
// off while it is kept in memory only.
// Screens moved to a place in the list, as a drop puts them, then undone;
// rows are counted from 0 and the place is the row they go before.
void TestHistoryWindow::moveScreensTo_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("after");

    // The place is counted in the list as it was before anything is taken out. Screen 2 is put
    // before row 4, which is screen 5, and so comes to lie in row 3.
    QTest::newRow("one later") << QList<int>{1} << 4 << "1 3 4 2 5";
    QTest::newRow("one earlier") << QList<int>{3} << 1 << "1 4 2 3 5";
    QTest::newRow("to the start") << QList<int>{2} << 0 << "3 1 2 4 5";
    QTest::newRow("to the end") << QList<int>{1} << 5 << "1 3 4 5 2";
    QTest::newRow("a run later") << QList<int>{0, 1} << 4 << "3 4 1 2 5";
    QTest::newRow("a run to the start") << QList<int>{3, 4} << 0 << "4 5 1 2 3";
    // Screens 1 and 5 gather before row 2, screen 3. One comes from the left and one from the
    // right, and they keep their order: 2, then 1 5, then 3 4.
    QTest::newRow("two apart, gathered between them") << QList<int>{0, 4} << 2 << "2 1 5 3 4";
    QTest::newRow("two apart, gathered at the end") << QList<int>{0, 2} << 5 << "2 4 5 1 3";
    // Rows are sorted and repeats dropped, so 3, 0, 3 moves screens 1 and 4, in the list's order
    // and each once.
    QTest::newRow("unsorted and repeated") << QList<int>{3, 0, 3} << 2 << "2 1 4 3 5";
    QTest::newRow("rows beyond the list passed over") << QList<int>{1, 7, -1} << 0 << "2 1 3 4 5";
    QTest::newRow("a place past the end: the end") << QList<int>{0} << 9 << "2 3 4 5 1";
    QTest::newRow("dropped before itself") << QList<int>{2} << 2 << "1 2 3 4 5";
    QTest::newRow("dropped after itself") << QList<int>{2} << 3 << "1 2 3 4 5";
    // A place inside the run, or right at either side of it, leaves the order as it was.
    QTest::newRow("a run dropped inside itself") << QList<int>{1, 2, 3} << 2 << "1 2 3 4 5";
    QTest::newRow("no rows") << QList<int>{} << 0 << "1 2 3 4 5";
}

void TestHistoryWindow::moveScreensTo()
{
    QFETCH(QList<int>, rows);
    QFETCH(int, place);
    QFETCH(QString, after);

    addScreens(5);
    // A step before it, that the undo of the move must leave.
    m_list->setFrameMilliseconds(std::vector<int>{0}, 1500);
    const std::vector<int> moving(rows.begin(), rows.end());
    m_list->moveScreensTo(moving, place);
    QCOMPARE(screensListed(), after);
    // A move that changes nothing is no step of its own.
    QVERIFY(m_list->canUndo());
    m_list->undo();
    QCOMPARE(screensListed(), QStringLiteral("1 2 3 4 5"));
    // Tells which step the undo took back. If the move changed the order, the undo reversed the
    // move and screen 1 keeps its 1500 ms. If it changed nothing, the undo reached the earlier
    // step and the time is the default 1000 again.
    QCOMPARE(m_list->frameMilliseconds(0), after == "1 2 3 4 5" ? 1000 : 1500);
}

// The selected screens dragged and dropped in the list: the drop's place is
// "before N" or "after N" (the left or right of the Nth screen), or "below"
// the last line; "leave" ends the drag outside the list, "removed" has a
// screen go while the drag is under way, "foreign" drops another program's
// picture.
void TestHistoryWindow::dropMoves_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("selected"); // after the drop

    QTest::newRow("one, before a later one") << "Home"
                                             << "before 4"
                                             << "2 3 1 4 5"
                                             << "1";
    QTest::newRow("one, after an earlier one") << "Home End"
                                               << "after 1"
                                               << "1 5 2 3 4"
                                               << "5";
    QTest::newRow("a run, below the last") << "Home Shift+Right"
                                           << "below"
                                           << "3 4 5 1 2"
                                           << "1 2";
    // Screens 2 and 5 come together at the front in the list's order, both still selected.
    QTest::newRow("two apart, together before the first") << "ctrl-click 2 ctrl-click 5"
                                                          << "before 1"
                                                          << "2 5 1 3 4"
                                                          << "2 5";
    QTest::newRow("onto itself") << "Home Right"
                                 << "after 2"
                                 << "1 2 3 4 5"
                                 << "2";
    QTest::newRow("out of the list") << "Home"
                                     << "leave"
                                     << "1 2 3 4 5"
                                     << "1";
    QTest::newRow("a screen gone under way") << "End"
                                             << "removed"
                                             << "2 3 4 5"
                                             << "";
    QTest::newRow("another program's picture") << "Home"
                                               << "foreign"
                                               << "1 2 3 4 5"
                                               << "1";
}

void TestHistoryWindow::dropMoves()
{
    QFETCH(QString, keys);
    QFETCH(QString, drop);
    QFETCH(QString, after);
    QFETCH(QString, selected);

    addScreens(5);
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    act(keys);
    QListView *view = m_window->list();
    // Taken after the keys, because it describes the screens selected at this moment. The drag's
    // events are made by hand below, so no real drag has to run.
    std::unique_ptr<QMimeData> data = m_window->dragData();
    QVERIFY(data);
    if (drop == "foreign") {
        data = std::make_unique<QMimeData>();
        data->setData(QStringLiteral("image/png"), QByteArray("png"));
    }
    // The bottom middle of the view, under the single line of screens. It serves "below" and also
    // the cases in which the place does not matter.
    QPoint at(view->viewport()->width() / 2, view->viewport()->height() - 4);
    if (drop.startsWith("before") || drop.startsWith("after")) {
        const QRect cell = view->visualRect(m_list->index(drop.section(' ', 1).toInt() - 1));
        // Three pixels inside the left or right edge, well within the half of the cell that
        // decides between before and after.
        at = QPoint(drop.startsWith("before") ? cell.left() + 3 : cell.right() - 3, cell.center().y());
    }
    // Noted before the drop, as the current screen has to be the same one afterwards even if its
    // row is another.
    const int current = numberOf(m_list->planes(view->currentIndex().row()));
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QCOMPARE(enter.isAccepted(), drop != "foreign");
    // Goes between the enter event and the drop. The drag was accepted with five screens, and the
    // drop then has to be refused because the list has changed since.
    if (drop == "removed")
        m_list->removeScreen(0);
    if (drop == "leave") {
        QDragLeaveEvent leave;
        QApplication::sendEvent(view->viewport(), &leave);
    } else {
        QDropEvent dropped(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &dropped);
        // A drop onto itself counts as accepted although it moves nothing; another program's data
        // and a drag outrun by a change of the list do not.
        QCOMPARE(dropped.isAccepted(), drop != "foreign" && drop != "removed");
    }
    QCOMPARE(screensListed(), after);
    // Ends the case of the screen removed under way, which has no move to undo.
    if (selected.isEmpty())
        return;
    QStringList numbers;
    for (const int row : selectedRows())
        numbers << QString::number(numberOf(m_list->planes(row)));
    QCOMPARE(numbers.join(' '), selected);
    QCOMPARE(numberOf(m_list->planes(view->currentIndex().row())), current);
    // One step to undo.
    press("Ctrl+Z");
    // Holds for the cases that moved nothing as well: they left no step, so Ctrl+Z finds nothing
    // to do.
    QCOMPARE(screensListed(), QStringLiteral("1 2 3 4 5"));
    QVERIFY(m_log.isEmpty());
}

// What a drag out of the window carries: one screen as a PNG at the scale,
// several as the GIF "Save as animation…" would save of them, each as data
// and as a file of its own.
void TestHistoryWindow::dragOut_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("hold");
    QTest::addColumn<QString>("carried"); // "png N", or the GIF's frames as screen@milliseconds

    // Screen 2 was recorded at 2 s, the others with none: the Frame time, 1 s.
    QTest::newRow("one screen at 1×") << "Home" << 1 << 0 << "png 1";
    // The hold of 3000 has no effect here, since a single screen goes out as a still PNG.
    QTest::newRow("one screen at 3×") << "Home Right" << 3 << 3000 << "png 2";
    QTest::newRow("none selected: the current") << "" << 2 << 0 << "png 5";
    QTest::newRow("a run at its own times, the last held")
        << "Home Shift+Right Shift+Right" << 2 << 3000 << "1@1000 2@2000 3@3000";
    // Two moves up put screen 5 in row 2, giving 1 2 5 3 4. Shift+Left adds screen 2, and the
    // frames follow the new order.
    QTest::newRow("in the list's order after a move") << "End Alt+Up Alt+Up Shift+Left" << 1 << 0 << "2@2000 5@1000";
}

void TestHistoryWindow::dragOut()
{
    QFETCH(QString, keys);
    QFETCH(int, scale);
    QFETCH(int, hold);
    QFETCH(QString, carried);

    FakeFiles files;
    // The scale is given as a function, so it is asked for when it is needed and not fixed when
    // the window is set up.
    m_window->setDragOut(files, [scale] { return scale; });
    m_window->setHoldLastMilliseconds(hold);
    addScreens(1);
    m_list->add(screenNumbered(2), QStringLiteral("s2"), timeOf(2), 2000);
    addScreens(3);
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    act(keys);
    const std::unique_ptr<QMimeData> data = m_window->dragData();
    QVERIFY(data);
    const QString type = carried.startsWith("png") ? QStringLiteral("image/png") : QStringLiteral("image/gif");
    QVERIFY(data->hasFormat(type));
    const QByteArray bytes = data->data(type);
    if (carried.startsWith("png")) {
        const QImage expected = drawnAt(carried.section(' ', 1).toInt(), scale);
        // The picture is carried twice, as PNG bytes and as Qt's own image data, for programs that
        // take one or the other. Both have to match at the scale.
        QCOMPARE(QImage::fromData(bytes, "png").convertToFormat(QImage::Format_RGB888), expected);
        QCOMPARE(qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_RGB888), expected);
    } else {
        QCOMPARE(framesOf(bytes, scale), carried);
    }
    QCOMPARE(data->urls().size(), 1);
    const QString file = data->urls().first().toLocalFile();
    // Cutting the six characters of "image/" leaves "png" or "gif", which the file's name has to
    // end with.
    QVERIFY2(file.endsWith(type.mid(6)), qPrintable(file));
    const std::vector<std::uint8_t> &written = files.content.at(file.toStdString());
    // The file is already written when the data is handed out, and holds the same bytes as the
    // data itself.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(written.data()), static_cast<qsizetype>(written.size())), bytes);
    // Nothing moved, nothing run.
    QCOMPARE(screensListed(), keys.contains("Alt") ? QStringLiteral("1 2 5 3 4") : QStringLiteral("1 2 3 4 5"));
    QVERIFY(m_log.isEmpty());
}

// The same window is opened twice, first without a keeper and then with one, so the button has to
// be set afresh on each opening.
void TestHistoryWindow::openFolder()
{
    addScreens(1);
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(!m_window->openFolderButton()->isEnabled());
    m_window->close();

    FakeFiles files;
    auto keeper = std::make_unique<HistoryKeeper>(HistoryStore::Open(files, "/data").store,
                                                  [](const HistoryTrouble &trouble) { QFAIL(trouble.folder.c_str()); });
    m_list->setKeeper(keeper.get());
    m_window->openWindow();
    // Waits for the window to be active and not just exposed, because focusWidget() below gives
    // nothing for a window without the focus.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QVERIFY(m_window->openFolderButton()->isEnabled());
    QTest::mouseClick(m_window->openFolderButton(), Qt::LeftButton);
    QCOMPARE(m_log, QStringList{"open /data/corvane/history"});
    QCOMPARE(QApplication::focusWidget(), m_window->list());
    // The list outlives this method and the keeper does not, so the keeper is taken off the list
    // before it is destroyed.
    m_list->setKeeper(nullptr);
}

void TestHistoryWindow::emptyHistory()
{
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(!m_window->saveButton()->isEnabled());
    QVERIFY(!m_window->saveAnimationButton()->isEnabled());
    // With no current row, each of these keys has to do nothing: no command with a missing screen,
    // and no closing of the window.
    press("Home End Return Ctrl+C Delete");
    QVERIFY(m_log.isEmpty());
    QVERIFY(m_window->isVisible());
}

void TestHistoryWindow::screensArrivingWhileOpen()
{
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    addScreens(1);
    // The first screen to arrive becomes current and turns the button on while the window is open.
    QVERIFY(m_window->saveButton()->isEnabled());
    press("Return");
    addScreens(2);
    // The current screen stays where the person left it.
    press("Return End Return");
    // The second "show 1" is the point: two newer screens had arrived, and Return still acted on
    // the one that was current.
    QCOMPARE(m_log, (QStringList{"show 1", "show 1", "show 3"}));
    QCOMPARE(rowsShown(), (QList<int>{1, 2, 3}));
}

void TestHistoryWindow::keepsTheNewest1000()
{
    addScreens(999);
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Row 4, screen 5: far enough from the start to survive the two oldest going.
    press("Home Right Right Right Right");
    // Screens 1000, 1001 and 1002 make 1002 in all, two over the limit of 1000, so screens 1 and 2
    // go. Screen 5 moves from row 4 to row 2 and stays current.
    addScreens(3);
    QList<int> expected;
    for (int n = 3; n <= 1002; ++n)
        expected << n;
    QCOMPARE(rowsShown(), expected);
    // The view follows the oldest going: the screen chosen stays chosen, and
    // Home and End find the ends.
    press("Return End Return Home Return");
    QCOMPARE(m_log, (QStringList{"show 5", "show 1002", "show 3"}));
}

void TestHistoryWindow::deleteUndoneOnlyWhileItFits()
{
    // A full History less two, then one new screen: the two would not fit back.
    addScreens(1000);
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    press("Home Shift+Right Delete");
    // The list is down to 998 screens, so this one is numbered 999 and fills row 999. The two
    // deleted would make 1001, over the limit, and the undo brings back neither of them.
    addScreens(1);
    press("Ctrl+Z");
    QList<int> expected;
    for (int n = 3; n <= 1000; ++n)
        expected << n;
    expected << 999; // the new one, numbered by the rows before it
    QCOMPARE(rowsShown(), expected);
    // One deleted while there is room: back where it was.
    press("Home Delete Ctrl+Z");
    // Screen 3 was deleted from 999 and returns to make 999 again, within the limit, and goes back
    // to the front.
    QCOMPARE(rowsShown(), expected);
}

// The window is not modal, so the rest of the program stays usable beside it. Escape hides it and
// leaves the list alone.
void TestHistoryWindow::escapeCloses()
{
    addScreens(2);
    QVERIFY(!m_window->isModal());
    m_window->openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("History"));
    QVERIFY(!QApplication::activeModalWidget());
    press("Home Escape");
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_list->rowCount(), 2);
    // Opened again, it is as it was left.
    m_window->openWindow();
    // Home had made row 0 current before the window closed. Opening it again does not jump to the
    // newest, as the first opening does.
    QCOMPARE(m_window->list()->currentIndex().row(), 0);
    QVERIFY(m_log.isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestHistoryWindow)
#include "tst_history_window.moc"
