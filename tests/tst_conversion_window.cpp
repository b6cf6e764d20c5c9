// SPDX-License-Identifier: MIT
#include "helpers/file_fixtures.h"
#include "helpers/modal_script.h"
#include "main_window.h"
#include "picture_view.h"
#include "qt_event_loop.h"
#include "real_backends.h"
#include "screen_planes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <sys/stat.h>

#include <deque>
#include <functional>
#include <memory>

namespace {

// Drives the real main window and Qt's file dialog the way a user would, then compares the files
// on disk, the pixels shown and the texts of the boxes with what is expected. Before each test
// init makes a new folder the current one and builds the backends and the window; cleanup takes
// them down in reverse. Opening the dialog from the menu doesn't return until it is closed, so a
// test first sets up a ModalScript, whose steps act on the modal windows one after the other. The
// steps leave what they saw in local variables, which are mostly checked after the dialog has
// gone.
QStringList listed(QFileDialog *dialog)
{
    // Found by the object name that Qt gives the list in its own widget dialog, so this works only
    // while the dialog is not a native one.
    auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    QStringList names;
    // The model is a tree of folders; the rows wanted are those under the root index, the folder
    // on show.
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    // Sorting makes the result independent of the view's order. It goes by character code, so
    // capitals come first: "A.GRB" before "b.grb".
    names.sort();
    return names;
}

// A file that can't be opened gives an empty array, the same as an empty file, so a missing source
// can be compared before and after a failure like the others.
QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes are copied, so pixels taken before a conversion can still be compared after the
// picture has been redrawn.
QByteArray shownPixels(MainWindow &window)
{
    const ImageBitmap &picture = window.pictureView()->picture();
    return QByteArray(reinterpret_cast<const char *>(picture.rgbData()),
                      static_cast<qsizetype>(ImageBitmap::ByteCount));
}

} // namespace

// init and cleanup run around each test and each row of its data, so no row meets files or dialogs
// of the one before. Qt Test runs the private slots as tests; makeScreen is a plain private method
// so that it isn't taken for one.
class TestConversionWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogAsOpened();
    void typedPathConverts_data();
    void typedPathConverts();
    void typedPatternLists();
    void failureShowsErrorBox_data();
    void failureShowsErrorBox();
    void startsInFolderLastVisited();
    void startIgnoresEarlierRuns();
    void quitWhileDialogOpen();
    void copyToClipboard();

private:
    // Writes a screen file with the fixture tool; the expected BMP and RGB beside it.
    void makeScreen(const QString &kind, const QString &name);

    std::unique_ptr<QTemporaryDir> m_dir;
    // The folder the process was in before init, to which cleanup returns.
    QString m_previousFolder;
    // Must outlive m_window, which is built on these backends. It is declared first, so it is also
    // destroyed last if cleanup never ran.
    std::unique_ptr<RealBackends> m_real;
    // Borrowed from m_real and valid only as long as that lives; cleanup clears it before the
    // owner goes.
    QtEventLoop *m_events = nullptr;
    std::unique_ptr<MainWindow> m_window;
};

// Runs once, before the first init, so the test location is in force before a window or dialog
// exists.
void TestConversionWindow::initTestCase()
{
    // Qt's file dialog keeps its own settings; here they go to a test location, not the user's.
    QStandardPaths::setTestModeEnabled(true);
}

// A check that fails in here makes Qt Test skip the test itself, so the tests can count on a valid
// folder and a visible window.
void TestConversionWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The dialog starts in the current folder.
    m_previousFolder = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    m_real = std::make_unique<RealBackends>();
    m_events = &m_real->events();
    m_window = std::make_unique<MainWindow>(m_real->backends(), QStringLiteral("Corvane"));
    m_window->show();
    // Runs the event loop until the window system really shows the window; the dialogs then open
    // over a window that is on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Takes things down in the opposite order to init: the window before the backends it uses, and the
