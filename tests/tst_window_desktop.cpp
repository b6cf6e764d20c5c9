// SPDX-License-Identifier: MIT
#include "helpers/modal_script.h"
#include "helpers/picture_checks.h"
#include "image_bitmap.h"
#include "main_window.h"
#include "picture_menu.h"
#include "picture_view.h"
#include "qt_event_loop.h"
#include "real_backends.h"
#include "save_dialog.h"
#include "screen_file.h"
#include "screen_planes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <array>
#include <memory>

namespace {

// Distinct bytes from `start` on, so that two files never draw the same picture.
QByteArray screenFileBytes(int size, int start)
{
    // The multiple of 7 alone would repeat every 256 bytes; adding 1 more every 131 bytes breaks
    // that up. With start 1, byte 131 is 1 + 917 + 1 = 919, kept as 151.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((start + i * 7 + i / 131) & 0xFF);
    return bytes;
}

// The picture a file must show, worked out without the window. The size picks the format: from
// GrayRecordBytes on it is read as four levels, below that as two. The file must hold at least
// MonoRecordBytes, as the copy does not check, so this is not for the "short" file.
QByteArray pictureOf(const QByteArray &file)
{
    ScreenPlanes planes{};
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(file.constData());
    if (file.size() >= static_cast<qsizetype>(GrayRecordBytes)) {
        GrayScreenFile record{};
        std::copy_n(bytes, GrayRecordBytes, record.begin());
        planes = PlanesOf(record);
    } else {
        MonoScreenFile record{};
        std::copy_n(bytes, MonoRecordBytes, record.begin());
        planes = PlanesOf(record);
    }
    return PixelsOf(PictureOf(planes));
}

QByteArray shownPicture(const MainWindow &window)
{
    return PixelsOf(window.pictureView()->picture());
}

} // namespace

