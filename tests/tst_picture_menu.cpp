// SPDX-License-Identifier: MIT
// The picture's context menu, dragging the picture out and dropping screen
// files in, in the real main window: saved, copied and dragged pictures are
// read back and compared pixel for pixel with an upscale done here.
#include "capture_session.h"
#include "device_line.h"
#include "helpers/file_fixtures.h"
#include "helpers/modal_script.h"
#include "helpers/picture_checks.h"
#include "helpers/scaled_picture.h"
#include "helpers/sim_planes.h"
#include "helpers/window_fixture.h"
#include "history_list.h"
#include "main_window.h"
#include "menu_bar_rows.h"
#include "numbered_name.h"
#include "picture_drag.h"
#include "picture_menu.h"
#include "picture_view.h"
#include "qt_event_loop.h"
#include "real_backends.h"
#include "save_dialog.h"
#include "screen.h"
#include "screen_planes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

namespace {

// An asymmetric picture in all four levels.
void DrawSomeScreen(ImageBitmap &picture)
{
    ScreenPlanes planes{};
    // The cast keeps the low eight bits: at i = 9, 9 * 29 + 9 / 7 = 262 is stored as 6. Without
    // the i / 7 term the bytes would repeat every 256; with it each run of seven is shifted by one
    // more, so a picture that is moved, mirrored or cut short no longer matches.
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 29 + i / 7);
    RenderPlanes(planes, picture);
}

// A file that can't be opened gives an empty array, just as an empty file does. Tests that must
// tell the two apart look at the folder's names as well.
QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The calculator sending its screens back to back as soon as the port is
// opened, on a thread of its own; then it notes whether the port is opened
// again or, given hangUpAfter, waits to be told to hang up.
class BackToBackDevice
{
public:
    // The bytes of all screens are joined before the thread starts, so the device sends one
    // unbroken stream with no pause at the border between two screens. The thread blocks until the
    // program opens path(), so a device can be made long before the capture is started.
    explicit BackToBackDevice(const std::vector<sim::Screen> &screens, int bitsPerSecond = 0, bool hangUpAfter = false)
        : m_line(sim::DeviceLine::createPty())
    {
        std::vector<std::uint8_t> bytes;
        for (const sim::Screen &screen : screens) {
            const std::vector<std::uint8_t> records = sim::BandRecords(screen);
            bytes.insert(bytes.end(), records.begin(), records.end());
        }
        // Started in the body and not in the initialiser list: the atomics are declared after
        // m_thread, and only here are they sure to be initialised before the thread reads them.
        // The bytes are captured by value, since the local vector is gone once the constructor
        // returns.
        m_thread = std::thread([this, bytes, bitsPerSecond, hangUpAfter] {
            if (!m_line->waitForOpen(m_stop))
                return;
            // Set only when the whole stream went out. A send ended early by m_stop leaves it
            // false, so a test waiting on sent() can't take half a stream for a whole one.
            m_sent = m_line->send(bytes, {.bitsPerSecond = bitsPerSecond}, m_stop) == sim::DeviceLine::SendEnd::Sent;
            if (hangUpAfter) {
                // The kernel drops what the program has not read yet at a hang-up.
                while (!m_stop && !m_hangUp)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                m_line->hangUp();
                return;
            }
            // Reached only without hangUpAfter. The thread stays here until the port is opened a
            // second time or the destructor sets m_stop, so in a good run the flag remains false
            // to the end of the test.
            m_reopened = m_line->waitForOpen(m_stop);
        });
    }
    ~BackToBackDevice()
    {
        // The stop comes before the join: the thread may still sit in waitForOpen() or in the
        // hang-up loop, and only m_stop gets it out of there when the test has failed early. The
        // join in turn comes before the members are destroyed, as the thread uses m_line and the
        // flags to its last line.
        m_stop = true;
        m_thread.join();
    }
    QString path() const { return QString::fromStdString(m_line->path()); }
    // Written by the device's thread and read by the test's, hence the atomic behind it. It says
    // the bytes have left the device, not that the program has read them, so tests pair it with
    // something the program shows, such as a file count or the rows of the History.
    bool sent() const { return m_sent; }
    // Opened once more after the screens: a capture that closed the port between them.
    bool reopened() const { return m_reopened; }
    // Takes effect only in a device made with hangUpAfter, the one case in which the thread looks
    // at m_hangUp. The line itself is closed by the thread, up to one 5 ms sleep later.
    void hangUp() { m_hangUp = true; }

private:
    std::unique_ptr<sim::DeviceLine> m_line;
    // Left empty by the initialiser list and assigned in the constructor's body, when every member
    // it works with exists.
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sent{false};
    std::atomic<bool> m_reopened{false};
    std::atomic<bool> m_hangUp{false};
};

} // namespace

// QObject stands first among the bases because moc requires it. Qt Test runs each private slot
// once per row of the slot of the same name ending in _data, with init() and cleanup() around
// every row, so each row gets a new window and folder and can't see what an earlier one left
// behind.
class TestPictureMenu : public QObject, protected WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entries_data();
    void entries();
    void scaleChoice_data();
    void scaleChoice();
    void opens_data();
    void opens();
    void refusesOtherPictureTypes_data();
    void refusesOtherPictureTypes();
    void save_data();
    void save();
    void saveFailure();
    void saveAsksBeforeReplacing_data();
    void saveAsksBeforeReplacing();
    void saveStartsInFolderLastSavedTo();
    void copy_data();
    void copy();
    void fitWindowToScale_data();
    void fitWindowToScale();
    void numberedNames_data();
    void numberedNames();
    void seriesSavesEveryCapture_data();
    void seriesSavesEveryCapture();
    void seriesEndsWhenItCannotWrite();
    void seriesOffBetweenCaptures();
    void keepReceiving_data();
    void keepReceiving();
    void recordAnimation_data();
    void recordAnimation();
    void recordingWithoutScreenLeavesNoFile();
    void recordingEndsWhenItCannotWrite();
    void saveShortcut();
    void newDialogsEndOnQuit_data();
    void newDialogsEndOnQuit();
    void newDialogsIgnoreEarlierRuns_data();
    void newDialogsIgnoreEarlierRuns();
    void dragData();
    void dropMenu_data();
    void dropMenu();
    void dropsRefused_data();
    void dropsRefused();

private:
    // Kept out of the slots section, or Qt Test would try to run it as a test. It is for saves
    // that go through with a single dialog; tests that expect a question or an error box write
    // their own script.
    void typeIntoSaveDialog(const QString &name, bool bmpListed = false);
};

void TestPictureMenu::initTestCase()
{
    keepDialogSettingsApart();
}

void TestPictureMenu::init()
{
    openWindow();
    // A check that fails inside openWindow() returns only from openWindow(), so the failure has to
    // be asked for here before m_window is used.
    if (QTest::currentTestFailed())
        return;
    // Gives every test the same picture to save, copy or drag, with content that shows a wrong
    // scale or a shifted row, which a blank picture would not.
    DrawSomeScreen(m_window->pictureView()->picture());
}

void TestPictureMenu::cleanup()
{
    // Runs after failed tests too, and after those that have already reset m_window themselves to
    // look at what the window leaves behind.
    closeWindow();
}