// process out of the folder before that folder is removed.
void TestConversionWindow::cleanup()
{
    m_window.reset();
    m_events = nullptr;
    m_real.reset();
    QDir::setCurrent(m_previousFolder);
    removeTree(m_dir->path());
}

// Runs the fixture program and waits for it to end. If the check fails, QCOMPARE marks the test as
// failed but returns only from this method, and the caller goes on.
void TestConversionWindow::makeScreen(const QString &kind, const QString &name)
{
    // execute() returns a negative number when the program can't be started or crashes, so 0 means
    // that it ran and reported success.
    const int status =
        QProcess::execute(QStringLiteral(SCREEN_FIXTURE),
                          {kind, name, name + QStringLiteral(".expected.bmp"), name + QStringLiteral(".expected.rgb")});
    QCOMPARE(status, 0);
}

void TestConversionWindow::dialogAsOpened()
{
    const QString folder = m_dir->path();
    // Empty files will do, since nothing is converted. They mix letter cases and types to show
    // which ones the dialog lists: two of these four, and the folder made next.
    for (const char *name : {"A.GRB", "b.grb", "c.txt", "D.BMP"})
        QVERIFY(QFile(folder + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly));
    QVERIFY(QDir(folder).mkdir(QStringLiteral("sub")));

    QString field, title;
    QStringList names;
    bool nonNative = false, anyFile = false, formBlocked = false, fileTypesShown = false;
    QDir shownFolder;
    // This step runs inside trigger() below, while the dialog is open. A check that fails in it
    // returns from the step alone, which is why the findings are kept in variables and judged
    // afterwards.
    ModalScript script({[&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog) && fileNameField(dialog);
        anyFile = dialog->fileMode() == QFileDialog::AnyFile;
        formBlocked = QApplication::activeModalWidget() == dialog && dialog->isModal();
        field = fileNameField(dialog)->text();
        title = dialog->windowTitle();
        // One visible widget of the two is enough to set the flag; a widget that doesn't exist
        // counts as not shown.
        for (const char *name : {"fileTypeCombo", "fileTypeLabel"}) {
            auto *widget = dialog->findChild<QWidget *>(QLatin1String(name));
            fileTypesShown = fileTypesShown || (widget && widget->isVisible());
        }
        shownFolder = dialog->directory();
        // Qt reads the folder in the background, so the list may still be empty when the dialog
        // appears. This waits until the three entries are there before they are copied.
        QTRY_COMPARE(listed(dialog).size(), 3);
        names = listed(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    }});
    m_window->mainMenu().convertGrayFile->trigger();

    QVERIFY(script.done());
    QVERIFY(nonNative);
    QVERIFY(anyFile);
    QVERIFY(formBlocked);
    QCOMPARE(field, QStringLiteral("*.GRB"));
    QCOMPARE(title, QStringLiteral("Open"));
    QVERIFY2(!fileTypesShown, "a list of file types is shown");
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which would make equal folders differ as text.
    QCOMPARE(shownFolder.canonicalPath(), QDir(folder).canonicalPath());
    // Folders, and the screen files in any letter case.
    QCOMPARE(names, (QStringList{QStringLiteral("A.GRB"), QStringLiteral("b.grb"), QStringLiteral("sub")}));
    // Cancel: nothing written, no box.
    QCOMPARE(namesIn(folder), (QByteArrayList{"A.GRB", "D.BMP", "b.grb", "c.txt", "sub"}));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestConversionWindow::typedPathConverts_data()
{
    QTest::addColumn<bool>("gray");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("picture");

    QTest::newRow("gray, Con&vert gray file") << true << ""
                                              << "SCREEN.GRB"
                                              << "SCREEN.BMP";
    QTest::newRow("mono, c&onvert wb file") << false << ""
                                            << "SCREEN.GRB"
                                            << "SCREEN.BMP";
    // The name has to keep its spaces and accents all the way to the disk, and only the extension
    // changes: .grb becomes .BMP.
    QTest::newRow("spaces and accents") << true << "mes écrans"
                                        << "écran 1.grb"
                                        << "écran 1.BMP";
    // The only point is in the folder's name. Cutting the path there would give v1.BMP beside the
    // folder instead of SCREEN.BMP inside it.
    QTest::newRow("no extension, dot in the folder") << false << "v1.2"
                                                     << "SCREEN"
                                                     << "SCREEN.BMP";
}

// Converts a file by typing its path, then opens the dialog again to see where it starts. The
// second dialog is cancelled, so the picture on disk and on the screen must still be that of the
// first.
void TestConversionWindow::typedPathConverts()
{
    QFETCH(bool, gray);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, picture);
    const QString where = m_dir->path() + (folder.isEmpty() ? QString() : QLatin1Char('/') + folder);
    QVERIFY(QDir().mkpath(where));
    const QString source = where + QLatin1Char('/') + file;
    makeScreen(gray ? QStringLiteral("gray") : QStringLiteral("mono"), source);
    // An older picture of that name is replaced.
    QFile old(where + QLatin1Char('/') + picture);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The filler would betray a file that was only partly replaced: the whole content is compared
    // below, so bytes left over past the end of the new picture would show.
    old.write(QByteArray(50000, 'x'));
    old.close();

    QDir next;
    // One step for each trigger() below: the first dialog gets the path, the second is only asked
    // for its folder and then cancelled.
    ModalScript script({[&](QWidget *dialog) { typeAndEnter(dialog, source); },
                        [&](QWidget *dialog) {
                            next = qobject_cast<QFileDialog *>(dialog)->directory();
                            QTest::keyClick(dialog, Qt::Key_Escape);
                        }});
    (gray ? m_window->mainMenu().convertGrayFile : m_window->mainMenu().convertTwoLevelFile)->trigger();
    // The next dialog starts in the chosen file's folder, reached by the typed path.
    (gray ? m_window->mainMenu().convertGrayFile : m_window->mainMenu().convertTwoLevelFile)->trigger();

    QVERIFY(script.done());
    QCOMPARE(next.canonicalPath(), QDir(where).canonicalPath());
    QVERIFY(!QApplication::activeModalWidget());
    // Nothing of the dialog stays on the screen: no popup keeps the keyboard from the window.
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY2(!window->isVisible() || window == m_window.get(), qPrintable(window->metaObject()->className()));
    QCOMPARE(readAll(where + QLatin1Char('/') + picture), readAll(source + QStringLiteral(".expected.bmp")));
    QCOMPARE(shownPixels(*m_window), readAll(source + QStringLiteral(".expected.rgb")));
    // The name handed to the window's constructor doesn't appear in its title, and a conversion
    // doesn't change the title either.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Form1"));
}

