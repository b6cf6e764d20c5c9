// SPDX-License-Identifier: MIT
// The History on disk as the real window keeps it, in a data folder of its own:
// a new window brings back the screens of the one before, by session; "Clear
// history" asks first and then removes them from the disk too; a folder that
// others may write is not used, said once, and the History stays in memory.
#include "fake_files.h"
#include "helpers/modal_script.h"
#include "helpers/window_fixture.h"
#include "history_keeper.h"
#include "history_list.h"
#include "history_window.h"

#include <QMessageBox>
#include <QPushButton>

#include <sys/stat.h>

namespace {

// Shows numbered screens in a window, then checks both the list it holds and the files left in its
// folder. Before each test, init() opens a window and sets a folder name, but the disk plays no
// part until the test hands that name to keepHistoryIn(). Writing goes on behind the window, so
// files are counted after settle(), and restored rows are read after waitForHistory(). Screens are
// recognised by their bytes, made from a number. The test of the bound leaves the window out and
// joins store, keeper and list itself, over FakeFiles.
ScreenPlanes screenNumbered(int n)
{
    ScreenPlanes planes{};
    // Each byte is cut to 8 bits: for n = 1 and i = 13 the sum is 403 + 7 + 1 = 411, stored as
    // 155. Since 7 is odd, two screens are equal only if their numbers differ by a multiple of
    // 256, so the small numbers compared by their planes are all distinct.
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 31 + static_cast<std::size_t>(n) * 7 + i / 13);
    return planes;
}

// Presses the question's button of that role.
std::function<void(QWidget *)> answer(QMessageBox::StandardButton button)
{
    // The button is captured by value because the lambda runs later, when the question is on
    // screen. A failed check returns from the lambda before the click. The role must be one the
    // box has, as button() gives null for others.
    return [button](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Remove every screen of the History, from the disk too?"));
        box->button(button)->click();
    };
}

} // namespace

class TestWindowHistoryDisk : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { keepDialogSettingsApart(); }
    void init()
    {
        openWindow();
        // Only a name so far, so a test can prepare the folder before the window sees it, as
        // untrustedFolderKeptInMemory() does with its mode.
        m_data = bytesOf(m_dir->path()) + "/data";
    }
    void cleanup() { closeWindow(); }

    void screensComeBackBySession();
    void clearHistoryAsksFirst_data();
    void clearHistoryAsksFirst();
    void twoWindowsAtOnce();
    void boundTakesTheOldestSessionsFiles();
    void fullDiskToldOnceThenWritten();
    void untrustedFolderKeptInMemory();

private:
    // The window closed, and a new one on the same folders, as at the next start.
    void restart()
    {
        // The old window goes first: assigning alone would build the new one while the old still
        // lives, and two windows would share the folder.
        m_window.reset();
        m_window = std::make_unique<MainWindow>(m_real->backends(), QStringLiteral("Corvane"));
        // The pointer taken from the destroyed window must not be used again.
        m_menu = m_window->pictureMenu();
        m_window->keepHistoryIn(m_data);
        // Callers count rows right after restart(), so the screens on disk must be in the list by
        // then.
        m_window->waitForHistory();
    }
    // Read from the folder itself, so the count doesn't depend on what the list believes.
    QByteArrayList screenFiles() const { return namesIn(QFile::decodeName((m_data + "/corvane/history").c_str())); }

    std::string m_data;
};

void TestWindowHistoryDisk::screensComeBackBySession()
{
    m_window->keepHistoryIn(m_data);
    m_window->waitForHistory();
    QVERIFY(m_window->historyKeeper());
    m_window->showScreen(screenNumbered(1), QStringLiteral("Com2"));
    // A name outside ASCII, to show that the source survives the way to the file and back.
    m_window->showScreen(screenNumbered(2), QStringLiteral("SCRÈNE.GRB"));
    restart();
    m_window->showScreen(screenNumbered(3), QStringLiteral("Com3"));
    restart();

    const HistoryList &list = m_window->historyList();
    QCOMPARE(list.rowCount(), 3);
    const QStringList sources{"Com2", "SCRÈNE.GRB", "Com3"};
    for (int row = 0; row < 3; ++row) {
        // Rows run from oldest to newest, so row 0 holds screen 1 and row 2 holds screen 3.
        QVERIFY(list.planes(row) == screenNumbered(row + 1));
        const QString tip = list.index(row).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.startsWith("Session of ") && tip.endsWith("\n" + sources[row]), qPrintable(tip));
    }
    const auto &history = list.history();
    // The first two screens were shown by one window and share its session; the third came after a
    // restart and belongs to a later one.
    QVERIFY(history.at(0).session == history.at(1).session);
    QVERIFY(history.at(1).session < history.at(2).session);
    // Still three after two restarts: bringing screens back doesn't write them a second time.
    QCOMPARE(screenFiles().size(), 3);
}

