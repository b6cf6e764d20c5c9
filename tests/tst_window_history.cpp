// SPDX-License-Identifier: MIT
// The History and full screen in the real main window: every way a screen
// reaches the picture keeps it, with its source and time; the History window
// shows, copies, saves and animates screens through the window's own
// commands, at the context menu's scale; full screen shows the picture at the
// largest whole scale on black and leaves as it came.
#include "helpers/file_fixtures.h"
#include "helpers/modal_script.h"
#include "helpers/picture_checks.h"
#include "helpers/press_keys.h"
#include "helpers/scaled_picture.h"
#include "helpers/sim_planes.h"
#include "helpers/window_fixture.h"
#include "history_list.h"
#include "history_window.h"
#include "main_window.h"
#include "menu_bar_rows.h"
#include "picture_drag.h"
#include "picture_file.h"
#include "picture_menu.h"
#include "picture_view.h"
#include "qt_event_loop.h"
#include "real_backends.h"
#include "screen.h"
#include "simulated_device.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

// Screen n of a test: distinct, asymmetric, in all four levels.
ScreenPlanes screenNumbered(int n)
{
    // The tests call this again with the same n to get the planes they expect, so the number is
    // the random seed and the same n must give the same screen each time.
    return PlanesOf(sim::Pattern("random", static_cast<unsigned>(n)));
}

// A failed QVERIFY here returns from this helper only: the test is marked as failed, but its
// caller goes on.
void writeFile(const QString &name, const std::vector<std::uint8_t> &bytes)
{
    // The file is a local, so it is flushed and closed on return, before the window under test
    // opens it.
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// One call of the animation writer.
struct Animation
{
    // Entry i here goes with entry i of milliseconds; the recorder in init() fills both in one
    // loop.
    std::vector<ScreenPlanes> screens;
    std::vector<int> milliseconds;
    int scale = 0;
    QString fileName;
};

} // namespace

// Qt Test calls init() and cleanup() around each data row, so every row works on a main window of
// its own. A slot named like a test with _data at its end supplies that test's rows. QObject must
// stay the first base class, as moc requires. The window, the menu and the directory come from
// WindowFixture; only the recorded animations are kept here.
class TestWindowHistory : public QObject, protected WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void screensReachTheHistory_data();
    void screensReachTheHistory();
    void failuresKeepNothing_data();
    void failuresKeepNothing();
    void keepsTheNewest1000();
    void historyShowsInThePicture();
    void previewPlaysInThePicture();
    void copyAtTheMenusScale_data();
    void copyAtTheMenusScale();
    void saveAtTheMenusScale_data();
    void saveAtTheMenusScale();
    void leavesAsTheScreenShown_data();
    void leavesAsTheScreenShown();
    void saveAsAnimation_data();
    void saveAsAnimation();
    void longSaveShowsProgress_data();
    void longSaveShowsProgress();
    void escapeClosesHistoryOnly();
    void fullScreen_data();
    void fullScreen();
    void fullScreenPicture_data();
    void fullScreenPicture();
    void escapeLeavesFullScreenOnly();

private:
    // The caller owns the device and holds it for as long as the test uses the port.
    std::unique_ptr<SimulatedDevice> device(int port);
    // Returns null when there is no window or it is never exposed, so callers check the result
    // before they use it.
    HistoryWindow *openHistory();
    // Adds screens under running numbers: screen n has the planes of screenNumbered(n) and the
    // source "s" followed by n.
    void addScreens(int count);

    // What the recorder set in init() was asked to write, one entry for each call. This object
    // outlives the rows, so init() empties it.
    std::vector<Animation> m_animations;
};

void TestWindowHistory::initTestCase()
{
    // Runs once, before the first init() opens a window.
    keepDialogSettingsApart();
}

void TestWindowHistory::init()
{
    // A check that fails inside openWindow() returns from there only. The next line stops here
    // too, before m_menu is used.
    openWindow();
    if (QTest::currentTestFailed())
        return;
    m_animations.clear();
    // That one saves for real.
    if (QTest::currentTestFunction() == QLatin1String("longSaveShowsProgress"))
        return;
    // The recorder stands in for the real writer: it notes the frames, scale and name, creates no
    // file and reports success. Tests that use it check m_animations, not the disk.
    m_menu->setAnimationWriter(
        [this](const std::vector<AnimationFrame> &frames, int scale, const std::string &fileName) {
            // The writer gets its name as encoded bytes; decodeName turns it back into a QString
            // that can be compared with the path the test typed.
            Animation animation{{}, {}, scale, QFile::decodeName(fileName.c_str())};
            for (const AnimationFrame &frame : frames) {
                animation.screens.push_back(frame.planes);
                animation.milliseconds.push_back(frame.milliseconds);
            }
            m_animations.push_back(animation);
            return true;
        });
}