// A pattern typed into the name field changes what is listed instead of being taken as a file to
// convert.
void TestConversionWindow::typedPatternLists()
{
    const QString folder = m_dir->path();
    for (const char *name : {"A.GRB", "c.txt", "d.TXT"})
        QVERIFY(QFile(folder + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly));

    QStringList names;
    bool stillOpen = false;
    ModalScript script({[&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        typeAndEnter(dialog, QStringLiteral("*.txt"));
        // Read at once after Enter: a dialog that had accepted the pattern as a name would be
        // hidden by now.
        stillOpen = dialog->isVisible();
        // *.txt has to match in any letter case, so c.txt and d.TXT are listed and A.GRB has gone.
        // The wait is for the list to be filtered anew.
        QTRY_COMPARE(listed(dialog).size(), 2);
        names = listed(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    }});
    m_window->mainMenu().convertGrayFile->trigger();
    QVERIFY(script.done());
    QVERIFY(stillOpen);
    QCOMPARE(names, (QStringList{QStringLiteral("c.txt"), QStringLiteral("d.TXT")}));
}

void TestConversionWindow::failureShowsErrorBox_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details");
    // Whether the window shows the new picture in spite of the error. It does when the screen was
    // read and only writing the BMP failed; when the source is refused, the window stays as it
    // was.
    QTest::addColumn<bool>("drawn");

    // %1 is the test's folder.
    QTest::newRow("missing file") << "missing file"
                                  << "Fichier non trouvé."
                                  << "File: %1/SCREEN.GRB\nCause: No such file or directory" << false;
    QTest::newRow("missing folder") << "missing folder"
                                    << "Nom de fichier incorrect."
                                    << "File: %1/none/SCREEN.GRB\nCause: No such file or directory" << false;
    // The file ends after 1106 bytes, the size of a two-level screen, and that is what brings the
    // hint; one byte less, in the next row, and the hint is gone.
    QTest::newRow("two-level file to the gray command: a hint")
        << "mono file"
        << "Lecture au delà de la fin de fichier."
        << "File: %1/SCREEN.GRB\nCause: the file ends after 1106 bytes, and this command reads 2194\n"
           "Hint: this looks like a two-level screen file: use convert wb file"
        << false;
    QTest::newRow("short file of another size: no hint")
        << "short file"
        << "Lecture au delà de la fin de fichier."
        << "File: %1/SCREEN.GRB\nCause: the file ends after 1105 bytes, and this command reads 2194" << false;
    QTest::newRow("BMP name taken by a folder: picture shown") << "bmp folder"
                                                               << "Ne peut créer le fichier %1/SCREEN.BMP."
                                                               << "File: %1/SCREEN.BMP\nCause: Is a directory" << true;
    QTest::newRow("full disk: the system's words")
        << "full disk"
        << "Erreur d'écriture dans le flux."
        << "File: %1/small/SCREEN.BMP\nCause: No space left on device\nHint: any file of that name keeps what it held "
           "before"
        << true;
    // The picture takes the source's name with the extension .BMP, which here is the source
    // itself. The command has to stop before it draws or writes anything.
    QTest::newRow("source named .BMP")
        << "bmp source"
        << "Le fichier BMP %1/SCREEN.BMP remplacerait le fichier source."
        << "File: %1/SCREEN.BMP\nCause: the picture would be written over the screen file it comes from" << false;
    // Opening a pipe for reading waits until someone writes to it, so a pipe has to be recognized
    // and refused or the window would hang.
    QTest::newRow("a named pipe")
        << "named pipe"
        << "Ce n'est pas un fichier ordinaire."
        << "File: %1/SCREEN.GRB\nCause: it is a device, a pipe or a socket, not a file of its own" << false;
}