void TestWindowHistoryDisk::clearHistoryAsksFirst_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("button");
    // Counts both the rows and the files expected after the answer, out of the two screens shown.
    QTest::addColumn<int>("left");

    QTest::newRow("Cancel: nothing goes") << QMessageBox::Cancel << 2;
    QTest::newRow("Clear history: every screen goes, from the disk too") << QMessageBox::Yes << 0;
}

void TestWindowHistoryDisk::clearHistoryAsksFirst()
{
    QFETCH(QMessageBox::StandardButton, button);
    QFETCH(int, left);
    m_window->keepHistoryIn(m_data);
    m_window->showScreen(screenNumbered(1), QStringLiteral("Com2"));
    m_window->showScreen(screenNumbered(2), QStringLiteral("Com2"));
    m_menu->showHistory();
    HistoryWindow *history = m_menu->historyWindow();
    QVERIFY(history->clearButton()->isEnabled());
    // Set up before the click, since click() runs the question and returns only once it is
    // answered.
    ModalScript script({answer(button)});
    history->clearButton()->click();
    QVERIFY(script.done());
    QCOMPARE(m_window->historyList().rowCount(), left);
    QCOMPARE(history->clearButton()->isEnabled(), left > 0);
    // The list changes at once, but the files may still be waiting for the keeper.
    m_window->historyKeeper()->settle();
    QCOMPARE(screenFiles().size(), left);
}

void TestWindowHistoryDisk::twoWindowsAtOnce()
{
    m_window->keepHistoryIn(m_data);
    m_window->waitForHistory();
    MainWindow other(m_real->backends(), QStringLiteral("Corvane"));
    other.keepHistoryIn(m_data);
    other.waitForHistory();
    // Odd numbers go to the fixture's window as "w1", even ones to the other as "w0", so the two
    // write in turn.
    for (int n = 1; n <= 6; ++n)
        (n % 2 == 0 ? static_cast<MainWindow &>(other) : *m_window)
            .showScreen(screenNumbered(n), "w" + QString::number(n % 2));
    // Both keepers finish before the restart, so the new window finds all six files.
    other.historyKeeper()->settle();
    m_window->historyKeeper()->settle();
    restart();
    m_window->waitForHistory();

    // Each window's screens whole and in their order, as a session of their own.
    const HistoryList &list = m_window->historyList();
    QCOMPARE(list.rowCount(), 6);
    QList<int> order;
    for (int row = 0; row < 6; ++row) {
        // The number is recovered from the bytes. A damaged screen matches none and leaves the
        // order short, which the comparison below catches.
        for (int n = 1; n <= 6; ++n) {
            if (list.planes(row) == screenNumbered(n))
                order << n;
        }
    }
    QCOMPARE(order, (QList<int>{1, 3, 5, 2, 4, 6}));
    QVERIFY(list.history().at(0).session != list.history().at(3).session);
}

void TestWindowHistoryDisk::boundTakesTheOldestSessionsFiles()
{
    FakeFiles files;
    HistoryOpening opening = HistoryStore::Open(files, "/data");
    // Shared, so the folder's log and entries can be read here while the store works on them.
    const std::shared_ptr<FakeFolderState> folder = files.folders.at("/data/corvane/history");
    HistoryKeeper keeper(std::move(opening.store), [](const HistoryTrouble &) {});
    const HistorySession thisRun{std::chrono::system_clock::time_point(std::chrono::hours(30)), 3};
    HistoryList list(thisRun);
    list.setKeeper(&keeper);
    // Two earlier sessions of 2 and 3 screens, then 995 of this run: full.
    std::vector<HistoryEntry> earlier;
    // Places 0 and 1 become the session of hour 10, places 2 to 4 that of hour 20, counted again
    // from 0. Both are earlier than thisRun at hour 30.
    for (std::uint32_t place = 0; place < 5; ++place)
        earlier.push_back({screenNumbered(static_cast<int>(place)),
                           "Com2",
                           std::chrono::system_clock::time_point(std::chrono::hours(place < 2 ? 10 : 20)),
                           {std::chrono::system_clock::time_point(std::chrono::hours(place < 2 ? 10 : 20)), 1},
                           place < 2 ? place : place - 2,
                           0});
    // Written straight through the store, so that the files of the earlier sessions exist before
    // the list is given their entries.
    for (const HistoryEntry &entry : earlier)
        QVERIFY(keeper.store().write(entry).written());
    list.restore(earlier);
    for (int n = 0; n < 995; ++n)
        list.add(screenNumbered(100 + n), QStringLiteral("Com2"), std::chrono::system_clock::now());
    keeper.settle();
    QCOMPARE(list.rowCount(), 1000);
    // One screen over the bound takes out the whole oldest session, not a single screen: 1000 + 1
    // - 2 = 999.
    list.add(screenNumbered(7), QStringLiteral("Com2"), std::chrono::system_clock::now());
    keeper.settle();
    QCOMPARE(list.rowCount(), 999);
    QVERIFY(list.history().at(0).session == earlier[2].session);
    // The oldest session's files went, and only they.
    std::vector<std::string> removed;
    // "remove " is 7 characters long, so substr(7) leaves the file's name.
    for (const std::string &line : folder->log) {
        if (line.starts_with("remove "))
            removed.push_back(line.substr(7));
    }
    QCOMPARE(removed, (std::vector<std::string>{HistoryFileNameOf(earlier[0]), HistoryFileNameOf(earlier[1])}));
    QCOMPARE(folder->entries.size(), std::size_t{999});
    list.setKeeper(nullptr);
}

