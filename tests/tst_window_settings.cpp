// SPDX-License-Identifier: MIT
#include "window_settings.h"

#include "posix_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Puts settings files, or things that aren't files, at one path and checks what ReadWindowSettings
// and WriteWindowSettings make of them. Values that can't be used fall back to their defaults, and
// a file that can't be read as settings must not be written over. The data functions give the
// contents or the obstacle, and the test of the same name compares the outcome. init() runs before
// each row, so no row sees the file of another. shown() puts settings on one line for readable
// failures; it leaves out holdLastMilliseconds, which holdLast() compares itself.
QString shown(const WindowSettings &settings)
{
    return QStringLiteral("scale %1, save '%2', series '%3', recording '%4', frame %5 ms")
        .arg(settings.scale)
        .arg(settings.saveFolder, settings.seriesFolder, settings.recordingFolder)
        .arg(settings.frameMilliseconds);
}

} // namespace

class TestWindowSettings : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Replacing the pointer destroys the previous folder with its contents, so each test
        // starts without a settings file.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("shots")));
        m_shots = m_dir->filePath(QStringLiteral("shots"));
        // Only a name: the "corvane" folder isn't made here. Tests that place a file themselves
        // make it first, while writtenThenRead() leaves that to the writer.
        m_file = m_dir->filePath(QStringLiteral("corvane/corvane.conf"));
    }

    // What a file holds, as the window reads it at start. @SHOTS@ is a folder that exists.
    void read_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("expected"); // shown(); @SHOTS@ for the folder

        // Taken from a default WindowSettings, so the rows that expect a fallback follow any
        // change of the defaults.
        const QString defaults = shown(WindowSettings{});
        QTest::newRow("every value") << QByteArray("[General]\nscale=3\nsaveFolder=@SHOTS@\nseriesFolder=@SHOTS@\n"
                                                   "recordingFolder=@SHOTS@\nframeMilliseconds=2000\n")
                                     << "scale 3, save '@SHOTS@', series '@SHOTS@', recording '@SHOTS@', frame 2000 ms";
        QTest::newRow("empty file") << QByteArray() << defaults;
        QTest::newRow("a scale off the menu") << QByteArray("[General]\nscale=5\n") << defaults;
        // The whole value has to be a number; the leading 3 isn't taken from "3x".
        QTest::newRow("a scale that is no number") << QByteArray("[General]\nscale=3x\n") << defaults;
        QTest::newRow("a frame time not offered") << QByteArray("[General]\nframeMilliseconds=0\n") << defaults;
        // Values are judged one by one: the folder that doesn't exist is dropped, but the scale of
        // 8 beside it is kept.
        QTest::newRow("a folder that is gone") << QByteArray("[General]\nscale=8\nsaveFolder=@SHOTS@/gone\n")
                                               << "scale 8, save '', series '', recording '', frame 1000 ms";
        QTest::newRow("a relative folder") << QByteArray("[General]\nseriesFolder=shots\n") << defaults;
        // The port is passed over without harm to the scale after it.
        QTest::newRow("a port is not read back") << QByteArray("[General]\nport=com4\nscale=2\n")
                                                 << "scale 2, save '', series '', recording '', frame 1000 ms";
        // The length is given because the literal begins with a zero byte, at which QByteArray
        // would otherwise stop and be empty.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[=\x01\n\x80scale=4", 15) << defaults;
        QTest::newRow("broken section") << QByteArray("[General\nscale=4\n") << defaults;
    }
    void read()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, expected);
        QVERIFY(QDir().mkpath(QFileInfo(m_file).path()));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The folder's name is only known once init() has run, so it is put in here, in the bytes
        // that file names have on disk.
        file.write(contents.replace("@SHOTS@", QFile::encodeName(m_shots)));
        // Closed before the read, so that no bytes are left in QFile's buffer.
        file.close();
        QCOMPARE(shown(ReadWindowSettings(m_files, m_file).settings),
                 QString(expected).replace(QStringLiteral("@SHOTS@"), m_shots));
    }

    // "Hold the last frame", written then read back, and what a file may hold
    // in its place: a time the History window offers, or none.
    void holdLast_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: written by the window
        // Used only by rows with empty contents; the rows that bring a file of their own pass 0.
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("read");

        QTest::newRow("written then read") << QByteArray() << 3000 << 3000;
        // A GIF delay is a 16-bit count of hundredths of a second, at most 65535, or 655350 ms.
        // The last full tenth below that is 655300; the 655400 further down would need 65540.
        QTest::newRow("the most, written then read") << QByteArray() << 655300 << 655300;
        QTest::newRow("none in the file") << QByteArray("[General]\nscale=2\n") << 0 << 0;
        QTest::newRow("a tenth of a second") << QByteArray("[General]\nholdLastMilliseconds=100\n") << 0 << 100;
        // 1250 isn't a multiple of 100. It is dropped for 0, not rounded to a neighbour.
        QTest::newRow("not in tenths") << QByteArray("[General]\nholdLastMilliseconds=1250\n") << 0 << 0;
        QTest::newRow("negative") << QByteArray("[General]\nholdLastMilliseconds=-1000\n") << 0 << 0;
        QTest::newRow("beyond a GIF frame") << QByteArray("[General]\nholdLastMilliseconds=655400\n") << 0 << 0;
        QTest::newRow("no number") << QByteArray("[General]\nholdLastMilliseconds=3s\n") << 0 << 0;
    }
    void holdLast()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, written);
        QFETCH(int, read);
        if (contents.isEmpty()) {
            WindowSettings kept;
            kept.holdLastMilliseconds = written;
            QVERIFY(WriteWindowSettings(m_files, kept, m_file));
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(m_file).path()));
            QFile file(m_file);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file closes at the end of this block, so its bytes are on disk before the read
            // below.
            file.write(contents);
        }
        QCOMPARE(ReadWindowSettings(m_files, m_file).settings.holdLastMilliseconds, read);
    }

    // Nothing is read from, nor written over, what can't be read as settings:
    // a named pipe would hold the window at its start, a huge file its memory.
    void missingOrUnreadable_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("no file, no folder") << "missing";
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("a named pipe in its place") << "pipe";
        QTest::newRow("a file over 1 MB") << "huge";
        QTest::newRow("no home") << "no name";
    }
    void missingOrUnreadable()
    {
        QFETCH(QString, what);
        QString name = m_file;
        QVERIFY(QDir().mkpath(QFileInfo(m_file).path()));
        // Kept outside the branch so the size can be compared at the end. The run of 'x' alone is
        // MaxSettingsFileBytes long, so the lines around it carry the file over the limit.
        QByteArray huge;
        if (what == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(m_file));
        } else if (what == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(m_file).constData(), 0600), 0);
        } else if (what == QLatin1String("huge")) {
            // Valid settings, one comment line too long.
            huge = "[General]\nscale=3\n;" + QByteArray(static_cast<qsizetype>(MaxSettingsFileBytes), 'x') + '\n';
            QFile file(m_file);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(huge);
        } else if (what == QLatin1String("no name")) {
            name.clear();
        }
        const SettingsFileRead read = ReadWindowSettings(m_files, name);
        // The huge file holds a valid scale of 3, so defaults here mean that nothing of it was
        // used, not even its readable start.
        QCOMPARE(read.settings, WindowSettings{});
        const bool missing = what == QLatin1String("missing");
        QCOMPARE(read.mayWriteOver, missing);
        // The writer is called whatever mayWriteOver said, to show that it refuses by itself. It
        // succeeds in the "missing" row alone.
        QCOMPARE(WriteWindowSettings(m_files, WindowSettings{3, m_shots, {}, {}, 500}, name), missing);
        // Looked up after the attempt to write, so it shows what stands at the path now: the
        // folder, the pipe or the file at its full size.
        const QFileInfo left(m_file);
        if (what == QLatin1String("folder"))
            QVERIFY(left.isDir());
        else if (what == QLatin1String("pipe"))
            QVERIFY(!left.isFile() && left.exists());
        else if (what == QLatin1String("huge"))
            QCOMPARE(left.size(), huge.size());
    }

    void writtenThenRead()
    {
        // In order: scale, save folder, series folder, recording folder and frame time. The
        // folders must exist, or the read would drop them.
        const WindowSettings kept{6, m_shots, m_shots, m_shots, 5000};
        QVERIFY(WriteWindowSettings(m_files, kept, m_file));
        const SettingsFileRead read = ReadWindowSettings(m_files, m_file);
        QCOMPARE(shown(read.settings), shown(kept));
        // A file made by the writer itself must be open to later writing, or settings could be
        // saved only once.
        QVERIFY(read.mayWriteOver);
        // Written again with less: nothing of the first stays behind.
        QVERIFY(WriteWindowSettings(m_files, WindowSettings{}, m_file));
        QCOMPARE(shown(ReadWindowSettings(m_files, m_file).settings), shown(WindowSettings{}));
    }

    // Read first, as the window does at start, then written at a change of
    // scale: Qt keeps what it parsed of a file, and must not forget that the
    // file was broken.
    void brokenFileLeftAlone()
    {
        const QByteArray broken("[General\nscale=4\n");
        QVERIFY(QDir().mkpath(QFileInfo(m_file).path()));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(broken);
        file.close();
        const SettingsFileRead read = ReadWindowSettings(m_files, m_file);
        QCOMPARE(read.settings, WindowSettings{});
        // Defaults alone wouldn't tell a broken file from an empty one; this flag does.
        QVERIFY(!read.mayWriteOver);
        QVERIFY(!WriteWindowSettings(m_files, WindowSettings{2, {}, {}, {}, 1000}, m_file));
        // The same QFile opened again, now for reading: the refused write must have left every
        // byte as it was.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), broken);
    }

private:
    PosixFiles m_files;
    // A pointer, because init() needs a new folder for each test and the destructor removes the
    // old one.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_shots;
    QString m_file;
};

// No application object is made: these tests use files and values only, with no widget or event
// loop.
QTEST_APPLESS_MAIN(TestWindowSettings)
#include "tst_window_settings.moc"