// Prepares one kind of trouble, converts with the gray command and checks the box. Whatever the
// kind, the folder must list the same names afterwards, so no half-written picture may stay
// behind.
void TestConversionWindow::failureShowsErrorBox()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, details);
    QFETCH(bool, drawn);
    const QString folder = m_dir->path();
    QString source = folder + QStringLiteral("/SCREEN.GRB");
    // Declared out here so that the mount lasts until the test ends; it is destroyed before
    // cleanup removes the folder it lies in.
    std::unique_ptr<TmpfsMount> mount;
    if (kind == "full disk") {
        // Room for the screen file and the test's expected pictures, not for one more picture.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("small")));
        mount = std::make_unique<TmpfsMount>(folder + QStringLiteral("/small"), QStringLiteral("size=64k"));
        // Mounting needs rights that not every machine grants, so the row is skipped with the
        // reason instead of failing.
        if (!mount->mounted())
            QSKIP(qPrintable(mount->reason()));
        source = folder + QStringLiteral("/small/SCREEN.GRB");
        makeScreen(QStringLiteral("gray"), source);
    }
    // "missing file" has no branch: the source's name is set and nothing is created under it.
    if (kind == "missing folder")
        source = folder + QStringLiteral("/none/SCREEN.GRB");
    else if (kind == "mono file")
        makeScreen(QStringLiteral("mono"), source);
    else if (kind == "short file") {
        // The file is closed when this branch ends, which brings its bytes to disk before the
        // conversion reads it.
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1105, '\x5a'));
    } else if (kind == "bmp folder") {
        makeScreen(QStringLiteral("gray"), source);
        QVERIFY(QDir(folder).mkdir(QStringLiteral("SCREEN.BMP")));
    } else if (kind == "bmp source") {
        source = folder + QStringLiteral("/SCREEN.BMP");
        makeScreen(QStringLiteral("gray"), source);
    } else if (kind == "named pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0644), 0);
    }
    const QByteArrayList before = namesIn(QFileInfo(source).path());
    // A pipe can't be read here: opening it would wait for a writer that never comes.
    const QByteArray sourceBytes = kind == "named pipe" ? QByteArray() : readAll(source);
    // The window's picture before the conversion, which has to be unchanged in the rows that
    // aren't drawn.
    const QByteArray blank = shownPixels(*m_window);

    QString text, caption, shownDetails;
    // The second modal window has to be the error box. The click on OK closes it and lets
    // trigger() return.
    ModalScript script({[&](QWidget *dialog) { typeAndEnter(dialog, source); },
                        [&](QWidget *modal) {
                            auto *box = qobject_cast<QMessageBox *>(modal);
                            QVERIFY(box);
                            text = box->text();
                            shownDetails = box->detailedText();
                            caption = box->windowTitle();
                            box->button(QMessageBox::Ok)->click();
                        }});
    m_window->mainMenu().convertGrayFile->trigger();

    QVERIFY(script.done());
    // Most messages have no %1, and arg() on a text without a place for its value makes Qt print a
    // warning, so it is called only where one is found.
    QCOMPARE(text, message.contains(QLatin1String("%1")) ? message.arg(folder) : message);
    QCOMPARE(shownDetails, details.arg(folder));
    QCOMPARE(caption, QStringLiteral("Corvane"));
    QCOMPARE(namesIn(QFileInfo(source).path()), before);
    if (kind != "named pipe")
        QCOMPARE(readAll(source), sourceBytes);
    if (drawn)
        QCOMPARE(shownPixels(*m_window), readAll(source + QStringLiteral(".expected.rgb")));
    else
        QCOMPARE(shownPixels(*m_window), blank);
}