void TestPictureMenu::entries_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("subMenu");

    // The number in a row's name counts from 1 and the place from 0, so "1 Save picture as" is
    // actions().at(0). There is no row 12: place 11 is the separator, which entries() checks by
    // itself.
    QTest::newRow("1 Save picture as") << 0 << "Save picture &as…"
                                       << "Ctrl+S" << false << false;
    QTest::newRow("2 Copy") << 1 << "&Copy"
                            << "Ctrl+C" << false << false;
    QTest::newRow("3 Scale") << 2 << "&Scale"
                             << "" << false << true;
    QTest::newRow("4 Fit window to scale") << 3 << "&Fit window to scale"
                                           << "" << false << false;
    QTest::newRow("5 Save every capture to") << 4 << "Save e&very capture to…"
                                             << "" << true << false;
    QTest::newRow("6 Record animation to") << 5 << "&Record animation to…"
                                           << "" << true << false;
    QTest::newRow("7 Frame time") << 6 << "Frame &time"
                                  << "" << false << true;
    QTest::newRow("8 Keep receiving") << 7 << "&Keep receiving"
                                      << "" << true << false;
    QTest::newRow("9 Share live view") << 8 << "Share &live view…"
                                       << "" << true << false;
    QTest::newRow("10 History") << 9 << "&History…"
                                << "" << false << false;
    QTest::newRow("11 Full screen") << 10 << "F&ull screen"
                                    << "F11" << true << false;
    // After a separator, the menu bar's own entry.
    QTest::newRow("13 Quit") << 12 << "&Quit"
                             << "Ctrl+Q" << false << false;
}

void TestPictureMenu::entries()
{
    QFETCH(int, place);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(bool, checkable);
    QFETCH(bool, subMenu);

    const QList<QAction *> shown = m_menu->menu()->actions();
    // The total is fixed on purpose: an entry added to the menu fails every row here until it gets
    // a row of its own. It also has to hold before the at() calls below, which need places up to
    // 12.
    QCOMPARE(shown.size(), 13);
    QVERIFY(shown.at(11)->isSeparator());
    QAction *entry = shown.at(place);
    QCOMPARE(entry->text(), caption);
    QCOMPARE(entry->shortcut().toString(), shortcut);
    QCOMPARE(entry->isCheckable(), checkable);
    // In a new window nothing is switched on: no series, recording, receiving, sharing or full
    // screen. Entries that aren't checkable pass this as well, since they report unchecked.
    QVERIFY(!entry->isChecked());
    QCOMPARE(entry->menu() != nullptr, subMenu);
    QVERIFY(entry->isEnabled());
}

void TestPictureMenu::scaleChoice_data()
{
    QTest::addColumn<QList<int>>("choices");
    QTest::addColumn<int>("checked");

    QTest::newRow("none: 1×") << QList<int>{} << 1;
    QTest::newRow("4×") << QList<int>{4} << 4;
    QTest::newRow("8× then 2×") << QList<int>{8, 2} << 2;
    // Choosing the checked entry again must leave it checked. With entries that merely toggled,
    // the second 6× would clear the mark and leave no scale chosen.
    QTest::newRow("6× twice") << QList<int>{6, 6} << 6;
    QTest::newRow("3× then back to 1×") << QList<int>{3, 1} << 1;
}

void TestPictureMenu::scaleChoice()
{
    QFETCH(QList<int>, choices);
    QFETCH(int, checked);

    QStringList captions;
    for (QAction *entry : m_menu->entries().scale->actions())
        captions << entry->text();
    // The list is compared whole, so order counts as well as content; the steps go from 4× to 6×
    // to 8×, with no 5× or 7×.
    QCOMPARE(captions, (QStringList{"&1×", "&2×", "&3×", "&4×", "&6×", "&8×"}));
    for (int scale : choices)
        scaleEntry(scale)->trigger();
    // Compares each entry's mark with whether it is the expected entry, so both a missing mark and
    // a second one left from an earlier choice fail.
    for (QAction *entry : m_menu->entries().scale->actions())
        QCOMPARE(entry->isChecked(), entry == scaleEntry(checked));
    QCOMPARE(m_menu->scale(), checked);
}

void TestPictureMenu::opens_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("right-click over the picture") << "right-click";
    QTest::newRow("Menu key") << "menu key";
    QTest::newRow("Shift+F10") << "shift+f10";
}

void TestPictureMenu::opens()
{
    QFETCH(QString, how);
    QWidget *view = m_window->pictureView();
    // Well away from the picture's centre, so that a menu opened at the centre for a right-click,
    // or at the pointer for a key, shows up in the position check below.
    const QPoint clicked(37, 81);
    if (how == "right-click") {
        QContextMenuEvent event(QContextMenuEvent::Mouse, clicked, view->mapToGlobal(clicked));
        QApplication::sendEvent(view, &event);
    } else if (how == "menu key") {
        // Keys go to the main window and not to the picture: the menu has to open without the
        // picture being clicked first.
        QTest::keyClick(m_window.get(), Qt::Key_Menu);
    } else {
        QTest::keyClick(m_window.get(), Qt::Key_F10, Qt::ShiftModifier);
    }
    QTRY_VERIFY(m_menu->menu()->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), m_menu->menu());
    // A click opens the menu where it happened; a key has no position, so the centre of the
    // picture is used. Both are turned into screen coordinates, as the menu is a window of its
    // own.
    const QPoint expected = view->mapToGlobal(how == "right-click" ? clicked : view->rect().center());
    QCOMPARE(m_menu->menu()->geometry().topLeft(), expected);
    // The popup is closed before the test ends; left open, it would still be the active popup for
    // whatever runs next.
    QTest::keyClick(m_menu->menu(), Qt::Key_Escape);
    QTRY_VERIFY(!m_menu->menu()->isVisible());
}

void TestPictureMenu::refusesOtherPictureTypes_data()
{
    // Chooses which of the two dialogs is opened. They accept different types, so the same wrong
    // extension gets a different list of allowed ones in the refusal.
    QTest::addColumn<bool>("recording"); // "Record animation to…", else "Save picture as…"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a picture as .jpg") << false << "shot.jpg"
                                       << "Type d'image inconnu « .jpg » : choisissez .png, .bmp ou .gif.";
    QTest::newRow("a recording as .png") << true << "session.png"
                                         << "Type d'image inconnu « .png » : choisissez .gif.";
}

void TestPictureMenu::refusesOtherPictureTypes()
{
    QFETCH(bool, recording);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    const QString path = m_dir->filePath(typed);
    QString shownRefusal, stillTyped;
    QWidget *refusedIn = nullptr;
    QWidget *shownAfter = nullptr;
    // The steps are queued before the trigger, which returns only when its dialog has closed. They
    // answer the modal windows in the order they appear: the dialog, the refusal box, then the
    // dialog again. The variables they fill are declared above and outlive the script.
    ModalScript script({[&](QWidget *dialog) {
                            refusedIn = dialog;
                            typeAndEnter(dialog, path);
                        },
                        [&](QWidget *modal) {
                            auto *box = qobject_cast<QMessageBox *>(modal);
                            QVERIFY(box);
                            shownRefusal = box->text();
                            box->button(QMessageBox::Ok)->click();
                        },
                        [&](QWidget *modal) {
                            // Kept only to be compared with refusedIn. Neither pointer is followed
                            // after the trigger has returned, when the dialog may no longer exist.
                            shownAfter = modal;
                            stillTyped = fileNameField(modal)->text();
                            // Without this the dialog would stay open and the trigger below would
                            // never return.
                            qobject_cast<QDialog *>(modal)->reject();
                        }});
    (recording ? m_menu->entries().recordAnimation : m_menu->entries().savePictureAs)->trigger();
    QVERIFY(script.done());
    QCOMPARE(shownRefusal, refusal);
    // The same dialog, still open on the name typed, to be corrected.
    QCOMPARE(shownAfter, refusedIn);
    QCOMPARE(stillTyped, path);
    QVERIFY(!m_menu->entries().recordAnimation->isChecked());
    // The test's folder holds nothing but config at the start, so this one name means that no
    // picture was written, under the typed name or another.
    QCOMPARE(namesIn(m_dir->path()), QByteArrayList{"config"});
}