// The window as the desktop starts and drives it: screen files named on the
// command line, settings kept from one run to the next, the shortcuts.
class TestWindowDesktop : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each row of a table, so each starts with its own folder, files and
    // window and no picture or setting carries over.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The sizes decide how each is read: four levels, two levels, and too few bytes for
        // either. The start values differ so that the pictures do.
        m_files = {
            {"gray", screenFileBytes(2194, 1)},
            {"two-level", screenFileBytes(1500, 90)},
            {"short", screenFileBytes(1105, 5)},
        };
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            QFile file(path(it.key()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(it.value());
        }
        // Made before the window, which is built on these backends.
        m_real = std::make_unique<RealBackends>();
        m_window = std::make_unique<MainWindow>(m_real->backends(), QStringLiteral("corvane"));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Takes things down in the reverse order: the window before the backends it uses, and the
    // folder last, as the window's settings file may lie in it.
    void cleanup()
    {
        m_window.reset();
        m_real.reset();
        m_dir.reset();
    }

    void screenFiles_data()
    {
        QTest::addColumn<QStringList>("names");
        // One text for each file that fails, in the order the files are given; the number of texts
        // is also the number of boxes the test answers.
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("shown"); // the file whose screen stays, or "blank"

        QTest::newRow("four levels by size") << QStringList{"gray"} << QStringList{} << "gray";
        QTest::newRow("two levels by size") << QStringList{"two-level"} << QStringList{} << "two-level";
        QTest::newRow("several: the last stays") << QStringList{"gray", "two-level"} << QStringList{} << "two-level";
        QTest::newRow("too short, as the conversion says")
            << QStringList{"short"} << QStringList{"Lecture au delà de la fin de fichier."} << "blank";
        QTest::newRow("a missing one after a good one")
            << QStringList{"gray", "missing"} << QStringList{"Fichier non trouvé."} << "gray";
        // The two failures neither stop the run nor merge into one box: the third file is still
        // shown.
        QTest::newRow("each failure its box, then the next file")
            << QStringList{"missing", "short", "two-level"}
            << QStringList{"Fichier non trouvé.", "Lecture au delà de la fin de fichier."} << "two-level";
    }
    void screenFiles()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, errors);
        QFETCH(QString, shown);
        // Taken before any file is shown, as what must remain when none can be read.
        const QByteArray blank = shownPicture(*m_window);
        std::deque<std::function<void(QWidget *)>> steps;
        QStringList boxes;
        // One step for each box expected. It notes the text and presses OK, which lets the window
        // go on to the next file. A QVERIFY that fails in here leaves the step only, but the test
        // is still marked as failed.
        for (int n = 0; n < errors.size(); ++n)
            steps.emplace_back([&boxes](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                QVERIFY(box);
                boxes << box->text();
                box->button(QMessageBox::Ok)->click();
            });
        // Has to be in place before showScreenFiles(), since the boxes come up and are answered
        // during that call.
        ModalScript script(std::move(steps));
        std::vector<std::string> given;
        for (const QString &name : names)
            given.push_back(QFile::encodeName(path(name)).toStdString());
        const QStringList before = QDir(m_dir->path()).entryList(QDir::Files);

        m_window->showScreenFiles(given);

        QVERIFY(script.done());
        QCOMPARE(boxes, errors);
        QVERIFY(shownPicture(*m_window) == (shown == QLatin1String("blank") ? blank : pictureOf(m_files[shown])));
        // Showing files must leave no new file beside them.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), before);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Form1"));
    }

    void settingsKept()
    {
        const QString file = m_dir->filePath(QStringLiteral("config/corvane.conf"));
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("config"))));
        {
            // The braces end this object's life before the window opens the file: QSettings writes
            // out what is pending when it is destroyed.
            QSettings written(file, QSettings::IniFormat);
            written.setValue(QStringLiteral("scale"), 4);
            written.setValue(QStringLiteral("frameMilliseconds"), 2000);
        }
        m_window->keepSettingsIn(file);
        QCOMPARE(m_window->pictureMenu()->scale(), 4);
        // The entries are not indexed by scale: 3 is 4× and 4 is 6×, there being none for 5×.
        QVERIFY(m_window->pictureMenu()->entries().scaleEntries[3]->isChecked());

        m_window->pictureMenu()->entries().scaleEntries[4]->trigger(); // 6×
        // Read while the window is still open, so the new scale must have been stored when it was
        // chosen, not at closing.
        const QSettings read(file, QSettings::IniFormat);
        QCOMPARE(read.value(QStringLiteral("scale")).toInt(), 6);
        // What the window does not change yet is written back as it was read.
        QCOMPARE(read.value(QStringLiteral("frameMilliseconds")).toInt(), 2000);
        // No key that speaks of a port, in whatever case, may be among the settings kept here.
        for (const QString &key : read.allKeys())
            QVERIFY2(!key.contains(QLatin1String("port"), Qt::CaseInsensitive), qPrintable(key));
    }

    // What could not be read at the start is never written over, even mended
    // meanwhile: the window would write its defaults over the mended values.
    void brokenSettingsNeverWrittenOver()
    {
        const QString file = m_dir->filePath(QStringLiteral("config/corvane.conf"));
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("config"))));
        QFile broken(file);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The section's bracket is not closed, so the file does not parse, and the scale of 4 in
        // it must not be taken up: the menu stays at 1.
        broken.write("[General\nscale=4\n");
        broken.close();
        m_window->keepSettingsIn(file);
        QCOMPARE(m_window->pictureMenu()->scale(), 1);
        const QByteArray mended("[General]\nscale=4\nframeMilliseconds=2000\n");
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(mended);
        broken.close();
        // A change of scale is what makes the window store its settings, as settingsKept() shows,
        // so this is the moment the mended file would be lost.
        m_window->pictureMenu()->entries().scaleEntries[4]->trigger(); // 6×
        QVERIFY(broken.open(QIODevice::ReadOnly));
        // Compared byte for byte, so even a rewrite with the same values in another order or
        // layout would fail.
        QCOMPARE(broken.readAll(), mended);
    }

    // The picture is 131 by 64 pixels, so at 3× the copy is 393 by 192. The clipboard is emptied
    // first so that an image left from before can't pass for the copy.
    void copyShortcutAtTheMenusScale()
    {
        m_window->pictureMenu()->entries().scaleEntries[2]->trigger(); // 3×
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(m_window.get(), QKeySequence(Qt::CTRL | Qt::Key_C));
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(393, 192));
    }

    void quitShortcut()
    {
        QTest::keySequence(m_window.get(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        // Tried again until it holds or the time runs out, with events handled in between, so the
        // request need not be made within the key press itself.
        QTRY_VERIFY(m_real->events().quitRequested());
    }

    // Qt's file dialog gives its size, type and date columns widths of its own
    // that cut "289 bytes" to "289...tes" and "PNG image" to "PN...ge".
    void saveDialogShowsColumnsWhole()
    {
        QFile file(m_dir->filePath(QStringLiteral("screen-0001.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content is no PNG; the name's ending is enough to be listed. 289 bytes gives the
        // size column the very text that was cut.
        file.write(QByteArray(289, 'x'));
        file.close();
        constexpr std::array<PictureFormat, 3> formats{PictureFormat::Png, PictureFormat::Bmp, PictureFormat::Gif};
        PictureTypeDialog dialog(m_window.get(), m_real->events(), formats);
        dialog.setDirectory(m_dir->path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The name Qt's own file dialog gives its detail list. A dialog drawn by the platform has
        // no such child, hence the check for null.
        auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(tree != nullptr);
        QTRY_COMPARE(tree->model()->rowCount(tree->rootIndex()), 1); // the PNG file alone: the screen files are no PNG
        // Name, size, type and date: each text whole in its column, as the
        // style lays an item out (a margin each side, the icon before the
        // name), and every column in sight.
        const int margin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
        // Lists what does not fit, and is empty when all does, so that a failed comparison prints
        // the texts and widths at fault.
        const auto cut = [tree, margin] {
            QStringList texts;
            const QAbstractItemModel &model = *tree->model();
            for (int row = 0; row < model.rowCount(tree->rootIndex()); ++row) {
                for (int column = 0; column < 4; ++column) {
                    const QModelIndex index = model.index(row, column, tree->rootIndex());
                    const QString text = index.data().toString();
                    const int icon = column == 0 ? tree->iconSize().width() + margin : 0;
                    if (tree->fontMetrics().horizontalAdvance(text) + margin + icon > tree->columnWidth(column))
                        texts << QStringLiteral("'%1' in %2 pixels").arg(text).arg(tree->columnWidth(column));
                }
            }
            // The last column's right edge against the visible width: beyond it the user would
            // have to scroll sideways.
            if (tree->header()->sectionPosition(3) + tree->columnWidth(3) > tree->viewport()->width())
                texts << QStringLiteral("the columns beyond the view's %1 pixels").arg(tree->viewport()->width());
            return texts.join(QStringLiteral(", "));
        };
        // Measured anew at each try, as the columns may get their widths only after the rows have
        // arrived.
        QTRY_COMPARE(cut(), QString());
    }

private:
    // Adds the ending, so tests and the keys of m_files use bare names. "missing" is a name init()
    // writes no file for.
    QString path(const QString &name) const { return m_dir->filePath(name + QStringLiteral(".grb")); }

    // The order matters: members are destroyed from the last to the first, which again puts the
    // window before the backends and the folder after both.
    std::unique_ptr<QTemporaryDir> m_dir;
    QMap<QString, QByteArray> m_files;
    std::unique_ptr<RealBackends> m_real;
    std::unique_ptr<MainWindow> m_window;
};

// The window, the dialog and the clipboard need a full application object, which this main
// creates.
QTEST_MAIN(TestWindowDesktop)
#include "tst_window_desktop.moc"