void TestWindowHistory::cleanup()
{
    // This runs after a failed row as well, so a failure doesn't leave its window to the next row.
    closeWindow();
}

std::unique_ptr<SimulatedDevice> TestWindowHistory::device(int port)
{
    // The simulated device is linked under the name com1, com2 and so on in the ports directory of
    // the configuration, where the test expects the program to find it. The link must be there
    // before a capture is triggered.
    auto simulated = std::make_unique<SimulatedDevice>();
    // QFile::link fails when the name exists already, so one directory takes each port number
    // once. QVERIFY can't be used in a function that returns a value, hence qFatal, which ends the
    // whole run.
    if (!QFile::link(simulated->path(), m_dir->filePath(QStringLiteral("config/corvane/ports/com%1").arg(port))))
        qFatal("cannot link com%d", port);
    return simulated;
}

HistoryWindow *TestWindowHistory::openHistory()
{
    // The window is opened through its menu entry, as a user would, so the tests also cover the
    // entry's connection.
    m_menu->entries().history->trigger();
    HistoryWindow *history = m_menu->historyWindow();
    if (history && !QTest::qWaitForWindowExposed(history))
        return nullptr;
    return history;
}

void TestWindowHistory::addScreens(int count)
{
    // Numbering goes on from the row count: with 3 screens there, the next is s4. This holds while
    // no row has been deleted or dropped, as row count and last number then agree. It is read
    // once, before the loop, so adding 1003 screens still numbers them up to s1003.
    const int first = m_window->historyList().rowCount() + 1;
    for (int n = first; n < first + count; ++n)
        m_window->showScreen(screenNumbered(n), QStringLiteral("s%1").arg(n));
}

void TestWindowHistory::screensReachTheHistory_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("source");

    // The source column is the text the History must keep: the port's name for a capture, and the
    // file name without its directory for a file.
    QTest::newRow("IOGray on Com2") << "gray capture"
                                    << "Com2";
    QTest::newRow("IOWandB on Com3") << "two-level capture"
                                     << "Com3";
    QTest::newRow("Convert gray file") << "gray conversion"
                                       << "GRAY SCREEN.GRB";
    QTest::newRow("convert wb file, a name beyond ASCII") << "two-level conversion"
                                                          << "écran.grb";
    QTest::newRow("a dropped file") << "drop"
                                    << "dropped.dat";
    QTest::newRow("a file opened, as corvane FILE") << "open"
                                                    << "OPENED.GRB";
}