// Runs "Save picture as…" once, types the name and returns when the dialog has closed. With
// bmpListed the BMP type is picked in the list first, which matters only for a name without an
// extension.
void TestPictureMenu::typeIntoSaveDialog(const QString &name, bool bmpListed)
{
    ModalScript script({[&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        // The steps need Qt's own dialog: a native one has no child widgets to find, neither the
        // type list nor the name field.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->nameFilters(),
                 (QStringList{"PNG picture (*.png)", "BMP picture (*.bmp)", "GIF picture (*.gif)"}));
        if (bmpListed) {
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            // One step down from PNG, the first of the three types compared above, lands on BMP.
            // The check that follows makes sure that the dialog took the change and not just the
            // list.
            QTest::keyClick(types, Qt::Key_Down);
            QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("BMP picture (*.bmp)"));
        }
        typeAndEnter(dialog, name);
    }});
    m_menu->entries().savePictureAs->trigger();
    QVERIFY(script.done());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestPictureMenu::save_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("bmpListed");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("format");

    // The typed extension decides the format whatever its letter case, and is kept as typed in the
    // file's name. Only a name without one gets an extension, in lower case, from the type listed:
    // "shot" becomes shot.png, or shot.bmp with BMP listed.
    QTest::newRow("PNG at 1×") << "shot.png" << false << 1 << "shot.png" << QByteArray("png");
    QTest::newRow("PNG at 4×, upper-case extension") << "SHOT.PNG" << false << 4 << "SHOT.PNG" << QByteArray("png");
    QTest::newRow("BMP at 3× by its extension") << "shot.Bmp" << false << 3 << "shot.Bmp" << QByteArray("bmp");
    QTest::newRow("no extension gives PNG") << "shot" << false << 2 << "shot.png" << QByteArray("png");
    QTest::newRow("no extension, BMP listed") << "shot" << true << 8 << "shot.bmp" << QByteArray("bmp");
    QTest::newRow("GIF at 3× by its extension") << "shot.GIF" << false << 3 << "shot.GIF" << QByteArray("gif");
}

void TestPictureMenu::save()
{
    QFETCH(QString, typed);
    QFETCH(bool, bmpListed);
    QFETCH(int, scale);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);

    chooseScale(scale);
    typeIntoSaveDialog(m_dir->filePath(typed), bmpListed);

    // Sorted by bytes, as upper case comes before lower: SHOT.PNG goes before config, shot.png
    // after it. A fixed order would be wrong for some of the rows.
    QByteArrayList expectedNames{"config", QFile::encodeName(written)};
    std::sort(expectedNames.begin(), expectedNames.end());
    QCOMPARE(namesIn(m_dir->path()), expectedNames);
    const QByteArray bytes = readAll(m_dir->filePath(written));
    // The first bytes are checked apart from decoding, so a PNG written under a .bmp name can't
    // pass. In the PNG entry the escape ends at P, which is no hexadecimal digit.
    const std::map<QByteArray, QByteArray> signatures{{"png", "\x89PNG"}, {"bmp", "BM"}, {"gif", "GIF89a"}};
    QVERIFY(bytes.startsWith(signatures.at(format)));
    // Worked for the 3× row: 131 * 3 = 393 pixels take 1179 bytes, padded to 1180; 64 * 3 = 192
    // rows give 226560, and the 54 bytes of the two headers make 226614.
    if (format == "bmp") // a 24-bit bitmap, rows padded to four bytes
        QCOMPARE(bytes.size(), 54 + ((131 * scale * 3 + 3) / 4 * 4) * 64 * scale);
    // The format is named so that only its own reader is tried. ScaledDifference() then returns a
    // text describing the first mismatch, or an empty one when size and pixels agree, which is why
    // it is compared with QString().
    const QImage saved = QImage::fromData(bytes, format.constData());
    QCOMPARE(ScaledDifference(saved, m_window->pictureView()->picture(), scale), QString());
}

void TestPictureMenu::saveFailure()
{
    // The folder "none" is never made, so creating the file fails whichever user runs the tests.
    // Taking write permission away from a folder would not stop root.
    const QString missing = m_dir->filePath(QStringLiteral("none/shot.png"));
    QString text, details;
    ModalScript script({[&](QWidget *dialog) { typeAndEnter(dialog, missing); },
                        [&](QWidget *modal) {
                            auto *box = qobject_cast<QMessageBox *>(modal);
                            QVERIFY(box);
                            text = box->text();
                            details = box->detailedText();
                            box->button(QMessageBox::Ok)->click();
                        }});
    m_menu->entries().savePictureAs->trigger();
    QVERIFY(script.done());
    QCOMPARE(text, QStringLiteral("Ne peut créer le fichier %1.").arg(missing));
    // Only the start is compared: the path must be there in full, while the wording of the cause
    // is left open.
    QVERIFY2(details.startsWith(QStringLiteral("File: %1\nCause: ").arg(missing)), qPrintable(details));
    QCOMPARE(namesIn(m_dir->path()), QByteArrayList{"config"});
}

void TestPictureMenu::saveAsksBeforeReplacing_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("Yes replaces") << true;
    QTest::newRow("No keeps the file") << false;
}