// The two menu commands share the folder last visited, even when the dialog was cancelled there:
// the gray command goes to "sub" and the two-level one starts in it.
void TestConversionWindow::startsInFolderLastVisited()
{
    const QString sub = m_dir->path() + QStringLiteral("/sub");
    QVERIFY(QDir().mkpath(sub));
    QDir first, second;
    QString secondField;
    ModalScript script({[&](QWidget *modal) {
                            auto *dialog = qobject_cast<QFileDialog *>(modal);
                            first = dialog->directory();
                            // A folder's name and Enter goes there; then Cancel.
                            typeAndEnter(dialog, sub);
                            // Entering a folder keeps the dialog open. The wait makes sure that it
                            // has arrived before Escape closes it, since that is the folder to be
                            // remembered.
                            QTRY_COMPARE(dialog->directory().canonicalPath(), QDir(sub).canonicalPath());
                            QTest::keyClick(dialog, Qt::Key_Escape);
                        },
                        [&](QWidget *modal) {
                            auto *dialog = qobject_cast<QFileDialog *>(modal);
                            second = dialog->directory();
                            secondField = fileNameField(dialog)->text();
                            QTest::keyClick(dialog, Qt::Key_Escape);
                        }});
    m_window->mainMenu().convertGrayFile->trigger();
    m_window->mainMenu().convertTwoLevelFile->trigger();
    QVERIFY(script.done());
    QCOMPARE(first.canonicalPath(), QDir(m_dir->path()).canonicalPath());
    QCOMPARE(second.canonicalPath(), QDir(sub).canonicalPath());
    // The folder is carried over but the text typed there isn't: the field is back to the pattern.
    QCOMPARE(secondField, QStringLiteral("*.GRB"));
}

namespace {

// What Qt's file dialog shows that it could have restored from an earlier run.
struct DialogLook
{
    QFileDialog::ViewMode viewMode = QFileDialog::Detail;
    QList<QUrl> sidebar;
    QByteArray header;
    QStringList history;