void TestWindowHistory::screensReachTheHistory()
{
    QFETCH(QString, how);
    QFETCH(QString, source);

    // With one screen there already, the checks below also show that the new one goes after it and
    // leaves it as it was.
    addScreens(1);
    const sim::Screen screen = sim::Pattern(how.startsWith("two-level") ? "random-mono" : "random", 9);
    const bool twoLevel = how.startsWith("two-level");
    // Declared outside the branches so that the device lives until the end of the test, not just
    // until its capture is triggered.
    std::unique_ptr<SimulatedDevice> port;
    // This and the later reading enclose the action, so the kept time can be checked without
    // knowing it exactly.
    const auto before = std::chrono::system_clock::now();
    if (how.endsWith("capture")) {
        // The two-level case picks Com3 in the menu first. The gray case picks nothing and so
        // relies on Com2 being the port already chosen.
        port = device(twoLevel ? 3 : 2);
        // The data is prepared before the capture is triggered, since the device hands it over
        // when the port is opened.
        port->serveOnOpen({.bytes = sim::BandRecords(screen)});
        if (twoLevel)
            m_window->mainMenu().portActions[2]->trigger();
        (twoLevel ? m_window->mainMenu().captureTwoLevel : m_window->mainMenu().captureGray)->trigger();
    } else if (how.endsWith("conversion")) {
        const QString file = m_dir->filePath(source);
        writeFile(file, sim::ScreenFile(screen));
        // The script must exist before the entry is triggered: the dialog runs its own event loop
        // inside trigger(), and the script answers it from there.
        ModalScript script({[&](QWidget *dialog) { typeAndEnter(dialog, file); }});
        (twoLevel ? m_window->mainMenu().convertTwoLevelFile : m_window->mainMenu().convertGrayFile)->trigger();
        QVERIFY(script.done());
    } else if (how == "open") {
        const QString file = m_dir->filePath(source);
        writeFile(file, sim::ScreenFile(screen));
        // The name is passed in the file system's encoding, the form in which a command line
        // argument arrives.
        m_window->showScreenFiles({QFile::encodeName(file).toStdString()});
    } else {
        const QString file = m_dir->filePath(source);
        writeFile(file, sim::ScreenFile(screen));
        // Both events below only point to this object, so it has to outlive them.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        // A drop is preceded by a drag enter event, in which the window says whether it takes the
        // data; the test keeps that order.
        QDragEnterEvent enter(QPoint(50, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &enter);
        QDropEvent drop(QPoint(50, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &drop);
        // The menu at the drop point waits in a loop of its own.
        When([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; },
             [] {
                 auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                 // Making the action active and pressing Return chooses it as the keyboard would,
                 // and that also ends the menu's loop.
                 menu->setActiveAction(menu->actions().at(1)); // "Con&vert gray file"
                 QTest::keyClick(menu, Qt::Key_Return);
             });
        // The conversion need not be finished when sendEvent returns, so the second row is waited
        // for. The other ways are checked straight after their call.
        QTRY_COMPARE(m_window->historyList().rowCount(), 2);
    }
    const auto after = std::chrono::system_clock::now();

    const ScreenHistory &history = m_window->historyList().history();
    QCOMPARE(history.size(), std::size_t{2});
    QCOMPARE(history.at(0).source, std::string("s1"));
    // The oldest screen is at index 0, so the new one is the last entry.
    const HistoryEntry &kept = history.at(1);
    QCOMPARE(QString::fromStdString(kept.source), source);
    // The planes are compared with those of the pattern, converted with the same two-level flag as
    // the way in.
    QVERIFY(kept.planes == PlanesOf(screen, twoLevel));
    QVERIFY(kept.time >= before && kept.time <= after);
    // What is kept is what the picture shows.
    QCOMPARE(PixelsOf(m_window->pictureView()->picture()), PixelsOf(PictureOf(kept.planes)));
}

void TestWindowHistory::failuresKeepNothing_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("a screen file too short") << "short file";
    QTest::newRow("a cancelled open dialog") << "cancel";
    QTest::newRow("a capture stopped with Escape") << "escape";
}

void TestWindowHistory::failuresKeepNothing()
{
    QFETCH(QString, how);

    addScreens(1);
    // The picture is compared with this copy afterwards: a failure must leave alone what is shown
    // as well as what is kept.
    const QByteArray before = PixelsOf(m_window->pictureView()->picture());
    std::unique_ptr<SimulatedDevice> port;
    if (how == "short file") {
        const QString file = m_dir->filePath(QStringLiteral("SHORT.GRB"));
        writeFile(file, std::vector<std::uint8_t>(1000, 0x5A));
        // Two modal windows are expected in this order: the open dialog, then a message box about
        // the file. The script is done only when both have come.
        ModalScript script({[&](QWidget *dialog) { typeAndEnter(dialog, file); },
                            [](QWidget *box) { qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click(); }});
        m_window->mainMenu().convertGrayFile->trigger();
        QVERIFY(script.done());
    } else if (how == "cancel") {
        ModalScript script({[](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); }});
        m_window->mainMenu().convertGrayFile->trigger();
        QVERIFY(script.done());
    } else {
        port = device(2);
        // The device sends just three records, too few for a screen, so the capture keeps waiting
        // until it is stopped.
        port->serveOnOpen({.bytes = sim::BandRecords(sim::Pattern("sample"), {.records = 3})});
        // Set up before the trigger, because trigger() doesn't return while the capture waits. The
        // key is pressed once the device has sent everything, so the stop comes in the middle of a
        // screen.
        When([&] { return port->done(); }, [&] { QTest::keyClick(m_window.get(), Qt::Key_Escape); });
        m_window->mainMenu().captureGray->trigger();
    }
    QCOMPARE(m_window->historyList().rowCount(), 1);
    QCOMPARE(PixelsOf(m_window->pictureView()->picture()), before);
}

void TestWindowHistory::keepsTheNewest1000()
{
    // Three more than the limit: s1, s2 and s3 drop out, which leaves s4 at index 0 and s1003 at
    // index 999.
    addScreens(1003);
    const ScreenHistory &history = m_window->historyList().history();
    QCOMPARE(history.size(), std::size_t{1000});
    QCOMPARE(history.at(0).source, std::string("s4"));
    QCOMPARE(history.at(999).source, std::string("s1003"));
    HistoryWindow *window = openHistory();
    QVERIFY(window);
    // The History window has to show the trimmed list too, not the count of screens ever added.
    QCOMPARE(window->list()->model()->rowCount(), 1000);
}