void TestPictureMenu::saveAsksBeforeReplacing()
{
    QFETCH(bool, replace);
    const QString name = m_dir->filePath(QStringLiteral("old.png"));
    QFile old(name);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older picture");
    // Closed here so that the bytes are on disk before the dialog looks for the file.
    old.close();

    QString question;
    // A deque and not a fixed list, because the number of modal windows differs: two when the file
    // is replaced, three when the answer is No. A step too many would leave the script undone, a
    // step too few would leave a dialog open.
    std::deque<std::function<void(QWidget *)>> steps{
        [&](QWidget *dialog) { typeAndEnter(dialog, name); },
        [&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            question = box->text();
            box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        }};
    if (!replace) // back in the dialog, which stays open
        steps.emplace_back([](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    ModalScript script(std::move(steps));
    m_menu->entries().savePictureAs->trigger();
    QVERIFY(script.done());
    // Both words are looked for, and not the whole sentence, as the question's wording belongs to
    // Qt's dialog.
    QVERIFY2(question.contains(QLatin1String("old.png")) && question.contains(QLatin1String("replace")),
             qPrintable(question));
    // Each answer is judged by the file's content: after Yes it must be the picture at 1×, after
    // No the old bytes, untouched.
    if (replace)
        QCOMPARE(ScaledDifference(QImage(name, "png"), m_window->pictureView()->picture(), 1), QString());
    else
        QCOMPARE(readAll(name), QByteArray("an older picture"));
}

void TestPictureMenu::saveStartsInFolderLastSavedTo()
{
    const QString sub = m_dir->filePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkpath(sub));
    QDir first, second, third;
    QString suggested;
    // One script serves three showings of the dialog, each opened by its own trigger below, and
    // each step closes its showing so that the next trigger can run. The first saves into sub, the
    // second wanders off and cancels, the third only looks.
    ModalScript script({[&](QWidget *modal) {
                            first = qobject_cast<QFileDialog *>(modal)->directory();
                            typeAndEnter(modal, sub + QStringLiteral("/a.png"));
                        },
                        [&](QWidget *modal) {
                            auto *dialog = qobject_cast<QFileDialog *>(modal);
                            second = dialog->directory();
                            suggested = fileNameField(dialog)->text();
                            // Elsewhere, then Cancel: the next showing starts where the last save went.
                            dialog->setDirectory(m_dir->path());
                            QTest::keyClick(dialog, Qt::Key_Escape);
                        },
                        [&](QWidget *modal) {
                            third = qobject_cast<QFileDialog *>(modal)->directory();
                            QTest::keyClick(modal, Qt::Key_Escape);
                        }});
    for (int n = 0; n < 3; ++n)
        m_menu->entries().savePictureAs->trigger();
    QVERIFY(script.done());
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, in which case two spellings of the same folder would differ as text.
    QCOMPARE(first.canonicalPath(), QDir(m_dir->path()).canonicalPath());
    QCOMPARE(second.canonicalPath(), QDir(sub).canonicalPath());
    QCOMPARE(third.canonicalPath(), QDir(sub).canonicalPath());
    // By then sub holds only a.png, which carries no number, so counting starts at 1.
    QCOMPARE(suggested, QStringLiteral("screen-0001.png"));
}

void TestPictureMenu::copy_data()
{
    QTest::addColumn<bool>("fromBar");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("copiedScale");

    QTest::newRow("Copy at 1×") << false << 1 << 1;
    QTest::newRow("Copy at 4×") << false << 4 << 4;
    QTest::newRow("Copy at 6×") << false << 6 << 6;
    // The menu bar's command and the context menu's differ here: the former leaves the chosen
    // scale out, which a row at 1× could not show.
    QTest::newRow("Copy to clip at 4× copies 1×") << true << 4 << 1;
}

void TestPictureMenu::copy()
{
    QFETCH(bool, fromBar);
    QFETCH(int, scale);
    QFETCH(int, copiedScale);
    chooseScale(scale);

    (fromBar ? m_window->mainMenu().copyToClipboard : m_menu->entries().copy)->trigger();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data->hasImage());
    // An image and nothing beside it, neither a file address nor text, so a program that pastes
    // has no other form to prefer.
    QCOMPARE(data->formats().size(), 1);
    // A snapshot: held apart from the window's picture, which is now drawn anew.
    const ImageBitmap before = m_window->pictureView()->picture();
    // Drawn over before the clipboard is read: a clipboard that still shared the window's pixels,
    // or was filled only when asked, would now give the new picture instead of the copied one.
    RenderPlanes(ScreenPlanes{}, m_window->pictureView()->picture());
    QCOMPARE(ScaledDifference(QGuiApplication::clipboard()->image(), before, copiedScale), QString());
}

void TestPictureMenu::fitWindowToScale_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("maximised");

    QTest::newRow("1×") << 1 << false;
    QTest::newRow("3×") << 3 << false;
    QTest::newRow("4× from a maximised window") << 4 << true;
    QTest::newRow("6×") << 6 << false;
}

void TestPictureMenu::fitWindowToScale()
{
    QFETCH(int, scale);
    QFETCH(bool, maximised);
    chooseScale(scale);
    if (maximised) {
        // Waits until the window reports itself maximised, as that may come later from the window
        // system. Triggering too soon would test an ordinary window under the name of a maximised
        // one.
        m_window->showMaximized();
        QTRY_VERIFY(m_window->isMaximized());
    }

    m_menu->entries().fitWindowToScale->trigger();
    // At 4× this is 131 * 4 = 524 by 64 * 4 = 256. The size is tried repeatedly, since the new
    // layout may need a few turns of the event loop, above all on leaving the maximised state.
    QTRY_COMPARE(m_window->pictureView()->size(), QSize(131 * scale, 64 * scale));
    QVERIFY(!m_window->isMaximized());
    // The menu rows as they wrap at that width, and the picture right below them.
    QCOMPARE(m_window->pictureView()->geometry().top(), m_window->menuRows()->geometry().bottom() + 1);
    // The rows share the picture's width, and a narrow window makes them wrap onto more lines. A
    // height worked out for the old width would cover the top of the picture or leave a gap above
    // it.
    QCOMPARE(m_window->menuRows()->height(), m_window->menuRows()->heightForWidth(131 * scale));
}

void TestPictureMenu::numberedNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("next");

    QTest::newRow("empty folder") << QStringList{} << "screen-0001.png";
    QTest::newRow("after the highest, gaps left")
        << QStringList{"screen-0002.png", "screen-0007.png", "a.png"} << "screen-0008.png";
    QTest::newRow("any letter case counts") << QStringList{"SCREEN-0041.PNG"} << "screen-0042.png";
    // Each name misses in one way: another extension, something after .png, something before
    // screen. Were any of them counted, the result would be 0010, 0013 or 0051.
    QTest::newRow("other names don't") << QStringList{"screen-0009.bmp", "screen-12.png.txt", "myscreen-0050.png"}
                                       << "screen-0001.png";
    // Four digits are the least width and not a limit: 9999 + 1 is written with five and starts
    // neither over nor at a file that exists.
    QTest::newRow("past four digits") << QStringList{"screen-9999.png"} << "screen-10000.png";
}

void TestPictureMenu::numberedNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, next);
    // Needs only a list of names, so the rule is checked without files on disk; the series test
    // below checks it against a real folder.
    QCOMPARE(NextNumberedName(existing), next);
}

void TestPictureMenu::seriesSavesEveryCapture_data()
{
    QTest::addColumn<bool>("turnedOff");
    QTest::newRow("Escape ends it") << false;
    QTest::newRow("choosing the entry again ends it") << true;
}

