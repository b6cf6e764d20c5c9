// SPDX-License-Identifier: MIT
// The lock files serial programs share: what a lock file says, who holds it,
// and that a lock is taken, replaced or left alone by the rule other programs
// follow. Real files in a folder of the test's own, real processes.
#include "port_lock.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>

using Bytes = QByteArray;
// Lets the enum travel through a QTest data column: take_data() stores it and take() fetches it
// back by type.
Q_DECLARE_METATYPE(LockHolder::Kind)

namespace {

constexpr char Device[] = "/dev/pts/77";
// No process ever has a number this high.
constexpr long DeadPid = 99'999'999;

// Right-aligns the number in ten characters and ends it with a newline, so 4321 becomes six
// spaces, the four digits and the newline, 11 bytes in all.
Bytes Ascii(long pid)
{
    return QByteArray::number(qlonglong(pid)).rightJustified(10, ' ') + '\n';
}

// Four bytes in the machine's own byte order. The number is narrowed to 32 bits first, which
// DeadPid (99,999,999) still fits.
Bytes Binary(long pid)
{
    const auto value = static_cast<std::int32_t>(pid);
    return {reinterpret_cast<const char *>(&value), sizeof value};
}

// Passes the bytes with their length rather than as a C string, since a binary lock holds zero
// bytes that belong to the number.
long PidOf(const Bytes &content)
{
    return LockFilePid(
        {reinterpret_cast<const std::uint8_t *>(content.constData()), static_cast<std::size_t>(content.size())});
}

} // namespace

class TestPortLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void lockFileName_data();
    void lockFileName();
    void lockFilePid_data();
    void lockFilePid();
    void take_data();
    void take();
    void heldHereRefusedUntilReleased();
    void releaseLeavesAnotherProgramsLock();
    void noFolderForLocks();

private:
    // Worked out anew at each call, because init() gives each row another folder. The name comes
    // from LockFileName() itself, which lockFileName() checks on its own.
    QString lockPath() const { return m_folder->filePath(QString::fromStdString(LockFileName(Device))); }
    std::optional<Bytes> lockContent() const;
    void writeLock(const Bytes &content);

    QProcess m_live; // a running process that is not this one
    std::unique_ptr<QTemporaryDir> m_folder;
};

// Runs before the data functions, so take_data() can already ask for this process's number. Ten
// minutes of sleep outlasts the tests; cleanupTestCase() ends it sooner.
void TestPortLock::initTestCase()
{
    m_live.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(m_live.waitForStarted());
}

void TestPortLock::cleanupTestCase()
{
    m_live.kill();
    m_live.waitForFinished();
}

void TestPortLock::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