    // Takes copies of the values, so a look can still be compared when its dialog no longer
    // exists.
    explicit DialogLook(QFileDialog &dialog)
        : viewMode(dialog.viewMode())
        , sidebar(dialog.sidebarUrls())
        , history(dialog.history())
    {
        // The header's state is a block of bytes that covers column widths and hidden columns, so
        // one comparison takes in all of that. It stays empty if the dialog has no such view.
        if (auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView")))
            header = tree->header()->saveState();
    }
};

} // namespace

void TestConversionWindow::startIgnoresEarlierRuns()
{
    // Qt keeps the dialog's looks in QtProject.conf and restores them in every
    // program; each start of Corvane's dialog looks the same whatever it holds.
    const QString settingsFile =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/QtProject.conf");
    // With the file gone, the dialog made next shows Qt's own defaults, which are the look to
    // expect.
    QFile::remove(settingsFile);
    QFileDialog fresh;
    // Asks for Qt's widget dialog, as a native one has no tree view to take the header from.
    fresh.setOption(QFileDialog::DontUseNativeDialog);
    fresh.setDirectory(m_dir->path());
    // Taken before the header is changed further down, so it holds the untouched look.
    const DialogLook expected(fresh);

    const QString elsewhere = m_dir->path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    const QString elsewhereUrl = QUrl::fromLocalFile(elsewhere).toString();
    // The old window is dropped first and a new one is made once the file is written, as in a
    // fresh start of the program with settings left by another.
    m_window.reset();
    {
        auto *tree = fresh.findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(tree);
        // A hidden column and an unusual width make a saved state that is sure to differ from the
        // expected one.
        tree->header()->hideSection(1);
        tree->header()->resizeSection(0, 400);
        // QSettings writes its file at the latest when it is destroyed, so the surrounding block
        // has to end before the file is read back.
        QSettings stale(settingsFile, QSettings::IniFormat);
        stale.beginGroup(QStringLiteral("FileDialog"));
        stale.setValue(QStringLiteral("lastVisited"), elsewhereUrl);
        stale.setValue(QStringLiteral("history"), QStringList{elsewhereUrl});
        stale.setValue(QStringLiteral("shortcuts"), QStringList{elsewhereUrl});
        // The opposite of the fresh dialog's mode, whichever that is; the same mode would prove
        // nothing.
        stale.setValue(QStringLiteral("viewMode"), expected.viewMode == QFileDialog::List ? "Detail" : "List");
        stale.setValue(QStringLiteral("treeViewHeader"), tree->header()->saveState());
        stale.setValue(QStringLiteral("sidebarWidth"), 300);
        stale.setValue(QStringLiteral("qtVersion"), QStringLiteral(QT_VERSION_STR));
    }
    const QByteArray staleBytes = readAll(settingsFile);
    // Makes sure that the settings really reached this file. Otherwise the checks below would pass
    // without the dialog having had anything to ignore.
    QVERIFY(staleBytes.contains("viewMode"));

    m_window = std::make_unique<MainWindow>(m_real->backends(), QStringLiteral("Corvane"));
    m_window->show();

    QDir shown;
    std::unique_ptr<DialogLook> look;
    ModalScript script({[&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        shown = dialog->directory();
        look = std::make_unique<DialogLook>(*dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    }});
    m_window->mainMenu().convertGrayFile->trigger();
    QVERIFY(script.done());
    QCOMPARE(shown.canonicalPath(), QDir(m_dir->path()).canonicalPath());
    QCOMPARE(look->viewMode, expected.viewMode);
    QCOMPARE(look->sidebar, expected.sidebar);
    QCOMPARE(look->header, expected.header);
    QVERIFY(!look->history.contains(elsewhere));
    // Nor does Corvane's dialog write what it did there for the next program.
    m_window.reset();
    // Read after the window is destroyed, as settings may be saved only then, and while "fresh"
    // still lives, since a plain Qt dialog saves its looks when it goes.
    QCOMPARE(readAll(settingsFile), staleBytes);
}

// A request to quit has to close the open dialog and end the program without converting the file
// named in it and without showing a box.
void TestConversionWindow::quitWhileDialogOpen()
{
    const QString source = m_dir->path() + QStringLiteral("/SCREEN.GRB");
    makeScreen(QStringLiteral("gray"), source);
    // -1 is no result that a dialog gives, so it would show that the dialog never finished.
    int result = -1;
    bool boxShown = false;
    // Turns null by itself if the dialog is deleted, so it can't be left dangling.
    QPointer<QFileDialog> shown;
    ModalScript script({[&](QWidget *modal) {
                            shown = qobject_cast<QFileDialog *>(modal);
                            QVERIFY(shown);
                            QObject::connect(shown, &QDialog::finished, shown, [&](int code) { result = code; });
                            // As the window manager's close or the session's end would do.
                            fileNameField(shown)->setText(source);
                            m_events->postQuitRequest();
                        },
                        [&](QWidget *) { boxShown = true; }});
    // The zero timer fires once exec() below is running, so the dialog's own event loop is nested
    // in the main one, as it is in the program. A direct call would open the dialog before the
    // main loop exists.
    QTimer::singleShot(0, m_window.get(), [&] { m_window->mainMenu().convertGrayFile->trigger(); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(m_events->quitRequested());
    // Neither QDialog::Rejected, which is 0, nor Accepted, which is 1: the end by a quit request
    // can be told from Cancel, and the path in the field isn't taken as chosen.
    QCOMPARE(result, 2);
    QVERIFY(!boxShown);
    QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/SCREEN.BMP")));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestConversionWindow::copyToClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Something else has to be on the clipboard first, so that the copy is seen to replace it.
    clipboard->setText(QStringLiteral("some text from another program"));

    m_window->mainMenu().copyToClipboard->trigger();
    const QImage blank = clipboard->image();
    // The picture is copied at its own size of 131 by 64 pixels, not at the size it has in the
    // window. Before a conversion its pixels are all of one colour.
    QCOMPARE(blank.size(), QSize(131, 64));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 131; ++x)
            QCOMPARE(blank.pixel(x, y), qRgb(248, 252, 248));

    ScreenPlanes planes{};
    // Fills the planes with bytes that vary, so that shifted or swapped parts would show. i * 29
    // alone repeats every 256 bytes once cut to 8 bits; i / 7 breaks that. For i = 10 it is 290 +
    // 1 = 291, stored as 35.
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 29 + i / 7);
    // Draws straight into the window's picture, so no file or dialog is needed for a known
    // content.
    RenderPlanes(planes, m_window->pictureView()->picture());
    m_window->mainMenu().copyToClipboard->trigger();
    m_window->resize(900, 700); // the window's scale changes nothing copied

    const QMimeData *data = clipboard->mimeData();
    QVERIFY(data->hasImage());
    QVERIFY(!data->hasText());
    // The image is the one format offered, with no text or path beside it.
    QCOMPARE(data->formats().size(), 1);
    // A snapshot: the clipboard holds pixels of its own, which a later render
    // of the window's picture leaves alone.
    const ImageBitmap copied = m_window->pictureView()->picture();
    RenderPlanes(ScreenPlanes{}, m_window->pictureView()->picture());
    const QImage image = clipboard->image();
    QCOMPARE(image.size(), QSize(131, 64));
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 131; ++x) {
            // Comparing pixel by pixel through both accessors leaves the layout in memory out of
            // it, while a picture that is upside down or has red and blue swapped would still
            // fail.
            const Rgb colour = copied.pixel(x, y);
            QCOMPARE(image.pixel(x, y), qRgb(colour.red, colour.green, colour.blue));
        }
    }
}

// Unlike a main without an application, this one creates a QApplication, which the windows, the
// dialogs and the clipboard here need.
QTEST_MAIN(TestConversionWindow)
#include "tst_conversion_window.moc"