void TestPictureMenu::seriesSavesEveryCapture()
{
    QFETCH(bool, turnedOff);
    const QString folder = m_dir->filePath(QStringLiteral("series"));
    QVERIFY(QDir().mkpath(folder));
    // Puts the numbering at 6 from the start and serves as a witness: its bytes are read back at
    // the end to show that the series went round it.
    QFile existing(folder + QStringLiteral("/screen-0005.png"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();

    const std::vector<sim::Screen> screens{sim::Pattern("random", 1), sim::Pattern("sample"),
                                           sim::Pattern("random", 3)};
    BackToBackDevice device(screens);
    // The link stands in the test's own config folder under the name com2 and leads to the
    // device's pseudo-terminal, which is how the capture comes to open it. The same line does this
    // in the other tests with a device.
    QVERIFY(QFile::link(device.path(), m_dir->filePath(QStringLiteral("config/corvane/ports/com2"))));
    // Chosen before the series begins; the files are compared at this scale further down.
    chooseScale(2);

    ModalScript script({[&](QWidget *dialog) { typeAndEnter(dialog, folder); }});
    m_menu->entries().saveEveryCapture->trigger();
    QVERIFY(script.done());
    QVERIFY(m_menu->entries().saveEveryCapture->isChecked());

    // Three screens come back to back; the capture waits for a fourth until the series ends.
    When([&] { return device.sent() && namesIn(folder).size() == 4; },
         [&] {
             // Runs while captureGray below is still waiting, as that trigger returns only when
             // the capture is over. The four names waited for are the old file and the three new
             // ones, so nothing is cut short.
             if (turnedOff)
                 m_menu->entries().saveEveryCapture->trigger();
             else
                 QTest::keyClick(m_window.get(), Qt::Key_Escape);
         });
    // Not a time limit on the behaviour: a screen lost would have the capture wait for ever.
    QTimer guard;
    // Should a screen be lost, Escape ends the capture after a minute and the comparisons below
    // then tell which file is missing, instead of the test run hanging. The timer is a local
    // variable and can't fire into a later test.
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&] { QTest::keyClick(m_window.get(), Qt::Key_Escape); });
    guard.start(60'000);
    m_window->mainMenu().captureGray->trigger();

    QVERIFY(!m_menu->entries().saveEveryCapture->isChecked());
    // All three screens came through one opening of the port. Closing it between screens would
    // lose bytes, since the device doesn't pause.
    QVERIFY(!device.reopened());
    QCOMPARE(namesIn(folder),
             (QByteArrayList{"screen-0005.png", "screen-0006.png", "screen-0007.png", "screen-0008.png"}));
    QCOMPARE(readAll(folder + QStringLiteral("/screen-0005.png")), QByteArray("kept"));
    // n = 0, 1, 2 gives screen-0006 to screen-0008, matched to the screens in the order sent. The
    // single %1 after three zeros is enough because the numbers stay below 10.
    for (int n = 0; n < 3; ++n) {
        const QImage saved(folder + QStringLiteral("/screen-000%1.png").arg(6 + n), "png");
        QCOMPARE(ScaledDifference(saved, PlanesOf(screens[static_cast<std::size_t>(n)]), 2), QString());
    }
    // Off: the next capture is a single one again, written nowhere.
    QCOMPARE(m_window->captureSession().seriesFolder(), QString());
}

void TestPictureMenu::seriesEndsWhenItCannotWrite()
{
    const QString folder = m_dir->filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(folder));
    BackToBackDevice device({sim::Pattern("sample"), sim::Pattern("random", 2)});
    QVERIFY(QFile::link(device.path(), m_dir->filePath(QStringLiteral("config/corvane/ports/com2"))));
    QString text, details;
    // This script spans two triggers: the first step answers the folder dialog, the second waits
    // for the error box that comes during the capture. It is therefore asked whether it is done
    // only after the capture.
    ModalScript script({[&](QWidget *dialog) { typeAndEnter(dialog, folder); },
                        [&](QWidget *modal) {
                            auto *box = qobject_cast<QMessageBox *>(modal);
                            QVERIFY(box);
                            text = box->text();
                            details = box->detailedText();
                            box->button(QMessageBox::Ok)->click();
                        }});
    m_menu->entries().saveEveryCapture->trigger();
    // Removed between the two triggers: the dialog must still find the folder in order to accept
    // it, and the capture must no longer find it when it writes.
    QVERIFY(QDir(folder).removeRecursively());

    // The screen is drawn, the file can't be written: the box, and no capture waits on.
    m_window->mainMenu().captureGray->trigger();
    QVERIFY(script.done());
    const QString name = folder + QStringLiteral("/screen-0001.png");
    QCOMPARE(text, QStringLiteral("Ne peut créer le fichier %1.").arg(name));
    QVERIFY2(details.startsWith(QStringLiteral("File: %1\nCause: ").arg(name)), qPrintable(details));
    QVERIFY(!m_menu->entries().saveEveryCapture->isChecked());
    // The device sends two different screens, and the first must still be the one shown: the
    // failed write ends the capture there, without taking the picture away.
    QCOMPARE(PixelsOf(m_window->pictureView()->picture()), PixelsOf(PictureOf(PlanesOf(sim::Pattern("sample")))));
    QCOMPARE(namesIn(m_dir->path()), QByteArrayList{"config"});
    QVERIFY(!device.reopened());
}

void TestPictureMenu::seriesOffBetweenCaptures()
{
    // Turned off while no capture waits, the series leaves no stop behind:
    // the next capture takes its screen, and writes it nowhere.
    const QString folder = m_dir->filePath(QStringLiteral("series"));
    QVERIFY(QDir().mkpath(folder));
    BackToBackDevice device({sim::Pattern("sample")});
    QVERIFY(QFile::link(device.path(), m_dir->filePath(QStringLiteral("config/corvane/ports/com2"))));
    ModalScript script({[&](QWidget *dialog) { typeAndEnter(dialog, folder); }});
    m_menu->entries().saveEveryCapture->trigger();
    QVERIFY(script.done());
    // Turning the series off shows no dialog, so the script, whose only step is used up, isn't
    // needed again.
    m_menu->entries().saveEveryCapture->trigger();
    QVERIFY(!m_menu->entries().saveEveryCapture->isChecked());

    // A series still on would write the screen and wait for another: Escape ends that wait.
    QTimer escapeWhileWaiting;
    // Repeats every 5 ms, and does nothing until the title says the screen has been taken. A plain
    // Escape at a fixed time could come before the screen and cancel the very capture under test.
    escapeWhileWaiting.setInterval(5);
    connect(&escapeWhileWaiting, &QTimer::timeout, this, [&] {
        // Once the screen is drawn: a series still on would have written it and wait on.
        if (m_window->windowTitle() == QStringLiteral("fini"))
            QTest::keyClick(m_window.get(), Qt::Key_Escape);
    });
    escapeWhileWaiting.start();
    m_window->mainMenu().captureGray->trigger();
    // The folder is there and could be written to, so its being empty means that the series really
    // was off.
    QCOMPARE(namesIn(folder), QByteArrayList{});
    QCOMPARE(PixelsOf(m_window->pictureView()->picture()), PixelsOf(PictureOf(PlanesOf(sim::Pattern("sample")))));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("fini"));
}

// Stands outside the unnamed namespace and the functions because the macro below must be used at
// global scope and needs to see the type.
enum class KeepEnding { Escape, EntryOff, HangUp };
// Lets the enum be held in a QVariant, which is how Qt Test keeps the values of a data row for
// QFETCH.
Q_DECLARE_METATYPE(KeepEnding)

void TestPictureMenu::keepReceiving_data()
{
    QTest::addColumn<KeepEnding>("ending");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Escape ends it") << KeepEnding::Escape << QStringLiteral("annulé");
    QTest::newRow("the entry turned off ends it") << KeepEnding::EntryOff << QStringLiteral("annulé");
    QTest::newRow("the port gone ends it") << KeepEnding::HangUp << QStringLiteral("ligne coupée");
}