void TestWindowHistory::historyShowsInThePicture()
{
    addScreens(3);
    HistoryWindow *window = openHistory();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("History"));
    // Home goes to screen 1, Right to screen 2, and Return shows it. The picture held screen 3
    // until then, so a key without effect would be noticed.
    PressKeys(window->list(), QStringLiteral("Home Right Return"));
    QCOMPARE(PixelsOf(m_window->pictureView()->picture()), PixelsOf(PictureOf(screenNumbered(2))));
    // Shown again, a screen is not a new one.
    QCOMPARE(m_window->historyList().rowCount(), 3);
    // The window stays open beside the main one, not modal.
    QVERIFY(window->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    // Delete removes screen 2, the current one, which leaves 1 and 3. Home and Right then reach
    // the second row, now screen 3.
    PressKeys(window->list(), QStringLiteral("Delete Home Right Return"));
    QCOMPARE(m_window->historyList().rowCount(), 2);
    QCOMPARE(PixelsOf(m_window->pictureView()->picture()), PixelsOf(PictureOf(screenNumbered(3))));
}

// Space plays the History in the main picture on the window's own timer, each
// screen at its own time, adding none to the History; Space stops it there.
void TestWindowHistory::previewPlaysInThePicture()
{
    addScreens(3);
    HistoryList &list = m_window->historyList();
    const std::vector<int> rows{0, 1, 2};
    // 100 ms for each screen keeps the test short and still leaves time to see every screen while
    // polling.
    list.setFrameMilliseconds(rows, 100);
    HistoryWindow *window = openHistory();
    QVERIFY(window);
    PressKeys(window->list(), QStringLiteral("Space"));
    const auto shows = [this](int n) {
        return PixelsOf(m_window->pictureView()->picture()) == PixelsOf(PictureOf(screenNumbered(n)));
    };
    // Checked without waiting: the first screen must appear with the key press itself. Before it
    // the picture showed screen 3, the last one added.
    QVERIFY(shows(1));
    // After screen 3 comes screen 1 again, so this also checks that the preview starts over at the
    // end.
    for (const int n : {2, 3, 1})
        QTRY_VERIFY_WITH_TIMEOUT(shows(n), 5000);
    PressKeys(window->list(), QStringLiteral("Space"));
    QVERIFY(!window->previewing());
    QCOMPARE(list.rowCount(), 3);
}

void TestWindowHistory::copyAtTheMenusScale_data()
{
    QTest::addColumn<int>("scale");
    QTest::newRow("1×") << 1;
    QTest::newRow("3×") << 3;
    QTest::newRow("8×") << 8;
}

void TestWindowHistory::copyAtTheMenusScale()
{
    QFETCH(int, scale);

    addScreens(3);
    chooseScale(scale);
    HistoryWindow *window = openHistory();
    QVERIFY(window);
    // Screen 1 is copied while the picture shows screen 3, so a copy taken from the picture
    // instead of the selection would fail.
    PressKeys(window->list(), QStringLiteral("Home Ctrl+C"));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data->hasImage());
    QVERIFY(!data->hasText());
    QCOMPARE(ScaledDifference(QGuiApplication::clipboard()->image(), screenNumbered(1), scale), QString());
    // The main picture is not touched.
    QCOMPARE(PixelsOf(m_window->pictureView()->picture()), PixelsOf(PictureOf(screenNumbered(3))));
}

void TestWindowHistory::saveAtTheMenusScale_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("format");

    // The typed name and the written name differ only where an extension has to be added. The
    // upper-case one checks that the format is found whatever the case and that the name stays as
    // typed.
    QTest::newRow("PNG at 2×") << "one.png" << 2 << "one.png" << QByteArray("png");
    QTest::newRow("BMP at 4× by its extension") << "one.BMP" << 4 << "one.BMP" << QByteArray("bmp");
    QTest::newRow("no extension: PNG at 1×") << "one" << 1 << "one.png" << QByteArray("png");
}

void TestWindowHistory::saveAtTheMenusScale()
{
    QFETCH(QString, typed);
    QFETCH(int, scale);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);

    addScreens(3);
    chooseScale(scale);
    HistoryWindow *window = openHistory();
    QVERIFY(window);
    // Chooses screen 2, which is not the one in the main picture, so the saved file shows which of
    // the two was used.
    PressKeys(window->list(), QStringLiteral("Home Right"));
    QString title;
    // The title is read inside the step, as the dialog is gone by the time it is compared.
    ModalScript script({[&](QWidget *dialog) {
        title = dialog->windowTitle();
        typeAndEnter(dialog, m_dir->filePath(typed));
    }});
    QTest::mouseClick(window->saveButton(), Qt::LeftButton);
    QVERIFY(script.done());
    QCOMPARE(title, QStringLiteral("Save picture as"));
    const QImage saved(m_dir->filePath(written), format.constData());
    QCOMPARE(ScaledDifference(saved, screenNumbered(2), scale), QString());
    QCOMPARE(PixelsOf(m_window->pictureView()->picture()), PixelsOf(PictureOf(screenNumbered(3))));
}