// Tells a missing lock file (nullopt) from an empty one (no bytes), a difference that take()
// checks after a release and after a refusal.
std::optional<Bytes> TestPortLock::lockContent() const
{
    QFile file(lockPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Creates the lock or cuts an old one to nothing first. The file closes on return, so the bytes
// are on disk before PortLock looks.
void TestPortLock::writeLock(const Bytes &content)
{
    QFile file(lockPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

void TestPortLock::lockFileName_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a UART") << "/dev/ttyS0"
                            << "LCK..ttyS0";
    QTest::newRow("a USB adapter") << "/dev/ttyUSB0"
                                   << "LCK..ttyUSB0";
    QTest::newRow("below a folder of /dev") << "/dev/pts/3"
                                            << "LCK..pts_3";
}

void TestPortLock::lockFileName()
{
    QFETCH(QString, device);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(LockFileName(device.toStdString())), expected);
}

void TestPortLock::lockFilePid_data()
{
    QTest::addColumn<Bytes>("content");
    QTest::addColumn<long>("expected");
    QTest::newRow("ten characters and a newline") << Ascii(4321) << 4321L;
    QTest::newRow("ten digits") << Bytes("2147483647\n") << 2147483647L;
    QTest::newRow("no padding") << Bytes("4321\n") << 4321L;
    QTest::newRow("no newline") << Bytes("      4321") << 4321L;
    QTest::newRow("a Qt program's: more lines after the number") << Bytes("4321\nminicom\nhost\n") << 4321L;
    QTest::newRow("4-byte binary") << Binary(4321) << 4321L;
    // 4,000,000 is 0x003D0900, so on a little-endian machine the first byte is zero; a reader that
    // stopped at a zero byte would find no number.
    QTest::newRow("4-byte binary, a high number") << Binary(4'000'000) << 4'000'000L;
    // On a little-endian machine the bytes are 0x35 ('5'), 0x0A (newline), 0 and 0. Taken as text
    // that would be process 5; the two zero bytes show that it is the binary number 2613.
    QTest::newRow("4-byte binary whose bytes read as a digit and a newline") << Binary(0x0A35) << 2613L;
    // As long as a binary number, but digits and a newline throughout, so text wins. Read as
    // little-endian binary it would be 170,996,275.
    QTest::newRow("4 ASCII bytes: a short ASCII lock") << Bytes("321\n") << 321L;
    QTest::newRow("empty") << Bytes() << 0L;
    QTest::newRow("words") << Bytes("locked by me\n") << 0L;
    // Other words may follow on later lines, as in the Qt row above, but not on the line of the
    // number: the whole line then counts as no number, 0.
    QTest::newRow("digits then words") << Bytes("4321 minicom\n") << 0L;
    QTest::newRow("binary zero") << Binary(0) << 0L;
    QTest::newRow("binary negative") << Binary(-5) << 0L;
    QTest::newRow("binary of the wrong size") << Binary(4321).left(3) << 0L;
}

void TestPortLock::lockFilePid()
{
    QFETCH(Bytes, content);
    QFETCH(long, expected);
    QCOMPARE(PidOf(content), expected);
}

// The columns holder and holderPid are expected twice, from the plain look and from the attempt to
// take. A stale lock counts as held by nobody, hence None and 0.
void TestPortLock::take_data()
{
    const long live = m_live.processId();
    const long own = ::getpid();
    QTest::addColumn<bool>("locked");
    QTest::addColumn<Bytes>("before");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<LockHolder::Kind>("holder");
    QTest::addColumn<long>("holderPid");

    QTest::newRow("no lock") << false << Bytes() << true << LockHolder::Kind::None << 0L;
    QTest::newRow("a live ASCII lock") << true << Ascii(live) << false << LockHolder::Kind::Other << live;
    QTest::newRow("a live binary lock") << true << Binary(live) << false << LockHolder::Kind::Other << live;
    QTest::newRow("a live Qt program's lock") << true << Bytes::number(qlonglong(live)) + "\nsleep\nhost\n"
                                              << false << LockHolder::Kind::Other << live;
    QTest::newRow("a stale ASCII lock") << true << Ascii(DeadPid) << true << LockHolder::Kind::None << 0L;
    QTest::newRow("a stale binary lock") << true << Binary(DeadPid) << true << LockHolder::Kind::None << 0L;
    // No other running process can have our number, so a lock that carries it without our holding
    // it was left by an earlier process and may be replaced.
    QTest::newRow("our number, a lock we do not hold") << true << Ascii(own) << true << LockHolder::Kind::None << 0L;
    QTest::newRow("a lock that names no process")
        << true << Bytes("locked\n") << false << LockHolder::Kind::Unknown << 0L;
    QTest::newRow("an empty lock, just made by another program")
        << true << Bytes() << false << LockHolder::Kind::Unknown << 0L;
}

void TestPortLock::take()
{
    QFETCH(bool, locked);
    QFETCH(Bytes, before);
    QFETCH(bool, taken);
    QFETCH(LockHolder::Kind, holder);
    QFETCH(long, holderPid);
    if (locked)
        writeLock(before);

    // Asked before the attempt, which may replace the file. The look and the attempt have to name
    // the same holder.
    const LockHolder seen = PortLock::holder(m_folder->path().toStdString(), Device);
    QCOMPARE(seen.kind, holder);
    QCOMPARE(seen.pid, holderPid);

    PortLock::Taken attempt = PortLock::take(m_folder->path().toStdString(), Device);
    QCOMPARE(bool(attempt.lock), taken);
    QCOMPARE(attempt.holder.kind, holder);
    QCOMPARE(attempt.holder.pid, holderPid);
    if (!taken) {
        QCOMPARE(lockContent(), std::optional<Bytes>(before));
        return;
    }
    // Whatever form the old lock had, binary or with more lines, the new one is in the ASCII form
    // with our number.
    QCOMPARE(lockContent(), std::optional<Bytes>(Ascii(::getpid())));
    // Dropping the lock object is what releases the port, and the file goes with it.
    attempt.lock.reset();
    QCOMPARE(lockContent(), std::nullopt);
}

// The file holds our own number, which take() treats as stale when we hold no lock. The answer
// Here must therefore come from what this process knows of its own locks, not from the file.
void TestPortLock::heldHereRefusedUntilReleased()
{
    const std::string folder = m_folder->path().toStdString();
    PortLock::Taken first = PortLock::take(folder, Device);
    QVERIFY(first.lock);
    QCOMPARE(PortLock::holder(folder, Device).kind, LockHolder::Kind::Here);

    const PortLock::Taken second = PortLock::take(folder, Device);
    QVERIFY(!second.lock);
    QCOMPARE(second.holder.kind, LockHolder::Kind::Here);
    QCOMPARE(lockContent(), std::optional<Bytes>(Ascii(::getpid())));

    first.lock.reset();
    // The result is a temporary, so this lock is released again at the end of the statement.
    QVERIFY(PortLock::take(folder, Device).lock);
}

void TestPortLock::releaseLeavesAnotherProgramsLock()
{
    // Another program took our lock for stale and made its own: it is not ours to remove.
    PortLock::Taken taken = PortLock::take(m_folder->path().toStdString(), Device);
    QVERIFY(taken.lock);
    QVERIFY(QFile::remove(lockPath()));
    writeLock(Ascii(m_live.processId()));
    // The release has to look at what the file says now: the path is the same, but the number in
    // it is another process's.
    taken.lock.reset();
    QCOMPARE(lockContent(), std::optional<Bytes>(Ascii(m_live.processId())));
}

void TestPortLock::noFolderForLocks()
{
    // Nowhere to put a lock file: the port goes unlocked rather than unusable,
    // and this program still keeps itself off a port it holds.
    const std::string folder = m_folder->filePath(QStringLiteral("missing")).toStdString();
    PortLock::Taken taken = PortLock::take(folder, Device);
    QVERIFY(taken.lock);
    QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("missing"))));
    // With no file to read, only the process's own record of held ports can give this answer.
    QCOMPARE(PortLock::take(folder, Device).holder.kind, LockHolder::Kind::Here);
}

QTEST_GUILESS_MAIN(TestPortLock)
#include "tst_port_lock.moc"