void TestPictureMenu::keepReceiving()
{
    // What the window shows of Keep receiving: each screen through its one way
    // to the picture and the History, the entry's check mark and the caption
    // of the end. Which screens a capture takes and how it ends are
    // tst_capture_session's.
    QFETCH(KeepEnding, ending);
    QFETCH(QString, caption);
    const std::vector<sim::Screen> screens{sim::Pattern("random-mono", 11), sim::Pattern("random-mono", 12),
                                           sim::Pattern("random-mono", 13)};
    // Only the hang-up row makes a device that waits to be told to close the line; in the other
    // two it goes on to watch for a second opening.
    BackToBackDevice device(screens, 0, ending == KeepEnding::HangUp);
    QVERIFY(QFile::link(device.path(), m_dir->filePath(QStringLiteral("config/corvane/ports/com2"))));
    m_menu->entries().keepReceiving->trigger();
    QVERIFY(m_menu->entries().keepReceiving->isChecked());
    QVERIFY(m_window->captureSession().keepReceiving());

    // Three rows in the History mean the program has read all three screens. For the hang-up this
    // matters most: closing the line on sent() alone could throw away bytes that were still
    // unread.
    When([&] { return device.sent() && m_window->historyList().rowCount() == 3; },
         [&] {
             if (ending == KeepEnding::HangUp)
                 device.hangUp();
             else if (ending == KeepEnding::Escape)
                 QTest::keyClick(m_window.get(), Qt::Key_Escape);
             else
                 m_menu->entries().keepReceiving->trigger();
         });
    // Not a time limit on the behaviour: a screen lost would have the capture wait for ever.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&] { QTest::keyClick(m_window.get(), Qt::Key_Escape); });
    guard.start(60'000);
    m_window->mainMenu().captureTwoLevel->trigger();

    QCOMPARE(m_window->historyList().rowCount(), 3);
    // Rows are compared in the order sent, so row 0 is the first screen to arrive. The second
    // argument of PlanesOf() asks for the two-level reading, matching the two-level command used
    // above.
    for (int n = 0; n < 3; ++n)
        QCOMPARE(m_window->historyList().planes(n), PlanesOf(screens[std::size_t(n)], true));
    QCOMPARE(PixelsOf(m_window->pictureView()->picture()), PixelsOf(PictureOf(PlanesOf(screens.back(), true))));
    QCOMPARE(m_window->windowTitle(), caption);
    QVERIFY(!m_menu->entries().keepReceiving->isChecked());
    QVERIFY(!m_window->captureSession().keepReceiving());
    QVERIFY(!device.reopened());
    // Keep receiving by itself only shows the screens: with neither a series nor a recording on,
    // nothing may appear on disk.
    QCOMPARE(namesIn(m_dir->path()), QByteArrayList{"config"});
}

void TestPictureMenu::recordAnimation_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("frameTime"); // the entry of "Frame time", from 0
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<bool>("replacing"); // a file of that name is there: the question is answered yes
    // The second number is a position in the Frame time menu and not a time: position 2 is
    // expected to give 2000 ms and, in the next row, position 0 to give 500 ms.
    QTest::newRow("2×, 2 s, a new file") << 2 << 2 << 2000 << false;
    QTest::newRow("1×, 0.5 s, over a file") << 1 << 0 << 500 << true;
}

void TestPictureMenu::recordAnimation()
{
    // The menu's scale and frame time reach the recording, started through the
    // save dialog: three screens back to back, three frames, each its screen
    // at the scale, read back by Qt's own GIF reader. The recording's frames
    // and times for every kind of session are tst_capture_session's.
    QFETCH(int, scale);
    QFETCH(int, frameTime);
    QFETCH(int, milliseconds);
    QFETCH(bool, replacing);
    const std::vector<sim::Screen> screens{sim::Pattern("random", 21), sim::Pattern("random", 22),
                                           sim::Pattern("random", 23)};
    BackToBackDevice device(screens);
    QVERIFY(QFile::link(device.path(), m_dir->filePath(QStringLiteral("config/corvane/ports/com2"))));
    chooseScale(scale);
    m_menu->entries().frameTimeEntries.at(std::size_t(frameTime))->trigger();
    const QString name = m_dir->filePath(QStringLiteral("session.gif"));
    // The inner scope closes the file, so that "old" is on disk before the dialog asks about it
    // and before it is read back.
    if (replacing) {
        QFile old(name);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    bool asked = false;
    // "session" is typed without an extension, while the old file is session.gif. The question
    // about replacing therefore has to be asked for the completed name, or the second step would
    // never run.
    std::deque<std::function<void(QWidget *)>> steps{[&](QWidget *dialog) {
        QVERIFY(qobject_cast<QFileDialog *>(dialog));
        typeAndEnter(dialog, m_dir->filePath(QStringLiteral("session")));
    }};
    // Added only where the question is expected. In the row with a new file an extra step would
    // wait for a box that doesn't come, and the script would never be done.
    if (replacing)
        steps.emplace_back([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            asked = true;
            box->button(QMessageBox::Yes)->click();
        });
    ModalScript script(steps);
    m_menu->entries().recordAnimation->trigger();
    QVERIFY(script.done());
    QCOMPARE(asked, replacing);
    QVERIFY(m_menu->entries().recordAnimation->isChecked());
    // Already set before the first screen arrives, and with .gif added to what was typed.
    QCOMPARE(m_window->captureSession().recordingFile(), name);
    // Nothing written before the first frame.
    QCOMPARE(readAll(name), replacing ? QByteArray("old") : QByteArray());

    // Counts the frames in the file while the recording is still on, so it must be a readable GIF
    // by then. Ending as soon as sent() is true could stop the recording before the last screen
    // has been read and written.
    When([&] { return device.sent() && QImageReader(name).imageCount() == 3; },
         [&] { m_menu->entries().recordAnimation->trigger(); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&] { QTest::keyClick(m_window.get(), Qt::Key_Escape); });
    guard.start(60'000);
    m_window->mainMenu().captureGray->trigger();

    QVERIFY(!m_menu->entries().recordAnimation->isChecked());
    QVERIFY(!device.reopened());
    QImageReader reader(name);
    QCOMPARE(reader.imageCount(), 3);
    // Qt reports an animation that repeats without end as -1; 0 would mean that it plays just
    // once.
    QCOMPARE(reader.loopCount(), -1); // for ever
    for (const sim::Screen &screen : screens) {
        // Each read() moves on to the next frame, so the loop checks the order as well as the
        // content. The conversion gives all frames one plain pixel format before they are
        // compared.
        const QImage frame = reader.read().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(ScaledDifference(frame, PlanesOf(screen), scale), QString());
        // Asked after read(), this is the time the frame just read stays on show, so the last
        // frame is checked like the others.
        QCOMPARE(reader.nextImageDelay(), milliseconds);
    }
}

void TestPictureMenu::recordingWithoutScreenLeavesNoFile()
{
    // Started and stopped with no screen between: no animation of no frame.
    ModalScript script({[&](QWidget *dialog) { typeAndEnter(dialog, m_dir->filePath(QStringLiteral("none.gif"))); }});
    m_menu->entries().recordAnimation->trigger();
    QVERIFY(script.done());
    QVERIFY(m_menu->entries().recordAnimation->isChecked());
    // The second choice of the entry ends the recording and opens no dialog. No capture was
    // started, so there is nothing else to stop.
    m_menu->entries().recordAnimation->trigger();
    QVERIFY(!m_menu->entries().recordAnimation->isChecked());
    QCOMPARE(namesIn(m_dir->path()), QByteArrayList{"config"});
}

void TestPictureMenu::recordingEndsWhenItCannotWrite()
{
    // The folder goes before the first frame: the error box says so, the
    // recording's entry is unchecked, and the screen stays shown. Which files
    // stay and what else ends are tst_capture_session's.
    const QString folder = m_dir->filePath(QStringLiteral("going"));
    QVERIFY(QDir().mkpath(folder));
    const QString name = folder + QStringLiteral("/rec.gif");
    BackToBackDevice device({sim::Pattern("random", 31), sim::Pattern("random", 32)});
    QVERIFY(QFile::link(device.path(), m_dir->filePath(QStringLiteral("config/corvane/ports/com2"))));
    QString text;
    // As in the series test, one script covers both triggers: the dialog on the first, the error
    // box during the capture on the second.
    ModalScript script({[&](QWidget *dialog) { typeAndEnter(dialog, name); },
                        [&](QWidget *modal) {
                            auto *box = qobject_cast<QMessageBox *>(modal);
                            QVERIFY(box);
                            text = box->text();
                            box->button(QMessageBox::Ok)->click();
                        }});
    m_menu->entries().recordAnimation->trigger();
    QVERIFY(m_menu->entries().recordAnimation->isChecked());
    // Comes after the recording has been accepted. A folder missing earlier would be the dialog's
    // matter, and the capture would never meet the failure.
    QVERIFY(QDir(folder).removeRecursively());
    m_window->mainMenu().captureGray->trigger();
    QVERIFY(script.done());
    QVERIFY2(text.startsWith(QStringLiteral("Ne peut créer le fichier %1.").arg(name)), qPrintable(text));
    QVERIFY(!m_menu->entries().recordAnimation->isChecked());
    // The name has to go along with the check mark; were it kept, the next capture would still
    // belong to a recording that has ended.
    QCOMPARE(m_window->captureSession().recordingFile(), QString());
    // Seed 31 is the first of the two screens sent. Seeing it and not 32 shows that the capture
    // stopped at the failed write.
    QCOMPARE(PixelsOf(m_window->pictureView()->picture()), PixelsOf(PictureOf(PlanesOf(sim::Pattern("random", 31)))));
    QVERIFY(!device.reopened());
}

void TestPictureMenu::saveShortcut()
{
    bool saveDialogShown = false;
    ModalScript script({[&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // The cast gives null for any other kind of modal window, and the result then stays false.
        // Escape is pressed in either case, so that a wrong window doesn't block the test.
        saveDialogShown = dialog && dialog->acceptMode() == QFileDialog::AcceptSave;
        QTest::keyClick(modal, Qt::Key_Escape);
    }});
    QTest::keyClick(m_window.get(), Qt::Key_S, Qt::ControlModifier);
    // Tried repeatedly because the key may be handled within keyClick() or only later from the
    // event loop.
    QTRY_VERIFY(script.done());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(saveDialogShown);
    QCOMPARE(namesIn(m_dir->path()), QByteArrayList{"config"});
}

void TestPictureMenu::newDialogsEndOnQuit_data()
{
    QTest::addColumn<bool>("series");
    QTest::newRow("Save picture as…") << false;
    QTest::newRow("Save every capture to…") << true;
}

void TestPictureMenu::newDialogsEndOnQuit()
{
    QFETCH(bool, series);
    // No result of a dialog used here is -1, so it still means "never finished" when it is
    // compared at the end.
    int result = -1;
    ModalScript script({[&](QWidget *modal) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        QVERIFY(dialog);
        QObject::connect(dialog, &QDialog::finished, dialog, [&](int code) { result = code; });
        // A name that could be saved stands in the field, so a dialog that took the quit for an OK
        // would leave shot.png behind and fail the last check.
        fileNameField(dialog)->setText(m_dir->filePath(QStringLiteral("shot.png")));
        m_real->events().postQuitRequest();
    }});
    // The trigger blocks in its dialog and therefore has to run from inside exec(). A timer of 0
    // ms fires on the loop's first turn, which puts the dialog's own loop within the
    // application's, as in a real run.
    QTimer::singleShot(0, m_window.get(), [&] {
        (series ? m_menu->entries().saveEveryCapture : m_menu->entries().savePictureAs)->trigger();
    });
    QCOMPARE(QApplication::exec(), 0);
    // Neither QDialog::Rejected, 0, nor QDialog::Accepted, 1: an end by quitting has a code of its
    // own and can't be mistaken for Cancel.
    QCOMPARE(result, 2);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!m_menu->entries().saveEveryCapture->isChecked());
    QCOMPARE(namesIn(m_dir->path()), QByteArrayList{"config"});
}