// "Save picture as…" and a drag of the picture make their file from the screen
// the picture shows last, however it got there, or from the blank picture of
// the start: the bytes are those of the picture shown.
void TestWindowHistory::leavesAsTheScreenShown_data()
{
    QTest::addColumn<bool>("drag"); // else saved
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("shown"); // 0: none, the start's

    // Each state is tried both ways, since a drag and a save have to yield the same bytes.
    for (const bool drag : {false, true}) {
        const char *leaving = drag ? "dragged" : "saved";
        QTest::addRow("%s: the later of two screens", leaving) << drag << "two" << 2;
        QTest::addRow("%s: shown again from the History", leaving) << drag << "again" << 2;
        QTest::addRow("%s: where the preview stopped", leaving) << drag << "preview" << 1;
        QTest::addRow("%s: the blank start picture", leaving) << drag << "none" << 0;
    }
}

void TestWindowHistory::leavesAsTheScreenShown()
{
    QFETCH(bool, drag);
    QFETCH(QString, how);
    QFETCH(int, shown);

    const int scale = 2;
    chooseScale(scale);
    if (how == "two") {
        addScreens(2);
    } else if (how != "none") {
        addScreens(3);
        // Long enough that the preview is stopped on its first screen.
        const std::vector<int> rows{0, 1, 2};
        m_window->historyList().setFrameMilliseconds(rows, 5000);
        HistoryWindow *window = openHistory();
        QVERIFY(window);
        // For "again", screen 2 is shown with Return. Otherwise the first Space starts the preview
        // on screen 1 and the second stops it there at once, long before its 5000 ms are over.
        PressKeys(window->list(), how == "again" ? QStringLiteral("Home Right Return") : QStringLiteral("Space Space"));
        QVERIFY(!window->previewing());
    }
    const ImageBitmap &picture = m_window->pictureView()->picture();
    // The picture must be the right one before its bytes are used as the expected ones; otherwise
    // a wrong screen could match itself. The blank start has no numbered screen to compare with.
    if (shown > 0)
        QCOMPARE(PixelsOf(picture), PixelsOf(PictureOf(screenNumbered(shown))));
    const std::vector<std::uint8_t> expected = EncodePicture(picture, PictureFormat::Png, scale);

    QByteArray bytes;
    if (drag) {
        // The data of the drag is asked for directly, so no mouse movement is needed.
        bytes = m_window->pictureDrag()->dragData()->data(QStringLiteral("image/png"));
    } else {
        const QString fileName = m_dir->filePath(QStringLiteral("shot.png"));
        ModalScript script({[&](QWidget *dialog) { typeAndEnter(dialog, fileName); }});
        m_menu->entries().savePictureAs->trigger();
        QVERIFY(script.done());
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
    }
    // Compared byte for byte, not by pixels, so the format, the scale and the encoding all have to
    // agree.
    QCOMPARE(bytes,
             QByteArray(reinterpret_cast<const char *>(expected.data()), static_cast<qsizetype>(expected.size())));
}

void TestWindowHistory::saveAsAnimation_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("screens");
    QTest::addColumn<QString>("written");

    QTest::newRow("none selected: every screen") << ""
                                                 << "all.gif" << false << "" << QList<int>{1, 2, 3, 4} << "all.gif";
    // End selects screen 4 and Shift+Left adds screen 3, yet the animation must run 3, 4: the
    // order of the History counts, not that of the selection.
    QTest::newRow("two selected, newest first") << "End Shift+Left"
                                                << "two.GIF" << false << "" << QList<int>{3, 4} << "two.GIF";
    QTest::newRow("no extension: .gif") << "Home"
                                        << "one" << false << "" << QList<int>{1} << "one.gif";
    QTest::newRow("a file there: asked, replaced")
        << ""
        << "there.gif" << true << "yes" << QList<int>{1, 2, 3, 4} << "there.gif";
    QTest::newRow("a file there: asked, not replaced") << ""
                                                       << "there.gif" << true << "no" << QList<int>{} << "";
    QTest::newRow("cancelled") << ""
                               << "" << false << "" << QList<int>{} << "";
}

