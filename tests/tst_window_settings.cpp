// SPDX-License-Identifier: MIT
#include "window_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Puts all the settings into one line of text, so that a failed comparison prints both sides in
// full. The expected values in read_data are written in the same form, with @SHOTS@ where the real
// folder goes.
QString shown(const WindowSettings &settings)
{
    return QStringLiteral("scale %1, save '%2', series '%3', recording '%4', frame %5 ms")
        .arg(settings.scale)
        .arg(settings.saveFolder, settings.seriesFolder, settings.recordingFolder)
        .arg(settings.frameMilliseconds);
}

} // namespace

// Each row works in a temporary folder of its own. init creates the shots folder but not the
// corvane folder that m_file lies in: tests that need a file there make the folder themselves, and
// the others show that writing creates it.
class TestWindowSettings : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Replacing the pointer deletes the previous row's folder with all that was written in it.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("shots")));
        m_shots = m_dir->filePath(QStringLiteral("shots"));
        m_file = m_dir->filePath(QStringLiteral("corvane/corvane.conf"));
    }

    // What a file holds, as the window reads it at start. @SHOTS@ is a folder that exists.
    void read_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("expected"); // shown(); @SHOTS@ for the folder

        const QString defaults = shown(WindowSettings{});
        QTest::newRow("every value") << QByteArray("[General]\nscale=3\nsaveFolder=@SHOTS@\nseriesFolder=@SHOTS@\n"
                                                   "recordingFolder=@SHOTS@\nframeMilliseconds=2000\n")
                                     << "scale 3, save '@SHOTS@', series '@SHOTS@', recording '@SHOTS@', frame 2000 ms";
        QTest::newRow("empty file") << QByteArray() << defaults;
        QTest::newRow("a scale off the menu") << QByteArray("[General]\nscale=5\n") << defaults;
        QTest::newRow("a scale that is no number") << QByteArray("[General]\nscale=3x\n") << defaults;
        QTest::newRow("a frame time not offered") << QByteArray("[General]\nframeMilliseconds=0\n") << defaults;
        // One value that can't be used does not spoil the rest: the folder falls back to empty
        // while scale 8 from the same file is kept.
        QTest::newRow("a folder that is gone") << QByteArray("[General]\nscale=8\nsaveFolder=@SHOTS@/gone\n")
                                               << "scale 8, save '', series '', recording '', frame 1000 ms";
        QTest::newRow("a relative folder") << QByteArray("[General]\nseriesFolder=shots\n") << defaults;
        QTest::newRow("a port is not read back") << QByteArray("[General]\nport=com4\nscale=2\n")
                                                 << "scale 2, save '', series '', recording '', frame 1000 ms";
        // The length is given because the data begins with a zero byte. Without it the array would
        // end there, and the row would only repeat the empty file.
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
        // The folder's real path is known only at run time, so it replaces the mark here. It is
        // written in the file system's encoding, and the close that follows puts the bytes on disk
        // before they are read.
        file.write(contents.replace("@SHOTS@", QFile::encodeName(m_shots)));
        file.close();
        QCOMPARE(shown(ReadWindowSettings(m_file)), QString(expected).replace(QStringLiteral("@SHOTS@"), m_shots));
    }

    void missingOrUnreadable_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("no file, no folder") << "missing";
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("no home") << "no name";
    }
    void missingOrUnreadable()
    {
        QFETCH(QString, what);
        QString name = m_file;
        if (what == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(m_file));
        else if (what == QLatin1String("no name"))
            name.clear();
        // All three cases must read as defaults, but only the missing file can then be written,
        // folder included. A folder in its place and an empty name both make the write return
        // false.
        QCOMPARE(ReadWindowSettings(name), WindowSettings{});
        // Nothing is written over what can't be read.
        QCOMPARE(WriteWindowSettings(WindowSettings{3, m_shots, {}, {}, 500}, name), what == QLatin1String("missing"));
        if (what == QLatin1String("folder"))
            QVERIFY(QFileInfo(m_file).isDir());
    }

    void writtenThenRead()
    {
        // All three folders are set, so the second write with default settings has something to
        // clear.
        const WindowSettings kept{6, m_shots, m_shots, m_shots, 5000};
        QVERIFY(WriteWindowSettings(kept, m_file));
        QCOMPARE(shown(ReadWindowSettings(m_file)), shown(kept));
        // Written again with less: nothing of the first stays behind.
        QVERIFY(WriteWindowSettings(WindowSettings{}, m_file));
        QCOMPARE(shown(ReadWindowSettings(m_file)), shown(WindowSettings{}));
    }

    void brokenFileLeftAlone()
    {
        QVERIFY(QDir().mkpath(QFileInfo(m_file).path()));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray broken("[General\nscale=4\n");
        file.write(broken);
        file.close();
        // The write must fail here even though its settings are valid, because the file can't be
        // parsed. The bytes are then compared with what was there before.
        QVERIFY(!WriteWindowSettings(WindowSettings{2, {}, {}, {}, 1000}, m_file));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), broken);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_shots;
    QString m_file;
};

// No application object is created, as these tests only read and write files and open no window.
QTEST_APPLESS_MAIN(TestWindowSettings)
#include "tst_window_settings.moc"