void TestPictureMenu::newDialogsIgnoreEarlierRuns_data()
{
    // The same two dialogs are tested, so the rows are shared; a dialog added there is covered
    // here too.
    newDialogsEndOnQuit_data();
}

void TestPictureMenu::newDialogsIgnoreEarlierRuns()
{
    // Qt keeps its file dialogs' looks and history in QtProject.conf for every
    // program; each start of Corvane's dialogs looks the same whatever it holds,
    // and they write nothing there for the next program.
    QFETCH(bool, series);
    const QString settingsFile =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/QtProject.conf");
    // Removed before "fresh" is made, so that its view mode is Qt's default and not a leftover.
    // That dialog lives until the function ends, so anything written as it is destroyed comes
    // after the last comparison.
    QFile::remove(settingsFile);
    QFileDialog fresh;
    fresh.setOption(QFileDialog::DontUseNativeDialog);
    const QFileDialog::ViewMode usualMode = fresh.viewMode();
    const QString elsewhere = QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("elsewhere"))).toString();
    {
        // The scope matters: QSettings writes its file at the latest when it is destroyed, and the
        // bytes are read right after.
        QSettings stale(settingsFile, QSettings::IniFormat);
        stale.beginGroup(QStringLiteral("FileDialog"));
        stale.setValue(QStringLiteral("lastVisited"), elsewhere);
        stale.setValue(QStringLiteral("history"), QStringList{elsewhere});
        // The opposite of the default, whichever that is in this Qt, so that a dialog which took
        // over the stored mode would be noticed.
        stale.setValue(QStringLiteral("viewMode"), usualMode == QFileDialog::List ? "Detail" : "List");
        stale.setValue(QStringLiteral("qtVersion"), QStringLiteral(QT_VERSION_STR));
    }
    const QByteArray staleBytes = readAll(settingsFile);
    // Makes sure the stale settings really reached this file. With an empty one, the comparison at
    // the end would prove nothing.
    QVERIFY(staleBytes.contains("viewMode"));

    QFileDialog::ViewMode shownMode = usualMode;
    QStringList history;
    ModalScript script({[&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        shownMode = dialog->viewMode();
        history = dialog->history();
        // Changes the look just before closing: a dialog that stored its looks would now have
        // something new to store, and the file's bytes would differ.
        dialog->setViewMode(usualMode == QFileDialog::List ? QFileDialog::Detail : QFileDialog::List);
        QTest::keyClick(dialog, Qt::Key_Escape);
    }});
    (series ? m_menu->entries().saveEveryCapture : m_menu->entries().savePictureAs)->trigger();
    QVERIFY(script.done());
    QCOMPARE(shownMode, usualMode);
    QVERIFY2(!history.join(QLatin1Char(' ')).contains(QStringLiteral("elsewhere")), qPrintable(history.join(' ')));
    // The window is taken down before the last comparison, so that anything written while it is
    // destroyed counts too.
    m_menu = nullptr;
    m_window.reset();
    QCOMPARE(readAll(settingsFile), staleBytes);
}

void TestPictureMenu::dragData()
{
    // No folder until a picture is dragged: a window that never drags leaves nothing.
    QCOMPARE(m_window->pictureDrag()->folder(), QString());
    chooseScale(3);
    // Asks for the data directly and starts no drag, which would hold the test until a drop. The
    // same picture is offered in three forms, as an image, as PNG bytes and as a file, and each is
    // checked below.
    const std::unique_ptr<QMimeData> data = m_window->pictureDrag()->dragData();
    QVERIFY(data->hasImage());
    QVERIFY(data->hasFormat(QStringLiteral("image/png")));
    QCOMPARE(ScaledDifference(qvariant_cast<QImage>(data->imageData()), m_window->pictureView()->picture(), 3),
             QString());
    QCOMPARE(ScaledDifference(QImage::fromData(data->data(QStringLiteral("image/png")), "png"),
                              m_window->pictureView()->picture(), 3),
             QString());
    // The same PNG as a file, in a private folder that goes with the window.
    QCOMPARE(data->urls().size(), 1);
    const QString file = data->urls().first().toLocalFile();
    // Compared byte by byte and not by pixels: a target gets the very same PNG whether it takes
    // the bytes or the file.
    QCOMPARE(readAll(file), data->data(QStringLiteral("image/png")));
    const QString folder = QFileInfo(file).absolutePath();
    QCOMPARE(folder, m_window->pictureDrag()->folder());
    QVERIFY(!folder.startsWith(m_dir->path()));
    // A second drag gets a file of its own: a target may still read the first.
    const std::unique_ptr<QMimeData> again = m_window->pictureDrag()->dragData();
    QVERIFY(again->urls().first().toLocalFile() != file);
    QVERIFY(QFile::exists(file));
    // Both sets of drag data are still alive here, so the folder's life is seen to hang on the
    // window and not on the data handed out.
    m_window.reset();
    QVERIFY(!QFileInfo::exists(folder));
}