void TestWindowHistory::saveAsAnimation()
{
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    QFETCH(bool, existing);
    QFETCH(QString, answer);
    QFETCH(QList<int>, screens);
    QFETCH(QString, written);

    addScreens(4);
    chooseScale(3);
    // Written before the dialog opens, so that accepting this name raises the question whether to
    // replace it.
    if (existing)
        writeFile(m_dir->filePath(typed), {'k', 'e', 'p', 't'});
    HistoryWindow *window = openHistory();
    QVERIFY(window);
    PressKeys(window->list(), keys);

    QString title;
    QStringList filters;
    // Steps run in order, one for each modal window. A QVERIFY that fails inside one leaves only
    // that step, not the test.
    std::deque<std::function<void(QWidget *)>> steps{[&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        // The script types into the dialog's own widgets, which a native dialog would not offer.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        if (typed.isEmpty())
            dialog->reject();
        else
            typeAndEnter(dialog, m_dir->filePath(typed));
    }};
    if (existing)
        steps.emplace_back([&](QWidget *modal) {
            auto *question = qobject_cast<QMessageBox *>(modal);
            QVERIFY(question);
            question->button(answer == "yes" ? QMessageBox::Yes : QMessageBox::No)->click();
        });
    // Answering No leads back to the file dialog, so one more step must close it, or the click
    // below would never return.
    if (answer == "no")
        steps.emplace_back([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    ModalScript script(steps);
    QTest::mouseClick(window->saveAnimationButton(), Qt::LeftButton);
    QVERIFY(script.done());
    QCOMPARE(title, QStringLiteral("Save as animation"));
    QCOMPARE(filters, QStringList{QStringLiteral("GIF animation (*.gif)")});

    // With nothing to write, the writer must not have been called at all.
    if (written.isEmpty()) {
        QVERIFY(m_animations.empty());
        return;
    }
    QCOMPARE(m_animations.size(), std::size_t{1});
    const Animation &animation = m_animations.front();
    QList<int> numbers;
    for (const ScreenPlanes &planes : animation.screens) {
        // Each screen adds four numbers, its own where it matches and 0 elsewhere. Screens 3 and 4
        // give 0 0 3 0 0 0 0 4, and 3 4 once the zeros are removed.
        for (int n = 1; n <= 4; ++n)
            numbers << (planes == screenNumbered(n) ? n : 0);
    }
    numbers.removeAll(0);
    QCOMPARE(numbers, screens);
    // A screen that matches none of the four would add only zeros and vanish from the numbers, so
    // the count is compared separately.
    QCOMPARE(animation.screens.size(), static_cast<std::size_t>(screens.size()));
    QCOMPARE(animation.scale, 3);
    // No time was set here, so each frame must have the 1000 ms a new screen starts with.
    QCOMPARE(animation.milliseconds, std::vector<int>(animation.screens.size(), 1000));
    QCOMPARE(animation.fileName, m_dir->filePath(written));
}

// A long save (100 screens at 8×) shows its progress in a modal box at once,
// and the windows are served meanwhile: Cancel ends it, writing nothing and
// leaving a file of that name whole; let run, it writes every screen.
void TestWindowHistory::longSaveShowsProgress_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("existing");
    QTest::newRow("cancelled: no file") << true << false;
    QTest::newRow("cancelled over a file: it stays whole") << true << true;
    QTest::newRow("let run: every screen") << false << false;
}

void TestWindowHistory::longSaveShowsProgress()
{
    QFETCH(bool, cancel);
    QFETCH(bool, existing);
    const int screens = 100;
    addScreens(screens);
    chooseScale(8);
    const QString name = m_dir->filePath(QStringLiteral("long.gif"));
    const std::vector<std::uint8_t> kept{'k', 'e', 'p', 't'};
    if (existing)
        writeFile(name, kept);
    HistoryWindow *window = openHistory();
    QVERIFY(window);

    QString title;
    int maximum = 0;
    bool repainted = false;
    // The expected order is the file dialog, the question about replacing if the file exists, then
    // the progress box.
    std::deque<std::function<void(QWidget *)>> steps{[&](QWidget *dialog) { typeAndEnter(dialog, name); }};
    if (existing)
        steps.emplace_back(
            [](QWidget *modal) { qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Yes)->click(); });
    steps.emplace_back([&](QWidget *modal) {
        auto *box = qobject_cast<QProgressDialog *>(modal);
        // If another modal window comes instead, the message names its class.
        QVERIFY2(box, modal->metaObject()->className());
        title = box->windowTitle();
        maximum = box->maximum();
        // The History window is still painted while the save goes on.
        window->update();
        // This timer can fire only when events are handled again after this step, so the flag
        // shows that the save lets the event loop run. It is checked only in the run that isn't
        // cancelled.
        QTimer::singleShot(0, window, [&] { repainted = true; });
        if (cancel)
            box->findChild<QPushButton *>()->click();
    });
    ModalScript script(steps);
    // Set up before the click, as a spy counts only the signals sent after it was made.
    const QSignalSpy saved(m_menu, &PictureMenu::done);
    QTest::mouseClick(window->saveAnimationButton(), Qt::LeftButton);
    QVERIFY(script.done());
    QCOMPARE(title, QStringLiteral("Save as animation"));
    // The box counts screens, so its maximum is the number of frames to write.
    QCOMPARE(maximum, screens);
    // The notice says "Saved" only of a file written.
    QCOMPARE(saved.count(), cancel ? 0 : 1);
    QVERIFY(!QApplication::activeModalWidget());

    QFile file(name);
    if (cancel) {
        // After Cancel the file is there only if it was there before, and then with its old four
        // bytes.
        QCOMPARE(file.exists(), existing);
        if (existing) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("kept"));
        }
        // Hidden files and names with something after .gif are listed too, so a partly written
        // file left beside the target would be found.
        QCOMPARE(QDir(m_dir->path())
                     .entryList({QStringLiteral("*.gif*"), QStringLiteral(".*gif*")}, QDir::Files | QDir::Hidden),
                 existing ? QStringList{QStringLiteral("long.gif")} : QStringList{});
        return;
    }
    QVERIFY(repainted);
    QImageReader reader(name, "gif");
    QCOMPARE(reader.imageCount(), screens);
    QImage last;
    // Each read() moves on by one frame, so after the loop the image is frame 100, which must be
    // the last screen.
    for (int n = 0; n < screens; ++n)
        last = reader.read();
    QCOMPARE(ScaledDifference(last.convertToFormat(QImage::Format_RGB32), screenNumbered(screens), 8), QString());
}