void TestWindowHistoryDisk::fullDiskToldOnceThenWritten()
{
    QVERIFY(QDir().mkpath(QFile::decodeName(m_data.c_str())));
    // A small file system of its own, so that writes fail for a real lack of room without filling
    // the machine's disk.
    TmpfsMount mount(QFile::decodeName(m_data.c_str()), QStringLiteral("size=32k"));
    if (!mount.mounted())
        QSKIP(qPrintable(mount.reason()));
    // Done before the filling, while there is still room to make the History's folder.
    m_window->keepHistoryIn(m_data);
    m_window->waitForHistory();
    // The disk filled by another file, to the last byte.
    const std::string filler = m_data + "/filler";
    {
        QFile file(QFile::decodeName(filler.c_str()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // flush() is part of the condition because QFile buffers: write() alone could succeed with
        // nothing on the disk yet.
        while (file.write(block) == block.size() && file.flush()) {
        }
    }
    for (int n = 1; n <= 3; ++n)
        m_window->showScreen(screenNumbered(n), QStringLiteral("Com2"));
    m_window->historyKeeper()->settle();
    // Screens that couldn't be written stay with the keeper, to be tried again.
    QCOMPARE(m_window->historyKeeper()->waiting(), std::size_t{3});
    // Waits because the box comes through the event loop. Three failed screens must still give one
    // box.
    QTRY_COMPARE(m_window->findChildren<QMessageBox *>().size(), qsizetype{1});
    auto *note = m_window->findChild<QMessageBox *>();
    QCOMPARE(note->text(),
             "Ne peut écrire l'historique dans " + QFile::decodeName(m_data.c_str()) + "/corvane/history.");
    QVERIFY(!note->isModal());
    QCOMPARE(m_window->historyList().rowCount(), 3);

    // Room again: the screens that waited are written at the next one, oldest first.
    QCOMPARE(::unlink(filler.c_str()), 0);
    // The new screen sets off the writing of the three that waited, hence 4 files and nothing
    // waiting.
    m_window->showScreen(screenNumbered(4), QStringLiteral("Com2"));
    m_window->historyKeeper()->settle();
    QCOMPARE(m_window->historyKeeper()->waiting(), std::size_t{0});
    QCOMPARE(screenFiles().size(), 4);
    QTest::qWait(50); // the moment in which a second box would show
    QCOMPARE(m_window->findChildren<QMessageBox *>().size(), qsizetype{1});
    note->close();
    restart();
    m_window->waitForHistory();
    QCOMPARE(m_window->historyList().rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        QVERIFY(m_window->historyList().planes(row) == screenNumbered(row + 1));
    // The mount is a local and ends with this function, before cleanup() runs, so the window using
    // its folder has to go first.
    m_window.reset();
}

void TestWindowHistoryDisk::untrustedFolderKeptInMemory()
{
    const std::string folder = m_data + "/corvane/history";
    QVERIFY(QDir().mkpath(QFile::decodeName(folder.c_str())));
    // Set apart from mkpath(), whose mode the umask would narrow.
    QCOMPARE(::chmod(folder.c_str(), 0777), 0);
    m_window->keepHistoryIn(m_data);
    QVERIFY(!m_window->historyKeeper());
    // Told once, in a box that leaves the window going on.
    QMessageBox *note = nullptr;
    // The search is inside the condition so that it is repeated until the box has appeared.
    QTRY_VERIFY((note = m_window->findChild<QMessageBox *>()) != nullptr && note->isVisible());
    QCOMPARE(note->text(), "Dossier de l'historique non sûr : " + QFile::decodeName(folder.c_str()) + ".");
    QVERIFY(!note->isModal());
    m_window->showScreen(screenNumbered(1), QStringLiteral("Com2"));
    QCOMPARE(m_window->historyList().rowCount(), 1);
    // The screen is in the list, yet the refused folder stays empty.
    QCOMPARE(screenFiles(), QByteArrayList{});
    QCOMPARE(m_window->findChildren<QMessageBox *>().size(), 1);
    note->close();
}

QTEST_MAIN(TestWindowHistoryDisk)
#include "tst_window_history_disk.moc"