void TestPictureMenu::dropMenu_data()
{
    QTest::addColumn<QString>("fileKind");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QString>("details");

    QTest::newRow("gray file, Convert gray file") << "gray"
                                                  << "Con&vert gray file" << true << "";
    QTest::newRow("mono file, convert wb file") << "mono"
                                                << "c&onvert wb file" << true << "";
    QTest::newRow("gray file, convert wb file: its plane 0") << "gray"
                                                             << "c&onvert wb file" << true << "";
    QTest::newRow("Escape does nothing") << "gray"
                                         << "" << false << "";
    // The sizes come from the two kinds of file: a two-level one has 1106 bytes, a gray one 2194.
    // The other way round there is no error, as the row reading a gray file with convert wb file
    // shows.
    QTest::newRow("mono file, Convert gray file: the box with a hint")
        << "mono"
        << "Con&vert gray file" << false
        << "File: %1\nCause: the file ends after 1106 bytes, and this command reads 2194\n"
           "Hint: this looks like a two-level screen file: use convert wb file";
}

void TestPictureMenu::dropMenu()
{
    QFETCH(QString, fileKind);
    QFETCH(QString, chosen);
    QFETCH(bool, converted);
    QFETCH(QString, details);

    const sim::Screen screen = sim::Pattern(fileKind == "gray" ? "random" : "random-mono", 5);
    const std::vector<std::uint8_t> bytes = sim::ScreenFile(screen);
    // A name that says nothing of the kind: the command chosen decides.
    const QString source = m_dir->filePath(QStringLiteral("dropped.dat"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
    file.close();
    // Kept for the rows that convert nothing, in which the picture must be found unchanged.
    const ImageBitmap before = m_window->pictureView()->picture();

    QMimeData data;
    // The events below hold only a pointer to the data, so it is a local variable that outlives
    // them both.
    data.setUrls({QUrl::fromLocalFile(source)});
    const QPoint at(120, 90);
    // The source proposes a move (Shift held, as in a file manager): the answer is a copy,
    // so that the source never deletes the screen file.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
    // Checks the test's own setting: if a move weren't proposed, the copy found below would prove
    // nothing.
    QCOMPARE(enter.proposedAction(), Qt::MoveAction);
    QApplication::sendEvent(m_window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    // The drop carries its own proposed action, so answering with a copy on entering isn't enough;
    // the drop has to change the move to a copy once more.
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(drop.proposedAction(), Qt::MoveAction);
    QApplication::sendEvent(m_window.get(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);

    QStringList offered;
    QPoint shownAt;
    // The drop has been answered by now and the menu comes later, from the event loop. The watcher
    // has to be set up before that loop runs in the QTRY_VERIFY below.
    bool menuDone = false;
    When([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; },
         [&] {
             auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
             shownAt = menu->geometry().topLeft();
             for (QAction *entry : menu->actions())
                 offered << entry->text();
             QAction *pick = nullptr;
             // A chosen text that no entry bears leaves pick null, and the menu is then closed
             // with Escape; this is how the row "Escape does nothing" works.
             for (QAction *entry : menu->actions())
                 pick = entry->text() == chosen ? entry : pick;
             if (pick)
                 menu->setActiveAction(pick), QTest::keyClick(menu, Qt::Key_Return);
             else
                 QTest::keyClick(menu, Qt::Key_Escape);
             // Set last, when the menu has taken its key, so that the wait below can't end halfway
             // through.
             menuDone = true;
         });
    QString boxDetails;
    // In place for every row, although only one expects a box: an unexpected one is closed too,
    // and its text then fails the comparison of boxDetails.
    ModalScript box({[&](QWidget *modal) {
        auto *shown = qobject_cast<QMessageBox *>(modal);
        QVERIFY(shown);
        boxDetails = shown->detailedText();
        shown->button(QMessageBox::Ok)->click();
    }});
    QTRY_VERIFY(menuDone);
    if (!details.isEmpty())
        QTRY_VERIFY(box.done());
    // Rows without a box have nothing to wait for after the menu, so the loop gets a moment to
    // finish the conversion, or to show one that should not have happened.
    QTest::qWait(20);

    QCOMPARE(offered, (QStringList{"c&onvert wb file", "Con&vert gray file"}));
    QCOMPARE(shownAt, m_window->mapToGlobal(at));
    QCOMPARE(boxDetails, details.arg(source));
    // The bitmap goes beside the source under the same base name, with its extension in capitals:
    // dropped.dat gives dropped.BMP.
    const QString bitmapName = m_dir->filePath(QStringLiteral("dropped.BMP"));
    QCOMPARE(QFile::exists(bitmapName), converted);
    if (!converted) {
        QCOMPARE(PixelsOf(m_window->pictureView()->picture()), PixelsOf(before));
        return;
    }
    // As drawn from the file by the command chosen: a two-level reading shows plane 0 alone.
    const ImageBitmap rendered = PictureOf(PlanesOf(screen, chosen == "c&onvert wb file"));
    // The file is compared at 1×, one pixel for each of the screen's.
    QCOMPARE(ScaledDifference(QImage(bitmapName, "bmp"), rendered, 1), QString());
    QCOMPARE(PixelsOf(m_window->pictureView()->picture()), PixelsOf(rendered));
}

void TestPictureMenu::dropsRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("two files") << "two files";
    QTest::newRow("a web address") << "url";
    QTest::newRow("text") << "text";
}

void TestPictureMenu::dropsRefused()
{
    QFETCH(QString, what);
    const QString a = m_dir->filePath(QStringLiteral("a.grb"));
    const QString b = m_dir->filePath(QStringLiteral("b.grb"));
    // Both files exist and have the 2194 bytes of a gray screen file, so it is their number that
    // gets them refused and not their content.
    for (const QString &name : {a, b}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2194, '\0'));
    }
    auto data = std::make_unique<QMimeData>();
    // The last case passes the path of an existing file as plain text: only file addresses count,
    // even when the text would lead to a good file.
    if (what == "two files")
        data->setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    else if (what == "url")
        data->setUrls({QUrl(QStringLiteral("https://example.org/a.grb"))});
    else
        data->setText(a);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &enter);
    QVERIFY(!enter.isAccepted());
    // Sent although the drag was refused on entering. A real drag would not come this far, but the
    // drop has its own handler, which must refuse by itself.
    QDropEvent drop(QPoint(50, 50), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &drop);
    // An accepted drop shows its menu only from the event loop, so looking at once would find none
    // in any case.
    QTest::qWait(50);
    // No menu, no box, nothing written.
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(namesIn(m_dir->path()), (QByteArrayList{"a.grb", "b.grb", "config"}));
}

// Provides main() with a QApplication and runs the slots. The include after it is needed because
// the class with Q_OBJECT is declared in a .cpp file, where moc's output isn't compiled on its
// own.
QTEST_MAIN(TestPictureMenu)
#include "tst_picture_menu.moc"