void TestWindowHistory::escapeClosesHistoryOnly()
{
    addScreens(2);
    HistoryWindow *window = openHistory();
    QVERIFY(window);
    // A capture waits meanwhile: Escape in the History is not its stop key.
    auto port = device(2);
    // Three records leave the capture waiting, so both Escape presses below arrive while it runs.
    port->serveOnOpen({.bytes = sim::BandRecords(sim::Pattern("sample"), {.records = 3})});
    bool closedFirst = false;
    When([&] { return port->done(); },
         [&] {
             window->activateWindow();
             PressKeys(window->list(), QStringLiteral("Escape"));
             // Noted between the two key presses: the History has closed and the port is still
             // held, so the first Escape didn't reach the capture.
             closedFirst = !window->isVisible() && port->portHeld();
             // The second Escape goes to the main window and ends the capture; without it the
             // trigger below would not return.
             QTest::keyClick(m_window.get(), Qt::Key_Escape);
         });
    m_window->mainMenu().captureGray->trigger();
    QVERIFY(closedFirst);
    // The two screens from the start remain, and the stopped capture has added none.
    QCOMPARE(m_window->historyList().rowCount(), 2);
}

void TestWindowHistory::fullScreen_data()
{
    QTest::addColumn<QString>("into");
    QTest::addColumn<QString>("outOf");
    QTest::addColumn<bool>("maximised");

    QTest::newRow("F11, F11") << "F11"
                              << "F11" << false;
    QTest::newRow("the entry, the entry") << "entry"
                                          << "entry" << false;
    QTest::newRow("F11, Escape") << "F11"
                                 << "Escape" << false;
    QTest::newRow("maximised, F11, Escape: maximised again") << "F11"
                                                             << "Escape" << true;
    QTest::newRow("F11, Fit window to scale") << "F11"
                                              << "fit" << false;
}

void TestWindowHistory::fullScreen()
{
    QFETCH(QString, into);
    QFETCH(QString, outOf);
    QFETCH(bool, maximised);

    if (maximised)
        m_window->showMaximized();
    // "entry" and "fit" trigger menu entries; any other text is pressed as a key in the picture.
    const auto act = [this](const QString &how) {
        if (how == "entry")
            m_menu->entries().fullScreen->trigger();
        else if (how == "fit")
            m_menu->entries().fitWindowToScale->trigger();
        else
            PressKeys(m_window->pictureView(), how);
    };
    act(into);
    // The window state, the menu rows, the whole scale and the tick at the entry have to change
    // together, both on the way in and on the way out.
    QVERIFY(m_window->isFullScreen());
    QVERIFY(!m_window->menuRows()->isVisible());
    QVERIFY(m_window->pictureView()->wholeScale());
    QVERIFY(m_menu->entries().fullScreen->isChecked());
    act(outOf);
    QVERIFY(!m_window->isFullScreen());
    // Leaving has to restore the state from before, so a window that was maximised is maximised
    // again and a normal one is not.
    QCOMPARE(m_window->isMaximized(), maximised);
    QVERIFY(m_window->menuRows()->isVisible());
    QVERIFY(!m_window->pictureView()->wholeScale());
    QVERIFY(!m_menu->entries().fullScreen->isChecked());
}

