// SPDX-License-Identifier: MIT
// What the real ports backend learns from the system without opening a
// device: a legacy port with no UART behind it, the group whose members may
// read a device, and the ports' links, written as the set-up's OK writes them.
#include "serial_device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

class TestSerialDevice : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void isCharacterDevice_data();
    void isCharacterDevice();
    void noUartBehind_data();
    void noUartBehind();
    void machinePortWithUart();
    void readingGroup_data();
    void readingGroup();
    void setSymbolicLink();
    void linkNotReplacingAFile();

private:
    std::string path(const QString &name) const { return m_dir->filePath(name).toStdString(); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSerialDevice::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSerialDevice::isCharacterDevice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("device");
    QTest::newRow("a character device") << "device" << true;
    QTest::newRow("a link to one") << "link" << true;
    QTest::newRow("a named pipe") << "pipe" << false;
    QTest::newRow("a plain file") << "file" << false;
    QTest::newRow("a folder") << "folder" << false;
    QTest::newRow("nothing") << "missing" << false;
}

void TestSerialDevice::isCharacterDevice()
{
    // What the port set-up box and the capture call "not a serial device".
    QFETCH(QString, kind);
    QFETCH(bool, device);
    const std::string name = path(QStringLiteral("port"));
    std::string given = name;
    if (kind == "device")
        given = "/dev/null";
    else if (kind == "link")
        QCOMPARE(::symlink("/dev/null", name.c_str()), 0);
    else if (kind == "pipe")
        QCOMPARE(::mkfifo(name.c_str(), 0600), 0);
    else if (kind == "file")
        QVERIFY(QFile(QString::fromStdString(name)).open(QIODevice::WriteOnly));
    else if (kind == "folder")
        QCOMPARE(::mkdir(name.c_str(), 0700), 0);
    QCOMPARE(IsCharacterDevice(given), device);
}

void TestSerialDevice::noUartBehind_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("type"); // what sysfs shows; "-": no type file
    QTest::addColumn<bool>("expected");
    QTest::newRow("a legacy port, type unknown") << "/dev/ttyS3" << QByteArray("0\n") << true;
    QTest::newRow("a 16550A") << "/dev/ttyS0" << QByteArray("4\n") << false;
    QTest::newRow("a USB adapter: no type") << "/dev/ttyUSB0" << QByteArray("-") << false;
    QTest::newRow("not below /dev") << "/tmp/ttyS3" << QByteArray("0\n") << false;
}

void TestSerialDevice::noUartBehind()
{
    QFETCH(QString, device);
    QFETCH(QByteArray, type);
    QFETCH(bool, expected);
    const QString name = device.section(QLatin1Char('/'), -1);
    QVERIFY(QDir(m_dir->path()).mkpath(name));
    if (type != "-") {
        QFile file(m_dir->filePath(name + QStringLiteral("/type")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(type);
    }
    QCOMPARE(NoUartBehind(device.toStdString(), m_dir->path().toStdString()), expected);
}

void TestSerialDevice::machinePortWithUart()
{
    // This machine's first port, where it has a UART: its type as the kernel tells it.
    QFile type(QStringLiteral("/sys/class/tty/ttyS0/type"));
    if (!type.open(QIODevice::ReadOnly) || type.readAll().trimmed() == "0")
        QSKIP("no /dev/ttyS0 with a UART here");
    QVERIFY(!NoUartBehind(std::string("/dev/ttyS0")));
}

void TestSerialDevice::readingGroup_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("dialout may read and write") << "dialout" << 0660 << "dialout";
    QTest::newRow("dialout may read") << "dialout" << 0640 << "dialout";
    QTest::newRow("tty may only write, as on a terminal") << "tty" << 0620 << "";
    QTest::newRow("the owner alone") << "dialout" << 0600 << "";
}

void TestSerialDevice::readingGroup()
{
    QFETCH(QString, group);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    QFile device(m_dir->filePath(QStringLiteral("device")));
    QVERIFY(device.open(QIODevice::WriteOnly));
    device.close();
    QProcess chgrp;
    chgrp.start(QStringLiteral("chgrp"), {group, device.fileName()});
    QVERIFY(chgrp.waitForFinished());
    if (chgrp.exitCode() != 0)
        QSKIP("the file's group can't be set here (needs root or membership)");
    QCOMPARE(::chmod(QFile::encodeName(device.fileName()).constData(), static_cast<mode_t>(mode)), 0);
    QCOMPARE(QString::fromStdString(ReadingGroup(device.fileName().toStdString())), expected);
}

void TestSerialDevice::setSymbolicLink()
{
    const std::string link = path(QStringLiteral("config/corvane/ports/com2"));
    QCOMPARE(SymbolicLinkTarget(link), std::string());

    // Its folders made on the way.
    QCOMPARE(SetSymbolicLink(link, "/dev/ttyUSB0"), LinkResult());
    QCOMPARE(SymbolicLinkTarget(link), std::string("/dev/ttyUSB0"));

    // Replaced in one step, and nothing else left in the folder.
    QCOMPARE(SetSymbolicLink(link, "/dev/serial/by-id/usb-FTDI-if00"), LinkResult());
    QCOMPARE(SymbolicLinkTarget(link), std::string("/dev/serial/by-id/usb-FTDI-if00"));
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("config/corvane/ports")))
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"com2"});

    // Removed; removing what is not there is no failure.
    QCOMPARE(SetSymbolicLink(link, ""), LinkResult());
    QVERIFY(!QFileInfo(QString::fromStdString(link)).isSymLink());
    QCOMPARE(SetSymbolicLink(link, ""), LinkResult());
}

void TestSerialDevice::linkNotReplacingAFile()
{
    // A file of the user's own under a link's name is not destroyed.
    const std::string name = path(QStringLiteral("com3"));
    QFile file(QString::fromStdString(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("notes");
    file.close();
    for (const char *target : {"/dev/ttyUSB0", ""}) {
        QCOMPARE(SetSymbolicLink(name, target), (LinkResult{EEXIST, name}));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("notes"));
        file.close();
    }
    // A folder of the link's path that is a file: that folder and the system's cause.
    QCOMPARE(SetSymbolicLink(path(QStringLiteral("com3/com2")), "/dev/ttyUSB0"), (LinkResult{ENOTDIR, name}));
}

QTEST_GUILESS_MAIN(TestSerialDevice)
#include "tst_serial_device.moc"