void TestWindowHistory::fullScreenPicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("wholeShown");
    // The scale at device pixel ratios of 1, 1.5 and 2 (the hidpi runs).
    QTest::addColumn<QList<int>>("scales");

    // At a device pixel ratio of 1: 6× across is the most that fits, 9× would fit down.
    QTest::newRow("800 x 600") << QSize(800, 600) << true << QList<int>{6, 9, 12};
    QTest::newRow("1280 x 1024") << QSize(1280, 1024) << true << QList<int>{9, 14, 19};
    // The scale never goes below 1. At a ratio of 2 the view has 200 x 100 device pixels, which
    // still holds the 131 x 64 picture only once.
    QTest::newRow("smaller than the picture: 1×, cut off evenly") << QSize(100, 50) << false << QList<int>{1, 1, 1};
}

// The whole view in device pixels: the picture at the largest whole scale of
// device pixels that fits, centred, the rest black.
void TestWindowHistory::fullScreenPicture()
{
    QFETCH(QSize, size);
    QFETCH(bool, wholeShown);
    QFETCH(QList<int>, scales);

    addScreens(1);
    PictureView *view = m_window->pictureView();
    // Whole scale is switched on in the view alone, without full screen, so the test can choose
    // the size itself.
    view->setWholeScale(true);
    view->resize(size);
    const qreal ratio = view->devicePixelRatioF();
    const QSize device(qRound(size.width() * ratio), qRound(size.height() * ratio));
    QVERIFY(ratio == 1 || ratio == 1.5 || ratio == 2);
    // At 800 x 600 and ratio 1 the scale is 6: the picture is 786 x 384 and starts at (7, 108).
    // For the small view the space left over is negative: (100 - 131) / 2 is -15.5, which floor
    // takes to -16, whereas integer division would give -15.
    const int scale = scales[ratio == 1 ? 0 : ratio == 1.5 ? 1 : 2];
    // Centred, half a pixel left over going to the right and the bottom.
    const QRect picture(static_cast<int>(std::floor((device.width() - 131 * scale) / 2.0)),
                        static_cast<int>(std::floor((device.height() - 64 * scale) / 2.0)), 131 * scale, 64 * scale);
    // The view gives its rectangle in logical pixels, so it is multiplied by the ratio before it
    // is compared with the expected device pixels.
    const QRectF drawn = view->pictureRect();
    QCOMPARE(QRect(qRound(drawn.x() * ratio), qRound(drawn.y() * ratio), qRound(drawn.width() * ratio),
                   qRound(drawn.height() * ratio)),
             picture);
    if (!wholeShown)
        return;
    // The grabbed image has the size of the view in device pixels, so the rectangle worked out
    // above can be used on it directly.
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), device);
    QCOMPARE(ScaledDifference(shown.copy(picture), screenNumbered(1), scale), QString());
    // Every pixel outside the picture is checked, and the first that isn't black ends the test
    // with its position.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (!picture.contains(x, y) && shown.pixel(x, y) != qRgb(0, 0, 0))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is not black").arg(x).arg(y)));
}

// Full screen, Escape leaves it and nothing else; in the window, Escape then
// ends the capture that waits.
void TestWindowHistory::escapeLeavesFullScreenOnly()
{
    auto port = device(2);
    port->serveOnOpen({.bytes = sim::BandRecords(sim::Pattern("sample"), {.records = 3})});
    // The results are kept in flags and checked after the capture: a QVERIFY that failed inside
    // the callback would skip the Escape that ends it, and the trigger would not return.
    bool fullWhileWaiting = false;
    bool waitingAfterFullScreen = false;
    When([&] { return port->done(); },
         [&] {
             PressKeys(m_window->pictureView(), QStringLiteral("F11"));
             // Going to full screen must not disturb the capture, which shows in the port still
             // being held.
             fullWhileWaiting = m_window->isFullScreen() && port->portHeld();
             PressKeys(m_window->pictureView(), QStringLiteral("Escape"));
             waitingAfterFullScreen = !m_window->isFullScreen() && port->portHeld();
             // The same key in the same view now has the other effect, as the window is no longer
             // full screen: it stops the capture.
             PressKeys(m_window->pictureView(), QStringLiteral("Escape"));
         });
    m_window->mainMenu().captureGray->trigger();
    QVERIFY(fullWhileWaiting);
    QVERIFY(waitingAfterFullScreen);
    QVERIFY(!m_window->isFullScreen());
    QVERIFY(m_window->menuRows()->isVisible());
    QVERIFY(!port->portHeld());
    // The History was empty at the start, and the capture that was stopped part of the way has
    // added nothing.
    QCOMPARE(m_window->historyList().rowCount(), 0);
}

// Makes the application object and runs the test slots. The include after it is needed because a
// class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestWindowHistory)
#include "tst_window_history.moc"
