// SPDX-License-Identifier: MIT
#include "helpers/file_fixtures.h"
#include "posix_files.h"
#include "run_stamp.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

// Checks, on real files, how PosixFiles opens, reads and writes files, batches and private
// folders, and which failures it reports. A test builds its case in a scratch folder that init()
// makes and cleanup() removes, calls PosixFiles, then judges the bytes, names, modes and owners
// mostly with plain system calls, so that the code under test does not vouch for itself. Cases
// that need a full, read-only or in-memory file system mount a small tmpfs, and cases that need a
// user without root's rights run a helper program as nobody. Where the machine allows neither, or
// root is needed and not there, the test is skipped with a reason.
Q_DECLARE_METATYPE(FileFailure)
Q_DECLARE_METATYPE(WriteOutcome)
Q_DECLARE_METATYPE(LeftBehind)
Q_DECLARE_METATYPE(FolderStatus)

namespace {

using Bytes = std::vector<std::uint8_t>;

// Cuts an existing file to nothing before writing, and gives a new one the mode that the umask
// leaves. A failed check returns from this helper only: the failure is recorded, but the calling
// test runs on.
void writeFile(const std::string &name, const Bytes &bytes)
{
    FILE *out = std::fopen(name.c_str(), "wb");
    QVERIFY2(out, name.c_str());
    if (!bytes.empty())
        QCOMPARE(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
}

// A missing file reads as empty, so tests that must tell the two apart also check the folder's
// names. Links are followed.
Bytes readFile(const std::string &name)
{
    Bytes bytes;
    if (FILE *in = std::fopen(name.c_str(), "rb")) {
        // An int, not a char: the byte 0xFF comes back as 255 and stays distinct from EOF, which
        // is negative.
        int c;
        while ((c = std::fgetc(in)) != EOF)
            bytes.push_back(static_cast<std::uint8_t>(c));
        std::fclose(in);
    }
    return bytes;
}

// Files there take their names as soon as a batch has them written.
bool inMemory(const std::string &folder)
{
    struct statfs system = {};
    // A folder that cannot be asked counts as not in memory.
    return ::statfs(folder.c_str(), &system) == 0 && system.f_type == TMPFS_MAGIC;
}

// Byte i is start + 7 * i, modulo 256: start 9 gives 9, 16, 23 and so on. Contents of two
// different starts differ at every position, so a stale, shifted or mixed file shows up in a
// comparison.
Bytes counting(std::size_t size, std::uint8_t start)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(start + i * 7);
    return bytes;
}

using Outcomes = std::vector<std::pair<std::size_t, WriteOutcome>>;

// A commit's outcomes in the order of their ids.
Outcomes outcomesOf(const std::vector<std::pair<std::size_t, WriteResult>> &results)
{
    // Keeps the order in which the commit gave its results; batchNamesAtCommit() relies on this to
    // see 4, 2, 9 rather than sorted ids.
    Outcomes outcomes;
    for (const auto &[id, result] : results)
        outcomes.emplace_back(id, result.outcome);
    return outcomes;
}

// The stamp of a run that is over: a child's, taken while it lived.
std::string overRunStamp()
{
    // The pipe keeps the child alive for as long as the parent wants: nothing is ever written, and
    // the child ends when the parent closes the writing end.
    int pipe[2];
    if (::pipe(pipe) != 0)
        qFatal("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        // The child must close its own copy of the writing end first, or its read would wait for
        // itself and never see the end of the pipe.
        char byte = 0;
        ::close(pipe[1]);
        // Blocks until the parent has the stamp, then returns 0. _exit() then leaves without
        // running the exit handlers and buffers copied from the parent.
        [[maybe_unused]] const ssize_t got = ::read(pipe[0], &byte, 1);
        ::_exit(0);
    }
    ::close(pipe[0]);
    // Taken while the child is still blocked in its read. Only after this may the pipe be closed
    // and the child reaped, which is what makes the stamp one of a run that is over.
    const std::optional<std::string> stamp = RunStampOf(child);
    ::close(pipe[1]);
    ::waitpid(child, nullptr, 0);
    // The function returns a value, so the QTest checks, which return nothing, cannot be used
    // here; without a stamp the tests that need one would mean nothing.
    if (!stamp)
        qFatal("no stamp for a child");
    return *stamp;
}

// The stamp `stamp` with its field `index` (0 to 3) changed to another value of the same kind.
std::string withField(const std::string &stamp, int index)
{
    // Steps past `index` dashes and changes one character there, so length and layout stay those
    // of a real stamp. With index 3, "7f-40-812-95" has its field at position 10 and becomes
    // "7f-40-812-15".
    std::string changed = stamp;
    std::size_t at = 0;
    for (int i = 0; i < index; ++i)
        at = changed.find('-', at) + 1;
    // Changing to '1' alone would leave a field that starts with '1' as it was, hence the '2'.
    changed[at] = changed[at] == '1' ? '2' : '1';
    return changed;
}

// Sets up the case named `kind` in `folder` and returns the name to use.
std::string prepare(const std::string &folder, const QString &kind)
{
    const std::string old = folder + "/OLD.BMP";
    if (kind == "missing file")
        return folder + "/NONE.GRB";
    if (kind == "missing folder")
        return folder + "/none/SCREEN.GRB";
    // A plain file stands where the path needs a folder, so the system answers ENOTDIR rather than
    // ENOENT.
    if (kind == "file as folder") {
        writeFile(folder + "/plain", {1});
        return folder + "/plain/SCREEN.GRB";
    }
    if (kind == "folder") {
        ::mkdir((folder + "/SCREEN.GRB").c_str(), 0755);
        return folder + "/SCREEN.GRB";
    }
    if (kind == "empty name")
        return "";
    // The length 8 is given because a plain literal would end at the NUL. The name as a C string
    // would be just "/A", and a file of that other name must not be touched.
    if (kind == "NUL byte in the name")
        return folder + std::string("/A\0B.GRB", 8);
    // 260 bytes with the ending, more than the 255 that Linux allows for one name.
    if (kind == "name too long")
        return folder + "/" + std::string(256, 'n') + ".GRB";
    // Nobody has the other end open, so a plain open for writing would wait for a reader and hang
    // the test.
    if (kind == "named pipe") {
        ::mkfifo((folder + "/PIPE.GRB").c_str(), 0644);
        return folder + "/PIPE.GRB";
    }
    if (kind == "dangling link") {
        if (::symlink((folder + "/nowhere").c_str(), (folder + "/LINK.BMP").c_str()) != 0)
            qFatal("cannot make the dangling link");
        return folder + "/LINK.BMP";
    }
    // Any other kind is taken as a file name in the folder, and nothing is made there.
    return folder + "/" + kind.toStdString();
}

} // namespace

// QTest runs the private slots without arguments as tests, a function ending in _data before the
// one it feeds, and init() and cleanup() around each row. Helpers belong in the private section
// below, not among the slots.
class TestPosixFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openFailure_data();
    void openFailure();
    void readRecord_data();
    void readRecord();
    void readOnlyOpen_data();
    void readOnlyOpen();

    void writeWhole_data();
    void writeWhole();
    void writeFailure_data();
    void writeFailure();
    void writeReadOnly_data();
    void writeReadOnly();
    void writeFullDisk_data();
    void writeFullDisk();
    void writeKeepsOwnerAndMode_data();
    void writeKeepsOwnerAndMode();
    void writeGivesBackWhatTheNewFileLacks_data();
    void writeGivesBackWhatTheNewFileLacks();
    void writeThroughLink();
    void writeThroughLinkInSharedFolder_data();
    void writeThroughLinkInSharedFolder();
    void readThroughLinkInSharedFolder_data();
    void readThroughLinkInSharedFolder();
    void writeTarget_data();
    void writeTarget();
    void writeKeepsHardLinks();
    void writeInPlaceAsNobody_data();
    void writeInPlaceAsNobody();
    void writeWhileAnotherReplaces();
    void canCreateAsNobody_data();
    void canCreateAsNobody();

    void batchNamesAtCommit_data();
    void batchNamesAtCommit();
    void batchOnTwoFileSystems();
    void batchStageFailure_data();
    void batchStageFailure();
    void batchDroppedUncommitted();
    void batchHoldsNoDescriptorPerFile();

    void leftByOverRuns_data();
    void leftByOverRuns();
    void writeRemovesKilledRunsTemporaries();

    void sameFile_data();
    void sameFile();

    void folderMadePrivate();
    void folderRemovesKilledRunsParts();
    void folderTrust_data();
    void folderTrust();
    void folderNotThroughALink_data();
    void folderNotThroughALink();
    void folderEntriesNotFollowed_data();
    void folderEntriesNotFollowed();
    void folderWriteFailure_data();
    void folderWriteFailure();
    void folderFullThenRoom();

private:
    // A small tmpfs of its own on a new folder of the scratch folder.
    std::unique_ptr<TmpfsMount> mountIn(const std::string &folder, const char *options) const;

    // Made anew by init() for each row, so no file of one row is seen by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The path of m_dir as bytes, the form that the system calls and PosixFiles take. Valid only
    // once init() has run.
    std::string m_folder;
    // One object serves the whole run; rows are kept apart by their folders, not by a new object.
    PosixFiles m_files;
};

namespace {

// The folders that openFolder() goes through below its base, outermost first: for the base "/x"
// the files lie in "/x/corvane/history".
const std::vector<std::string> Inside{"corvane", "history"};

// Looks at the name itself, not through a link, and keeps the permission bits with set-ID and
// sticky. A name that cannot be looked at gives 0, which no test here expects as a mode.
mode_t modeOf(const std::string &name)
{
    struct stat status = {};
    return ::lstat(name.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The umask a desktop session may well have, which would let others read.
class Umask
{
public:
    // umask() sets the new mask and returns the old one in a single call, which is why the old
    // value is kept here.
    explicit Umask(mode_t mask)
        : m_old(::umask(mask))
    {
    }
    // The mask belongs to the whole process. Restoring it in the destructor also covers a check
    // that fails and returns early, so later tests get the old mask back.
    ~Umask() { ::umask(m_old); }
    // A copy would restore the mask a second time, perhaps after someone else had changed it.
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t m_old;
};

} // namespace

void TestPosixFiles::init()
{
    m_dir = NewScratchFolder();
    QVERIFY(m_dir->isValid());
    m_folder = bytesOf(m_dir->path());
}

// Making the mount can fail, for lack of rights say, and the object is returned all the same:
// callers ask mounted() and skip with its reason. They keep the object for as long as they use the
// folder.
std::unique_ptr<TmpfsMount> TestPosixFiles::mountIn(const std::string &folder, const char *options) const
{
    ::mkdir(folder.c_str(), 0755);
    return std::make_unique<TmpfsMount>(QFile::decodeName(folder.c_str()), QLatin1String(options));
}

// QTest calls this after a failed or skipped row too, so the tests need no clean-up of their files
// on their early returns.
void TestPosixFiles::cleanup()
{
    removeTree(m_dir->path());
}

void TestPosixFiles::openFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<FileFailure>("expected");

    QTest::newRow("missing file") << "missing file" << FileFailure{ENOENT, false};
    // The same ENOENT as for a missing file; only the flag folderMissing tells that it is the
    // folder that is not there.
    QTest::newRow("missing folder") << "missing folder" << FileFailure{ENOENT, true};
    QTest::newRow("a file where a folder should be") << "file as folder" << FileFailure{ENOTDIR, false};
    QTest::newRow("a folder") << "folder" << FileFailure{EISDIR, false};
    QTest::newRow("empty name") << "empty name" << FileFailure{ENOENT, false};
    // Such a name cannot be passed to the system whole, so it is answered as a name that does not
    // exist.
    QTest::newRow("NUL byte in the name") << "NUL byte in the name" << FileFailure{ENOENT, false};
    QTest::newRow("name too long") << "name too long" << FileFailure{ENAMETOOLONG, false};
}

void TestPosixFiles::openFailure()
{
    QFETCH(QString, kind);
    QFETCH(FileFailure, expected);
    // Read and write access is asked for on purpose: a folder can be opened for reading, and
    // EISDIR comes only when writing is wanted as well.
    const OpenedFile opened = m_files.openExisting(prepare(m_folder, kind), OpenAccess::ReadWrite);
    QVERIFY(!opened.file);
    QCOMPARE(opened.failure.error, expected.error);
    QCOMPARE(opened.failure.folderMissing, expected.folderMissing);
}

// The record asked for is 10 bytes, so the count is the smaller of the file's size and 10.
void TestPosixFiles::readRecord_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<int>("expectedCount");

    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one byte short") << 9 << 9;
    QTest::newRow("exactly the record") << 10 << 10;
    QTest::newRow("longer than the record") << 25 << 10;
}

// A file that ends early is no failure: 9 bytes read into a record of 10 give the count 9 and the
// error 0, and the caller has to look at the count.
void TestPosixFiles::readRecord()
{
    QFETCH(int, fileSize);
    QFETCH(int, expectedCount);
    const std::string name = m_folder + "/SCREEN.GRB";
    const Bytes content = counting(static_cast<std::size_t>(fileSize), 3);
    writeFile(name, content);

    auto file = m_files.openExisting(name, OpenAccess::ReadWrite).file;
    QVERIFY(file);
    // The filler 0xEE is not among the first ten bytes of the content (3, 10, 17 up to 66), so a
    // byte counted but not read would show.
    Bytes record(10, 0xEE);
    const ReadResult got = file->read(record);
    QCOMPARE(got.count, static_cast<std::size_t>(expectedCount));
    QCOMPARE(got.failure.error, 0);
    const Bytes expected(content.begin(), content.begin() + expectedCount);
    QCOMPARE(Bytes(record.begin(), record.begin() + expectedCount), expected);
    // Closed before the file is read back, so that a change made as late as the closing would be
    // seen too.
    file.reset();
    QCOMPARE(readFile(name), content); // never written
}

void TestPosixFiles::readOnlyOpen_data()
{
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<int>("expectedError");
    QTest::newRow("file on a read-only mount") << false << EROFS;
    QTest::newRow("file the user may only read") << true << EACCES;
}

void TestPosixFiles::readOnlyOpen()
{
    QFETCH(bool, asNobody);
    QFETCH(int, expectedError);
    const Bytes content = counting(2194, 1);
    // Root may write a file whatever its mode says, so this case goes through a helper program run
    // as the user nobody.
    if (asNobody) {
        const std::string name = m_folder + "/SCREEN.GRB";
        writeFile(name, content);
        ::chmod(name.c_str(), 0444);
        QString reason;
        const QString result =
            runAsNobody(QStringLiteral(FILES_PROBE), {QStringLiteral("open"), QFile::decodeName(name.c_str())}, reason);
        // A null result means that the helper could not be run as nobody. That says nothing about
        // PosixFiles, so the row is skipped rather than failed.
        if (result.isNull())
            QSKIP(qPrintable(reason));
        QCOMPARE(result, QStringLiteral("%1 0").arg(expectedError));
        return;
    }
    const std::string mountPoint = m_folder + "/ro";
    ::mkdir(mountPoint.c_str(), 0755);
    TmpfsMount mount(QFile::decodeName(mountPoint.c_str()), QStringLiteral("size=64k"));
    if (!mount.mounted())
        QSKIP(qPrintable(mount.reason()));
    writeFile(mountPoint + "/SCREEN.GRB", content);
    // The file has to be written before the mount turns read-only. From then on root is refused as
    // well, so this half needs no other user.
    QVERIFY(mount.makeReadOnly());
    const OpenedFile opened = m_files.openExisting(mountPoint + "/SCREEN.GRB", OpenAccess::ReadWrite);
    QVERIFY(!opened.file);
    QCOMPARE(opened.failure.error, expectedError);
}

// The new picture is 25398 bytes, so the old sizes lie on both sides of it, with an empty file and
// no file at all as the edges.
void TestPosixFiles::writeWhole_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("oldSize"); // -1: no file before

    QTest::newRow("new file") << QByteArray("SCREEN.BMP") << -1;
    QTest::newRow("over a longer file") << QByteArray("SCREEN.BMP") << 40000;
    QTest::newRow("over a shorter file") << QByteArray("SCREEN.BMP") << 12;
    QTest::newRow("over an empty file") << QByteArray("SCREEN.BMP") << 0;
    // The literal is split after \xa9 because a hex escape takes as many hex digits as follow, and
    // the 'c' of "crans" is one.
    QTest::newRow("spaces and accents") << QByteArray("mes \xc3\xa9"
                                                      "crans 1.BMP")
                                        << -1;
    // A Linux file name is bytes, not text. 0xFF and 0xFE occur nowhere in UTF-8, so a conversion
    // on the way would change the name.
    QTest::newRow("bytes that are not UTF-8") << QByteArray("\xff\xfe sc\xe9.BMP") << 100;
}

// Over the 40000-byte file, equal contents also prove that the old tail of 14602 bytes is gone.
void TestPosixFiles::writeWhole()
{
    QFETCH(QByteArray, name);
    QFETCH(int, oldSize);
    const std::string target = m_folder + "/" + name.toStdString();
    if (oldSize >= 0)
        writeFile(target, counting(static_cast<std::size_t>(oldSize), 9));

    const Bytes bmp = counting(25398, 1);
    QCOMPARE(m_files.writeWhole(target, bmp).outcome, WriteOutcome::Written);
    QCOMPARE(readFile(target), bmp);
    QCOMPARE(namesIn(m_dir->path()), QByteArrayList{name}); // nothing left beside it
}

void TestPosixFiles::writeFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause"); // the system's words, kept for the message

    QTest::newRow("missing folder") << "missing folder"
                                    << "No such file or directory";
    QTest::newRow("a file where a folder should be") << "file as folder"
                                                     << "Not a directory";
    QTest::newRow("the name of a folder") << "folder"
                                          << "Is a directory";
    QTest::newRow("empty name") << "empty name"
                                << "No such file or directory";
    QTest::newRow("NUL byte in the name") << "NUL byte in the name"
                                          << "No such file or directory";
    QTest::newRow("name too long") << "name too long"
                                   << "File name too long";
    // No system error stands behind this one: the words are the program's own, for something that
    // exists but cannot hold a picture.
    QTest::newRow("a named pipe") << "named pipe"
                                  << "not a file of its own: a device, a pipe or a socket";
}

void TestPosixFiles::writeFailure()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    const std::string name = prepare(m_folder, kind);
    // Taken after prepare(), so that what the case itself put there is not mistaken for something
    // the write left.
    const QByteArrayList before = namesIn(m_dir->path());
    const WriteResult written = m_files.writeWhole(name, counting(25398, 1));
    QCOMPARE(written.outcome, WriteOutcome::CannotCreate);
    QCOMPARE(QString::fromStdString(FailureText(written.failure)), cause);
    // The check that comes without a write has to give the very same outcome and failure, and like
    // the write it must leave the folder as it was.
    QCOMPARE(m_files.canCreate(name), written);
    QCOMPARE(namesIn(m_dir->path()), before);
    // The names compared above are those of the scratch folder; this looks inside the folder that
    // bore the picture's name, where a temporary could have landed.
    if (kind == "folder")
        QVERIFY(namesIn(QFile::decodeName(name.c_str())).isEmpty());
    if (kind == "file as folder")
        QCOMPARE(readFile(m_folder + "/plain"), Bytes{1});
}

void TestPosixFiles::writeReadOnly_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("oldFile");

    QTest::newRow("file on a read-only mount") << "mount" << true;
    QTest::newRow("new file on a read-only mount") << "mount" << false;
    QTest::newRow("file the user may only read") << "nobody" << true;
    QTest::newRow("new file in a folder the user may not write") << "nobody" << false;
}

void TestPosixFiles::writeReadOnly()
{
    QFETCH(QString, how);
    QFETCH(bool, oldFile);
    const Bytes old = counting(300, 5);

    // Neither the file (mode 0444) nor its folder may be written by nobody, so both ways of
    // writing are closed: a new file beside the old one, and writing into the old one.
    if (how == "nobody") {
        const std::string name = m_folder + "/SCREEN.BMP";
        if (oldFile) {
            writeFile(name, old);
            ::chmod(name.c_str(), 0444);
        }
        QString reason;
        const QString result =
            runAsNobody(QStringLiteral(FILES_PROBE),
                        {QStringLiteral("write"), QFile::decodeName(name.c_str()), QStringLiteral("25398")}, reason);
        // Skipped when the helper could not be run, as in readOnlyOpen().
        if (result.isNull())
            QSKIP(qPrintable(reason));
        QCOMPARE(result, QStringLiteral("cannot-create"));
        // A refused write leaves no temporary: the folder holds the old file alone, or nothing.
        QCOMPARE(namesIn(m_dir->path()), oldFile ? QByteArrayList{"SCREEN.BMP"} : QByteArrayList{});
        if (oldFile)
            QCOMPARE(readFile(name), old);
        return;
    }

    const std::string mountPoint = m_folder + "/ro";
    ::mkdir(mountPoint.c_str(), 0755);
    TmpfsMount mount(QFile::decodeName(mountPoint.c_str()), QStringLiteral("size=64k"));
    if (!mount.mounted())
        QSKIP(qPrintable(mount.reason()));
    const std::string name = mountPoint + "/SCREEN.BMP";
    if (oldFile)
        writeFile(name, old);
    // The old file goes in first; after this call not even root could place it there.
    QVERIFY(mount.makeReadOnly());
    QCOMPARE(m_files.writeWhole(name, counting(25398, 1)).outcome, WriteOutcome::CannotCreate);
    QCOMPARE(namesIn(QFile::decodeName(mountPoint.c_str())), oldFile ? QByteArrayList{"SCREEN.BMP"} : QByteArrayList{});
    if (oldFile)
        QCOMPARE(readFile(name), old);
}

void TestPosixFiles::writeFullDisk_data()
{
    QTest::addColumn<int>("oldSize"); // -1: no file before
    QTest::newRow("over a good file") << 25398;
    QTest::newRow("new file") << -1;
}

void TestPosixFiles::writeFullDisk()
{
    QFETCH(int, oldSize);
    // With 4 KiB pages the mount has 10. The old picture takes 7 and its filler 2, leaving 1;
    // without an old picture the filler of 30 KiB takes 8, leaving 2. The new picture needs 7 in
    // either case.
    const std::string mountPoint = m_folder + "/small";
    ::mkdir(mountPoint.c_str(), 0755);
    // Room for the old file and a little more, not for a second copy of it.
    TmpfsMount mount(QFile::decodeName(mountPoint.c_str()), QStringLiteral("size=40k"));
    if (!mount.mounted())
        QSKIP(qPrintable(mount.reason()));
    const std::string name = mountPoint + "/SCREEN.BMP";
    // The -1 for "no file" is turned into 0 before the cast, which would otherwise make it an
    // enormous size.
    const Bytes old = counting(oldSize < 0 ? 0 : static_cast<std::size_t>(oldSize), 5);
    if (oldSize >= 0)
        writeFile(name, old);
    // Fill what is left, so that the new file can't fit.
    writeFile(mountPoint + "/filler", Bytes(oldSize >= 0 ? 8 * 1024 : 30 * 1024, 0));
    const QByteArrayList before = namesIn(QFile::decodeName(mountPoint.c_str()));

    // ShortWrite, not CannotCreate: the name could have been made, but the bytes did not fit.
    QCOMPARE(m_files.writeWhole(name, counting(25398, 1)).outcome, WriteOutcome::ShortWrite);
    // The unfinished new file must be gone as well, or it would go on filling the disk.
    QCOMPARE(namesIn(QFile::decodeName(mountPoint.c_str())), before);
    // The old picture is still whole because the new one did not take its name before it was
    // complete.
    if (oldSize >= 0)
        QCOMPARE(readFile(name), old);
}

// A file with one name is replaced by a new file, which has to be given the old owner and mode; a
// file with a second name is written in place and has them already. The set-ID bits are dropped on
// both ways: 06755 ends as 0755.
void TestPosixFiles::writeKeepsOwnerAndMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("hardLinked"); // written in place rather than replaced
    QTest::addColumn<int>("expectedMode");

    QTest::newRow("replaced: mode kept") << 0640 << false << 0640;
    QTest::newRow("replaced: set-user-ID and set-group-ID dropped") << 06755 << false << 0755;
    QTest::newRow("in place: mode kept") << 0604 << true << 0604;
    QTest::newRow("in place: set-user-ID and set-group-ID dropped") << 06750 << true << 0750;
}

void TestPosixFiles::writeKeepsOwnerAndMode()
{
    QFETCH(int, mode);
    QFETCH(bool, hardLinked);
    QFETCH(int, expectedMode);
    if (::geteuid() != 0)
        QSKIP("giving a file to another owner needs root");
    const std::string name = m_folder + "/SCREEN.BMP";
    writeFile(name, counting(10, 1));
    // The owner is changed before the mode, because chown() clears the set-ID bits of an
    // executable file and the case would lose what it is about.
    QCOMPARE(::chown(name.c_str(), 1234, 5678), 0);
    QCOMPARE(::chmod(name.c_str(), static_cast<mode_t>(mode)), 0);
    // The second name is what makes writeWhole() write into the file instead of replacing it.
    if (hardLinked)
        QCOMPARE(::link(name.c_str(), (m_folder + "/OTHER.BMP").c_str()), 0);

    QCOMPARE(m_files.writeWhole(name, counting(25398, 1)).outcome, WriteOutcome::Written);
    struct stat status = {};
    QCOMPARE(::stat(name.c_str(), &status), 0);
    // Masked with 07777 and not 0777, so that a set-ID bit left standing would fail the
    // comparison.
    QCOMPARE(static_cast<int>(status.st_mode & 07777), expectedMode);
    QCOMPARE(status.st_uid, 1234u);
    QCOMPARE(status.st_gid, 5678u);
}

void TestPosixFiles::writeGivesBackWhatTheNewFileLacks_data()
{
    // The new file is made with our own owner, the folder's group when the
    // folder is set-group-ID, and the umask's mode: whatever differs from the
    // old file is given back, and only that.
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("folderGroup");
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode"); // of the old file, ours (root's), group 0
    QTest::newRow("as the new file is made") << 0755 << 0 << 022 << 0644;
    // A file made in this folder gets the group 5678, while the old picture has group 0, so the
    // group has to be set back.
    QTest::newRow("the group that a set-group-ID folder gave") << 02775 << 5678 << 022 << 0644;
    // Under the mask 077 a new file gets at most 0600, so the 0644 of the old one has to be given
    // back.
    QTest::newRow("the mode that a strict umask took") << 0755 << 0 << 077 << 0644;
    // Under the mask 022 a create cannot give more than 0644, so 0666 takes a separate change of
    // mode.
    QTest::newRow("a mode wider than the umask's") << 0755 << 0 << 022 << 0666;
}

void TestPosixFiles::writeGivesBackWhatTheNewFileLacks()
{
    QFETCH(int, folderMode);
    QFETCH(int, folderGroup);
    QFETCH(int, umask);
    QFETCH(int, mode);
    if (::geteuid() != 0)
        QSKIP("giving a folder to another group needs root");
    const std::string folder = m_folder + "/shared";
    QCOMPARE(::mkdir(folder.c_str(), 0755), 0);
    QCOMPARE(::chown(folder.c_str(), 0, static_cast<gid_t>(folderGroup)), 0);
    QCOMPARE(::chmod(folder.c_str(), static_cast<mode_t>(folderMode)), 0);
    const std::string name = folder + "/SCREEN.BMP";
    writeFile(name, counting(10, 1));
    // In the set-group-ID folder writeFile() has just made this file with the folder's group; it
    // is put back to 0 to differ from what a new file gets.
    QCOMPARE(::chown(name.c_str(), 0, 0), 0);
    QCOMPARE(::chmod(name.c_str(), static_cast<mode_t>(mode)), 0);

    // The mask is changed only around the calls under test. Their results are kept and compared
    // after it is restored, because a failed comparison returns at once and would leave the mask
    // set for later tests.
    const mode_t before = ::umask(static_cast<mode_t>(umask));
    const WriteOutcome written = m_files.writeWhole(name, counting(25398, 1)).outcome;
    // The batch writes over the file that writeWhole() has just replaced, so the owner and mode
    // checked below must have survived both ways of writing.
    const std::unique_ptr<WriteBatch> batch = m_files.newWriteBatch();
    const WriteOutcome staged = batch->stage(1, name, counting(25398, 2)).outcome;
    const Outcomes committed = outcomesOf(batch->commit());
    ::umask(before);
    QCOMPARE(written, WriteOutcome::Written);
    QCOMPARE(staged, WriteOutcome::Written);
    QCOMPARE(committed, (Outcomes{{1, WriteOutcome::Written}}));
    QCOMPARE(readFile(name), counting(25398, 2));
    struct stat status = {};
    QCOMPARE(::stat(name.c_str(), &status), 0);
    QCOMPARE(static_cast<int>(status.st_mode & 07777), mode);
    QCOMPARE(status.st_uid, 0u);
    QCOMPARE(status.st_gid, 0u);
}

void TestPosixFiles::writeThroughLink()
{
    // A link to a file elsewhere: the file it points at gets the bytes, the link stays.
    const std::string elsewhere = m_folder + "/elsewhere";
    ::mkdir(elsewhere.c_str(), 0755);
    writeFile(elsewhere + "/REAL.BMP", counting(5, 1));
    const std::string link = m_folder + "/SCREEN.BMP";
    QCOMPARE(::symlink((elsewhere + "/REAL.BMP").c_str(), link.c_str()), 0);

    const Bytes bmp = counting(25398, 2);
    QCOMPARE(m_files.writeWhole(link, bmp).outcome, WriteOutcome::Written);
    struct stat status = {};
    // lstat() looks at the link itself; stat() would report the file behind it and the check for a
    // link could not hold.
    QCOMPARE(::lstat(link.c_str(), &status), 0);
    QVERIFY(S_ISLNK(status.st_mode));
    QCOMPARE(readFile(elsewhere + "/REAL.BMP"), bmp);
    // The new file is looked for in the folder of the real file, where a leftover temporary of a
    // write through the link could lie.
    QCOMPARE(namesIn(QFile::decodeName(elsewhere.c_str())), QByteArrayList{"REAL.BMP"});
}

// A link is refused only when three things meet: the folder is sticky, anyone may write to it, and
// the link belongs neither to us nor to the folder's owner. Mode 01777 of root with a link of 1234
// is refused; the same link passes in a folder that 1234 owns, in one of mode 0777, and in one of
// mode 01755.
void TestPosixFiles::writeThroughLinkInSharedFolder_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("folderOwner");
    QTest::addColumn<int>("linkOwner");
    QTest::addColumn<bool>("followed");

    // The test runs as root (0); 1234 is another user.
    QTest::newRow("sticky, anyone writes: another user's link refused") << 01777 << 0 << 1234 << false;
    QTest::newRow("sticky, anyone writes: my own link followed") << 01777 << 0 << 0 << true;
    QTest::newRow("sticky, anyone writes: the folder owner's link followed") << 01777 << 1234 << 1234 << true;
    QTest::newRow("anyone writes, not sticky: followed") << 0777 << 0 << 1234 << true;
    QTest::newRow("sticky, only its owner writes: followed") << 01755 << 0 << 1234 << true;
}

void TestPosixFiles::writeThroughLinkInSharedFolder()
{
    // As the kernel's protected_symlinks rule would have it, whatever the
    // system's setting (it is off on some machines): a link that another user
    // planted in a folder like /tmp never redirects a write.
    QFETCH(int, folderMode);
    QFETCH(int, folderOwner);
    QFETCH(int, linkOwner);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("giving a link to another owner needs root");
    const std::string shared = m_folder + "/shared";
    const std::string precious = m_folder + "/precious.txt";
    const std::string link = shared + "/shot.BMP";
    writeFile(precious, counting(10, 3));
    QCOMPARE(::mkdir(shared.c_str(), 0700), 0);
    QCOMPARE(::chown(shared.c_str(), static_cast<uid_t>(folderOwner), 0), 0);
    // Set by chmod() after the owner, because mkdir() would have the umask take bits away from a
    // mode like 01777.
    QCOMPARE(::chmod(shared.c_str(), static_cast<mode_t>(folderMode)), 0);
    QCOMPARE(::symlink(precious.c_str(), link.c_str()), 0);
    // lchown() gives away the link itself; chown() would follow it and change the owner of the
    // file it leads to.
    QCOMPARE(::lchown(link.c_str(), static_cast<uid_t>(linkOwner), 0), 0);

    const WriteResult written = m_files.writeWhole(link, counting(25398, 1));
    // The check made without writing must come to the same verdict as the write.
    QCOMPARE(m_files.canCreate(link).written(), followed);
    if (followed) {
        // A default WriteResult stands for a write that succeeded without any failure to report.
        QCOMPARE(written, WriteResult{});
        QCOMPARE(readFile(precious), counting(25398, 1));
        return;
    }
    QCOMPARE(written.outcome, WriteOutcome::CannotCreate);
    QCOMPARE(FailureText(written.failure),
             "Permission denied: a symbolic link that another user made in a folder anyone may write is not followed");
    QCOMPARE(readFile(precious), counting(10, 3));
    QCOMPARE(namesIn(QFile::decodeName(shared.c_str())), QByteArrayList{"shot.BMP"});
    // A link to such a link is refused alike.
    const std::string outer = m_folder + "/outer.BMP";
    // This link lies in the scratch folder, outside the shared one, so it may be followed itself.
    // The refusal has to come from the second link on the way, which a check of the first name
    // alone would let through.
    QCOMPARE(::symlink(link.c_str(), outer.c_str()), 0);
    QCOMPARE(m_files.writeWhole(outer, counting(25398, 1)).failure, written.failure);
    QCOMPARE(readFile(precious), counting(10, 3));
}

// fs.protected_symlinks off while it lives, as on machines where it is, so
// that only our own rule can refuse a link; put back as it was.
class LinksUnprotected
{
public:
    LinksUnprotected()
    {
        // If the setting cannot be read, m_before stays EOF and the destructor puts nothing back.
        if (std::FILE *setting = std::fopen(Setting, "r")) {
            m_before = std::fgetc(setting);
            std::fclose(setting);
        }
        // The setting holds for the whole system, not for this process alone, so it is written
        // only if it is not off already.
        if (m_before != '0')
            write('0');
    }
    // Runs on an early return from a failed check as well, so the machine gets its own value back.
    ~LinksUnprotected()
    {
        if (m_before != EOF && m_before != '0')
            write(static_cast<char>(m_before));
    }
    // A copy would write the old value back while the first object still needs the setting off.
    LinksUnprotected(const LinksUnprotected &) = delete;
    LinksUnprotected &operator=(const LinksUnprotected &) = delete;

private:
    // Needs root. Without it the file does not open and nothing changes, so the test checks for
    // root before it makes the object.
    static void write(char value)
    {
        if (std::FILE *setting = std::fopen(Setting, "w")) {
            std::fputc(value, setting);
            std::fclose(setting);
        }
    }
    static constexpr const char *Setting = "/proc/sys/fs/protected_symlinks";
    // EOF stands for a setting that was not read, distinct from the character '0'.
    int m_before = EOF;
};

// Takes the rows of the write test as they are, so a change to the rule has to hold for reading
// and writing alike.
void TestPosixFiles::readThroughLinkInSharedFolder_data()
{
    writeThroughLinkInSharedFolder_data();
}

void TestPosixFiles::readThroughLinkInSharedFolder()
{
    // The same rule for reading: another user's link in a folder like /tmp never
    // leads a read to a file that only we may read.
    QFETCH(int, folderMode);
    QFETCH(int, folderOwner);
    QFETCH(int, linkOwner);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("giving a link to another owner needs root");
    // Made after the check for root and kept to the end of the function. With the kernel's own
    // rule on, a refusal could come from the system and would prove nothing about PosixFiles.
    const LinksUnprotected unprotected;
    const std::string shared = m_folder + "/shared";
    const std::string secret = m_folder + "/secret.grb";
    const std::string link = shared + "/pic.grb";
    const std::string outer = m_folder + "/outer.grb";
    writeFile(secret, counting(2194, 3));
    QCOMPARE(::chmod(secret.c_str(), 0600), 0);
    QCOMPARE(::mkdir(shared.c_str(), 0700), 0);
    QCOMPARE(::chown(shared.c_str(), static_cast<uid_t>(folderOwner), 0), 0);
    QCOMPARE(::chmod(shared.c_str(), static_cast<mode_t>(folderMode)), 0);
    QCOMPARE(::symlink(secret.c_str(), link.c_str()), 0);
    QCOMPARE(::lchown(link.c_str(), static_cast<uid_t>(linkOwner), 0), 0);
    QCOMPARE(::symlink(link.c_str(), outer.c_str()), 0);

    // The link itself, and a link to it, for either access.
    for (const std::string &name : {link, outer}) {
        // Neither access gets an exception: opening only for reading would still show the contents
        // of a private file.
        for (const OpenAccess access : {OpenAccess::ReadOnly, OpenAccess::ReadWrite}) {
            const OpenedFile opened = m_files.openExisting(name, access);
            if (followed) {
                QVERIFY2(opened.file, name.c_str());
                Bytes read(2194);
                QCOMPARE(opened.file->read(read).count, read.size());
                QCOMPARE(read, counting(2194, 3));
                continue;
            }
            QVERIFY2(!opened.file, name.c_str());
            // EACCES alone could come from an ordinary lack of rights; unsafeLink marks the
            // refusal as one of the link rule.
            QCOMPARE(opened.failure,
                     (FileFailure{.error = EACCES, .folderMissing = false, .notAFile = false, .unsafeLink = true}));
        }
    }
}

void TestPosixFiles::writeTarget_data()
{
    QTest::addColumn<QByteArray>("link");   // what SHOT.BMP is made a symbolic link to; empty: no link
    QTest::addColumn<QByteArray>("target"); // where a write lands, below the scratch folder
    QTest::addColumn<bool>("written");      // the write makes that file

    QTest::newRow("no link") << QByteArray() << QByteArray("SHOT.BMP") << true;
    QTest::newRow("a link to a file not made yet") << QByteArray("OTHER.BMP") << QByteArray("OTHER.BMP") << true;
    // SHOT.BMP leads to HOP.BMP and that one to sub/END.BMP, which is not there yet: two steps,
    // with the end in another folder.
    QTest::newRow("a link to a link to nothing yet") << QByteArray("HOP.BMP") << QByteArray("sub/END.BMP") << true;
    // The path is worked out even though a write there must fail, since its folder does not exist.
    QTest::newRow("a link into a missing folder") << QByteArray("none/X.BMP") << QByteArray("none/X.BMP") << false;
}

void TestPosixFiles::writeTarget()
{
    // A link leads a write to where it points, made there when it is not yet:
    // the batch's plan sees the name that a picture really takes.
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, target);
    QFETCH(bool, written);
    QCOMPARE(::mkdir((m_folder + "/sub").c_str(), 0755), 0);
    // A relative target counts from the folder of the link, not from the working directory, so
    // HOP.BMP leads to sub/END.BMP below the scratch folder.
    QCOMPARE(::symlink("sub/END.BMP", (m_folder + "/HOP.BMP").c_str()), 0);
    const std::string name = m_folder + "/SHOT.BMP";
    if (!link.isEmpty())
        QCOMPARE(::symlink(link.constData(), name.c_str()), 0);

    const std::string expected = m_folder + "/" + target.toStdString();
    QCOMPARE(m_files.writeTarget(name).path, expected);
    // A name without a file yet has a path but no identity.
    QVERIFY(!m_files.writeTarget(name).file);
    QCOMPARE(m_files.writeWhole(name, counting(25398, 1)).written(), written);
    // Where the write had to fail nothing was made, and readFile() gives no bytes for a missing
    // file.
    QCOMPARE(readFile(expected), written ? counting(25398, 1) : Bytes{});
    // Once made, the file at the end of the links, not a link on the way.
    const WriteTarget made = m_files.writeTarget(name);
    QCOMPARE(made.path, expected);
    // For the row that cannot be written both sides are empty, so the next line checks that an
    // identity is there exactly when the file was made.
    QCOMPARE(made.file, m_files.identity(expected));
    QCOMPARE(made.file.has_value(), written);
}

// Replacing the file would give SCREEN.BMP a new inode and leave OTHER.BMP with the old picture,
// so a file with several names is written in place. The old picture is the longer one, so the
// write must also cut the file.
void TestPosixFiles::writeKeepsHardLinks()
{
    // Every name of the file sees the new picture.
    const std::string name = m_folder + "/SCREEN.BMP";
    const std::string other = m_folder + "/OTHER.BMP";
    writeFile(name, counting(40000, 1));
    QCOMPARE(::link(name.c_str(), other.c_str()), 0);
    struct stat before = {};
    QCOMPARE(::stat(name.c_str(), &before), 0);

    const Bytes bmp = counting(25398, 2);
    QCOMPARE(m_files.writeWhole(name, bmp).outcome, WriteOutcome::Written);
    QCOMPARE(readFile(name), bmp);
    QCOMPARE(readFile(other), bmp);
    struct stat after = {};
    QCOMPARE(::stat(name.c_str(), &after), 0);
    // The same inode before and after proves that the bytes went into the old file.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(namesIn(m_dir->path()), (QByteArrayList{"OTHER.BMP", "SCREEN.BMP"}));
}

void TestPosixFiles::writeInPlaceAsNobody_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("expected");
    QTest::newRow("writable file in a folder the user may not write") << false << "written";
    QTest::newRow("the same on a full disk") << true << "short-write";
}

void TestPosixFiles::writeInPlaceAsNobody()
{
    // The user nobody may write the file but not its folder, so no new file can
    // be made beside it: the file is written where it is.
    QFETCH(bool, fullDisk);
    QFETCH(QString, expected);
    std::string folder = m_folder;
    std::unique_ptr<TmpfsMount> mount;
    if (fullDisk) {
        folder = m_folder + "/small";
        // The mode 0755 keeps nobody from making files in the mount's top folder, as in the
        // scratch folder of the other row.
        mount = mountIn(folder, "size=40k,mode=0755");
        if (!mount->mounted())
            QSKIP(qPrintable(mount->reason()));
    }
    const std::string name = folder + "/SCREEN.BMP";
    const Bytes old = counting(300, 5);
    writeFile(name, old);
    ::chmod(name.c_str(), 0666);
    // With 4 KiB pages the old file takes 1 page of 10 and the filler 8. One is left, while the
    // new picture needs 7.
    if (fullDisk)
        writeFile(folder + "/filler", Bytes(std::size_t{30} * 1024, 0));
    const QByteArrayList before = namesIn(QFile::decodeName(folder.c_str()));

    QString reason;
    const QString result =
        runAsNobody(QStringLiteral(FILES_PROBE),
                    {QStringLiteral("write"), QFile::decodeName(name.c_str()), QStringLiteral("25398")}, reason);
    if (result.isNull())
        QSKIP(qPrintable(reason));
    QCOMPARE(result, expected);
    QCOMPARE(namesIn(QFile::decodeName(folder.c_str())), before);
    // Room is asked for before a byte is written: a full disk leaves the old picture whole.
    QCOMPARE(readFile(name), fullDisk ? old : Bytes(25398, 0x5A));
    struct stat status = {};
    QCOMPARE(::stat(name.c_str(), &status), 0);
    // Still root's: a file made anew by nobody would belong to nobody. With the unchanged mode
    // this shows that the old file itself was written.
    QCOMPARE(status.st_uid, 0u);
    QCOMPARE(status.st_mode & 07777, 0666u);
}

// Nobody may not write to the folder in any row, so the answer hangs on the old file's mode alone:
// 0666 lets others write, 0644 does not, and without a file there is nothing to write into.
void TestPosixFiles::canCreateAsNobody_data()
{
    QTest::addColumn<int>("oldMode"); // -1: no file before
    QTest::addColumn<QString>("expected");
    QTest::newRow("writable file in a folder the user may not write") << 0666 << "yes";
    QTest::newRow("file the user may only read") << 0644 << "no";
    QTest::newRow("new file in a folder the user may not write") << -1 << "no";
}

void TestPosixFiles::canCreateAsNobody()
{
    // The check before a capture agrees with the write that follows it.
    QFETCH(int, oldMode);
    QFETCH(QString, expected);
    const std::string name = m_folder + "/SCREEN.BMP";
    if (oldMode >= 0) {
        writeFile(name, counting(300, 5));
        ::chmod(name.c_str(), static_cast<mode_t>(oldMode));
    }
    // Compared afterwards, because the check must not leave a trial file behind.
    const QByteArrayList before = namesIn(m_dir->path());
    QString reason;
    const QString result = runAsNobody(QStringLiteral(FILES_PROBE),
                                       {QStringLiteral("can-create"), QFile::decodeName(name.c_str())}, reason);
    if (result.isNull())
        QSKIP(qPrintable(reason));
    QCOMPARE(result, expected);
    QCOMPARE(namesIn(m_dir->path()), before);
    if (oldMode >= 0)
        QCOMPARE(readFile(name), counting(300, 5));
}

void TestPosixFiles::writeWhileAnotherReplaces()
{
    // Another program writing the same names: between two looks at the name
    // its file may appear (renamed into place) or go. Each is an ordinary
    // replace, never a reason to refuse.
    const std::string name = m_folder + "/SCREEN.BMP";
    const std::string theirs = m_folder + "/theirs";
    // Declared before the thread that reads it, so it is destroyed after the thread has been
    // joined.
    std::atomic<bool> done{false};
    // Goes round without a pause: the name has a file after the rename and none after the unlink.
    // A jthread is joined when it goes out of scope, which ends only once `done` is set.
    std::jthread other([&] {
        while (!done) {
            writeFile(theirs, counting(100, 3));
            std::rename(theirs.c_str(), name.c_str());
            ::unlink(name.c_str());
        }
    });
    const Bytes bmp = counting(25398, 1);
    // Refusals are counted instead of checked in the loop: a check that failed there would return
    // before `done` is set, and the join would wait for ever.
    int refused = 0;
    // The gap between two looks at a name is short, so many rounds are needed to hit it.
    for (int i = 0; i < 3000; ++i)
        if (!m_files.writeWhole(name, bmp).written())
            ++refused;
    done = true;
    QCOMPARE(refused, 0);
}

void TestPosixFiles::batchNamesAtCommit_data()
{
    QTest::addColumn<bool>("memory");
    QTest::newRow("on a disk") << false;
    QTest::newRow("in memory") << true;
}

void TestPosixFiles::batchNamesAtCommit()
{
    // On a disk nothing takes its name before the commit; then everything
    // does, the link still pointing at its file. In memory, where there is
    // nothing to flush, each file takes its name at once.
    QFETCH(bool, memory);
    std::string folder = m_folder;
    std::unique_ptr<TmpfsMount> mount;
    if (memory) {
        folder = m_folder + "/memory";
        mount = mountIn(folder, "size=1m");
        if (!mount->mounted())
            QSKIP(qPrintable(mount->reason()));
    } else if (inMemory(m_folder)) {
        QSKIP("the scratch folder is in memory");
    }
    const std::string fresh = folder + "/NEW.BMP";
    const std::string old = folder + "/OLD.BMP";
    const std::string link = folder + "/LINK.BMP";
    writeFile(old, counting(100, 7));
    writeFile(folder + "/REAL.BMP", counting(50, 8));
    // The target is relative and so found beside the link, in whichever folder the row uses.
    QCOMPARE(::symlink("REAL.BMP", link.c_str()), 0);

    const std::unique_ptr<WriteBatch> batch = m_files.newWriteBatch();
    // The ids 4, 2, 9 are out of order on purpose: the commit below has to give them back as they
    // were staged.
    QCOMPARE(batch->stage(4, fresh, counting(25398, 1)).outcome, WriteOutcome::Written);
    QCOMPARE(batch->stage(2, old, counting(25398, 2)).outcome, WriteOutcome::Written);
    QCOMPARE(batch->stage(9, link, counting(25398, 3)).outcome, WriteOutcome::Written);
    // Before the commit a reader on a disk still finds the whole old picture under the old name.
    QCOMPARE(readFile(old), memory ? counting(25398, 2) : counting(100, 7));
    QCOMPARE(readFile(link), memory ? counting(25398, 3) : counting(50, 8));
    QCOMPARE(QFile::exists(QFile::decodeName(fresh.c_str())), memory);

    // Files in memory have their names already, yet their outcomes too are handed out here, so a
    // caller need not know which kind of file system it wrote to.
    QCOMPARE(outcomesOf(batch->commit()),
             (Outcomes{{4, WriteOutcome::Written}, {2, WriteOutcome::Written}, {9, WriteOutcome::Written}}));
    QCOMPARE(readFile(fresh), counting(25398, 1));
    QCOMPARE(readFile(old), counting(25398, 2));
    QCOMPARE(readFile(folder + "/REAL.BMP"), counting(25398, 3));
    struct stat status = {};
    QCOMPARE(::lstat(link.c_str(), &status), 0);
    QVERIFY(S_ISLNK(status.st_mode));
    QCOMPARE(namesIn(QFile::decodeName(folder.c_str())),
             (QByteArrayList{"LINK.BMP", "NEW.BMP", "OLD.BMP", "REAL.BMP"}));
    // A commit empties the batch, so a second one has nothing to report.
    QCOMPARE(outcomesOf(batch->commit()), Outcomes{});
}

void TestPosixFiles::batchOnTwoFileSystems()
{
    // Each file system is asked once whether it is in memory, and each answer
    // holds for its own files only: interleaved, the files in memory take their
    // names at once, and those on the disk at the commit.
    if (inMemory(m_folder))
        QSKIP("the scratch folder is in memory");
    const std::string memory = m_folder + "/memory";
    const std::unique_ptr<TmpfsMount> mount = mountIn(memory, "size=1m");
    if (!mount->mounted())
        QSKIP(qPrintable(mount->reason()));
    // Even places lie in memory and odd ones on the disk. An answer remembered from the file
    // before, whichever it was, would be wrong for the next one.
    const std::vector<std::string> names{memory + "/A.BMP", m_folder + "/B.BMP", memory + "/C.BMP",
                                         m_folder + "/D.BMP"};
    const std::unique_ptr<WriteBatch> batch = m_files.newWriteBatch();
    for (std::size_t i = 0; i < names.size(); ++i) {
        QCOMPARE(batch->stage(i, names[i], counting(300, static_cast<std::uint8_t>(i))).outcome, WriteOutcome::Written);
    }
    // Before the commit only the places 0 and 2, those in memory, have taken their names.
    for (std::size_t i = 0; i < names.size(); ++i)
        QCOMPARE(QFile::exists(QFile::decodeName(names[i].c_str())), i % 2 == 0);
    const Outcomes committed = outcomesOf(batch->commit());
    QCOMPARE(committed.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        QCOMPARE(readFile(names[i]), counting(300, static_cast<std::uint8_t>(i)));
}

void TestPosixFiles::batchStageFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<WriteOutcome>("expected");

    QTest::newRow("missing folder") << "missing folder" << WriteOutcome::CannotCreate;
    QTest::newRow("the name of a folder") << "folder" << WriteOutcome::CannotCreate;
    QTest::newRow("full disk") << "full disk" << WriteOutcome::ShortWrite;
}

void TestPosixFiles::batchStageFailure()
{
    // A file that fails is final at once and leaves nothing; the others of the
    // batch still take their names.
    QFETCH(QString, kind);
    QFETCH(WriteOutcome, expected);
    std::string name;
    std::unique_ptr<TmpfsMount> mount;
    // The same sizes as in writeFullDisk(): old picture and filler leave 1 page of 10, and the new
    // picture needs 7.
    if (kind == "full disk") {
        const std::string folder = m_folder + "/small";
        mount = mountIn(folder, "size=40k");
        if (!mount->mounted())
            QSKIP(qPrintable(mount->reason()));
        name = folder + "/SCREEN.BMP";
        writeFile(name, counting(25398, 5));
        writeFile(folder + "/filler", Bytes(std::size_t{8} * 1024, 0));
    } else {
        name = prepare(m_folder, kind);
    }
    const std::string good = m_folder + "/GOOD.BMP";
    const std::unique_ptr<WriteBatch> batch = m_files.newWriteBatch();
    // Staged before the file that fails, so that the failure finds another file already waiting in
    // the batch.
    QCOMPARE(batch->stage(0, good, counting(25398, 1)).outcome, WriteOutcome::Written);
    QCOMPARE(batch->stage(1, name, counting(25398, 2)).outcome, expected);
    // The commit reports the good file only: id 1 had its final answer from stage() and is not
    // reported twice.
    QCOMPARE(outcomesOf(batch->commit()), (Outcomes{{0, WriteOutcome::Written}}));
    QCOMPARE(readFile(good), counting(25398, 1));
    if (mount) {
        QCOMPARE(readFile(name), counting(25398, 5));
        QCOMPARE(namesIn(QFile::decodeName((m_folder + "/small").c_str())), (QByteArrayList{"SCREEN.BMP", "filler"}));
    }
    // The good file and the failed one could both have left a temporary here; its name would begin
    // with this prefix.
    for (const QByteArray &left : namesIn(m_dir->path()))
        QVERIFY2(!left.startsWith(".corvane-"), left.constData());
}

void TestPosixFiles::batchDroppedUncommitted()
{
    // A batch given up before its commit (an error, a stop) leaves the old
    // pictures and no new file.
    if (inMemory(m_folder))
        QSKIP("the scratch folder is in memory, where a batch waits for nothing");
    const std::string old = m_folder + "/OLD.BMP";
    writeFile(old, counting(100, 7));
    {
        // The inner block ends the batch's life without a commit, and its destructor has to take
        // the waiting files away before the checks below.
        const std::unique_ptr<WriteBatch> batch = m_files.newWriteBatch();
        QCOMPARE(batch->stage(0, old, counting(25398, 1)).outcome, WriteOutcome::Written);
        QCOMPARE(batch->stage(1, m_folder + "/NEW.BMP", counting(25398, 2)).outcome, WriteOutcome::Written);
    }
    QCOMPARE(readFile(old), counting(100, 7));
    QCOMPARE(namesIn(m_dir->path()), QByteArrayList{"OLD.BMP"});
}

void TestPosixFiles::batchHoldsNoDescriptorPerFile()
{
    // Files that wait for the commit hold no descriptor each: under a low
    // limit on descriptors a batch still takes many more files than the limit,
    // and flushes them all in one commit.
    if (inMemory(m_folder))
        QSKIP("the scratch folder is in memory, where a batch waits for nothing");
    struct rlimit saved = {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    // Only the soft limit goes down. The hard limit stays, so the old value can be set again
    // without special rights.
    low.rlim_cur = 32;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    constexpr std::size_t Files = 200;
    Outcomes outcomes;
    {
        const std::unique_ptr<WriteBatch> batch = m_files.newWriteBatch();
        for (std::size_t i = 0; i < Files; ++i) {
            // The result is tested with an `if`, since a failed check would return with the low
            // limit still in force. A stop before the last file leaves fewer than 200 outcomes,
            // and the comparison below then fails.
            const WriteResult staged = batch->stage(i, m_folder + "/S" + std::to_string(i) + ".BMP", counting(100, 1));
            if (!staged.written() || batch->full())
                break;
        }
        outcomes = outcomesOf(batch->commit());
    }
    // Put back before the results are judged, because the limit holds for the whole process and
    // the later tests need their descriptors.
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    Outcomes expected;
    for (std::size_t i = 0; i < Files; ++i)
        expected.emplace_back(i, WriteOutcome::Written);
    // The order is not the point here, so the outcomes are sorted by id to match the expected
    // list.
    std::sort(outcomes.begin(), outcomes.end());
    QCOMPARE(outcomes, expected);
    // Exactly 200 names: one for each picture, and no temporary beside them.
    QCOMPARE(namesIn(m_dir->path()).size(), qsizetype{Files});
}

// Something is removed only if its stamp is whole, of this boot and namespace, and of a run that
// is over, and if it is our own and of the kind looked for. The rows that stay each break one of
// these conditions, or are a folder that still holds a file.
void TestPosixFiles::leftByOverRuns_data()
{
    QTest::addColumn<QString>("stamp"); // whose run the name says it is
    QTest::addColumn<QString>("what");  // what is there under that name
    QTest::addColumn<int>("owner");
    QTest::addColumn<LeftBehind>("kind");
    QTest::addColumn<bool>("removed");

    // The test runs as root (0); 1234 is another user.
    constexpr LeftBehind Files = LeftBehind::Files;
    constexpr LeftBehind Folders = LeftBehind::Folders;
    QTest::newRow("temporary of a run that is over") << "over"
                                                     << "file" << 0 << Files << true;
    QTest::newRow("temporary of a run whose number is another's now") << "reused"
                                                                      << "file" << 0 << Files << true;
    QTest::newRow("temporary of a live run") << "live"
                                             << "file" << 0 << Files << false;
    QTest::newRow("this run's own temporary") << "own"
                                              << "file" << 0 << Files << false;
    QTest::newRow("temporary of another boot, maybe another machine's") << "other boot"
                                                                        << "file" << 0 << Files << false;
    QTest::newRow("temporary of another namespace") << "other namespace"
                                                    << "file" << 0 << Files << false;
    QTest::newRow("temporary without a stamp, of an older version") << "none"
                                                                    << "file" << 0 << Files << false;
    QTest::newRow("name not quite a stamp") << "malformed"
                                            << "file" << 0 << Files << false;
    QTest::newRow("another user's temporary") << "over"
                                              << "file" << 1234 << Files << false;
    QTest::newRow("a link under such a name, and where it leads") << "over"
                                                                  << "link" << 0 << Files << false;
    QTest::newRow("a folder where a temporary would be") << "over"
                                                         << "folder" << 0 << Files << false;
    // This folder is not quite empty: it holds folders and a link, as made in leftByOverRuns().
    // Those may go with it; the next row shows that a file may not.
    QTest::newRow("emptied scratch folder of a run that is over") << "over"
                                                                  << "folder" << 0 << Folders << true;
    QTest::newRow("scratch folder with a file left in it") << "over"
                                                           << "folder with a file" << 0 << Folders << false;
    QTest::newRow("scratch folder of a live run") << "live"
                                                  << "folder" << 0 << Folders << false;
    QTest::newRow("another user's scratch folder") << "over"
                                                   << "folder" << 1234 << Folders << false;
}

void TestPosixFiles::leftByOverRuns()
{
    // A run killed by SIGKILL cleans up nothing; a later one removes only what
    // it can prove was left by a run that is over.
    QFETCH(QString, stamp);
    QFETCH(QString, what);
    QFETCH(int, owner);
    QFETCH(LeftBehind, kind);
    QFETCH(bool, removed);
    if (owner != 0 && ::geteuid() != 0)
        QSKIP("giving a file to another owner needs root");
    const std::optional<std::string> own = RunStamp();
    QVERIFY(own);
    const std::string over = overRunStamp();
    std::string text;
    // The stamps are real ones, changed in one place: field 0 for another boot, field 1 for
    // another namespace, field 3 for another start time. The parent process serves as a run that
    // is certainly alive.
    if (stamp == "over")
        text = over;
    else if (stamp == "reused") // the parent lives, but started at another time
        text = withField(*RunStampOf(::getppid()), 3);
    else if (stamp == "live")
        text = *RunStampOf(::getppid());
    else if (stamp == "own")
        text = *own;
    else if (stamp == "other boot")
        text = withField(over, 0);
    else if (stamp == "other namespace")
        text = withField(over, 1);
    else if (stamp == "none")
        text = "Ab3dE6gH";
    else
        text = over.substr(0, over.rfind('-')) + "-x9";
    const std::string prefix = kind == LeftBehind::Files ? ".corvane-" : "corvane-demo-";
    // A full name is prefix, stamp and a last part, as in ".corvane-<stamp>-Ab3dE6gH". Without a
    // stamp it is just ".corvane-Ab3dE6gH", which says nothing about the run that made it.
    const std::string name = m_folder + "/" + prefix + text + (stamp == "none" ? "" : "-Ab3dE6gH");
    const std::string elsewhere = m_folder + "/elsewhere.BMP";
    writeFile(elsewhere, counting(10, 1));
    if (what == "file") {
        writeFile(name, counting(10, 2));
    } else if (what == "link") {
        QCOMPARE(::symlink(elsewhere.c_str(), name.c_str()), 0);
    } else {
        // Nested folders and a link that leads nowhere: what a scratch folder may still hold when
        // it counts as emptied.
        QCOMPARE(::mkdir(name.c_str(), 0700), 0);
        QCOMPARE(::mkdir((name + "/corvane").c_str(), 0755), 0);
        QCOMPARE(::mkdir((name + "/corvane/ports").c_str(), 0755), 0);
        QCOMPARE(::symlink("/dev/pts/999", (name + "/corvane/ports/com2").c_str()), 0);
        if (what == "folder with a file")
            writeFile(name + "/corvane/kept", counting(10, 3));
    }
    // Changes the owner of the name itself; in the row with a link, the file it leads to must keep
    // its own.
    QCOMPARE(::lchown(name.c_str(), static_cast<uid_t>(owner), 0), 0);

    RemoveLeftByOverRuns(m_folder, prefix, kind);
    struct stat status = {};
    // lstat() fails only when the name is gone. With stat(), a link whose target had been deleted
    // would look removed too.
    QCOMPARE(::lstat(name.c_str(), &status) != 0, removed);
    // Checked in every row, though it matters most for the link: removing must not reach through
    // it.
    QCOMPARE(readFile(elsewhere), counting(10, 1));
    if (what == "folder with a file")
        QCOMPARE(readFile(name + "/corvane/kept"), counting(10, 3));
}

void TestPosixFiles::writeRemovesKilledRunsTemporaries()
{
    // The first write into a folder takes away what a killed run left there,
    // and its own temporary carries its stamp, for the next run to judge.
    const std::string left = m_folder + "/.corvane-" + overRunStamp() + "-Ab3dE6gH";
    writeFile(left, counting(10, 2));
    QCOMPARE(m_files.writeWhole(m_folder + "/SCREEN.BMP", counting(25398, 1)), WriteResult{});
    // One name left proves two things at once: the killed run's temporary is gone, and so is the
    // one this write made.
    QCOMPARE(namesIn(QFile::decodeName(m_folder.c_str())), QByteArrayList{"SCREEN.BMP"});
}

void TestPosixFiles::folderRemovesKilledRunsParts()
{
    // A run killed while it wrote a screen leaves its part; the next opening
    // of the folder takes away only those of runs that are over.
    const std::string base = m_folder + "/data/share";
    const std::string history = base + "/corvane/history";
    // Opened once just to have the folders made; the parts are then planted in them by hand.
    QVERIFY(m_files.openFolder(base, Inside).folder);
    const std::string over = ".part-" + overRunStamp() + "-Ab3dE6gH";
    const std::string live = ".part-" + *RunStampOf(::getppid()) + "-Ab3dE6gH";
    const std::string older = ".part-Ab3dE6gH";
    // An ordinary screen lies among the parts, to show that the clean-up goes by name and leaves
    // the pictures alone.
    for (const std::string &name : {over, live, older, std::string("screen.grb")})
        writeFile(std::string(history).append("/").append(name), counting(2194, 4));
    const OpenedFolder opened = m_files.openFolder(base, Inside);
    QVERIFY(opened.folder);
    std::vector<std::string> names = opened.folder->names();
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (std::vector<std::string>{live, older, "screen.grb"}));
}

void TestPosixFiles::sameFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("same");

    QTest::newRow("the same name") << "same name" << true;
    QTest::newRow("a symbolic link to it") << "symbolic link" << true;
    QTest::newRow("a hard link to it") << "hard link" << true;
    QTest::newRow("another file") << "other file" << false;
    QTest::newRow("no file of the second name") << "missing" << false;
    QTest::newRow("the same name in other letters") << "other case" << false;
}

// The other files get the same bytes as the source, so equal contents cannot pass for the same
// file: only the identity counts.
void TestPosixFiles::sameFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, same);
    const std::string source = m_folder + "/SCREEN.GRB";
    writeFile(source, counting(2194, 1));
    std::string second = m_folder + "/SCREEN.BMP";
    if (kind == "same name")
        second = source;
    else if (kind == "symbolic link")
        QCOMPARE(::symlink("SCREEN.GRB", second.c_str()), 0);
    else if (kind == "hard link")
        QCOMPARE(::link(source.c_str(), second.c_str()), 0);
    else if (kind == "other file")
        writeFile(second, counting(2194, 1));
    else if (kind == "other case") {
        // On a file system that tells upper from lower case these are two files, and names that
        // look alike must not be taken for one.
        second = m_folder + "/screen.grb";
        writeFile(second, counting(2194, 1));
    }
    QCOMPARE(m_files.sameFile(source, second), same);
    // NOLINTNEXTLINE(readability-suspicious-call-argument): the names swapped on purpose
    QCOMPARE(m_files.sameFile(second, source), same);
}

void TestPosixFiles::folderMadePrivate()
{
    // A mask of 0 takes nothing away, so the private modes checked below must come from PosixFiles
    // itself and not from a strict mask.
    const Umask open(0);
    const std::string base = m_folder + "/data/share";
    OpenedFolder opened = m_files.openFolder(base, Inside);
    QVERIFY(opened.folder);
    QCOMPARE(opened.folder->status(), (FolderStatus{true, false}));
    // The base is made private as well, not just the folders below it.
    for (const std::string &folder : {base, base + "/corvane", base + "/corvane/history"})
        QCOMPARE(modeOf(folder), mode_t{0700});
    const Bytes bytes = counting(2194, 3);
    QVERIFY(opened.folder->write("screen.grb", bytes).written());
    QVERIFY(opened.folder->flush("screen.grb").written());
    QCOMPARE(modeOf(base + "/corvane/history/screen.grb"), mode_t{0600});
    // Nothing but the file itself: no part left behind.
    QCOMPARE(namesIn(QFile::decodeName((base + "/corvane/history").c_str())), QByteArrayList{"screen.grb"});
    QCOMPARE(opened.folder->names(), std::vector<std::string>{"screen.grb"});
    const EntryRead read = opened.folder->read("screen.grb", 2194);
    QCOMPARE(read.bytes, bytes);
    QCOMPARE(read.status, (FolderStatus{true, false}));
    QCOMPARE(opened.folder->remove("screen.grb"), FileFailure{});
    // Removing an entry that is already gone counts as success, so a caller may repeat a removal.
    QCOMPARE(opened.folder->remove("screen.grb"), FileFailure{});
    QVERIFY(opened.folder->names().empty());

    // Made by hand, open to all: the user's own folder is made private again.
    ::chmod((base + "/corvane/history").c_str(), 0755);
    // The folder is our own and others could only read it, so opening it mends the mode from 0755
    // to 0700. folderTrust() has the cases that are not mended.
    opened = m_files.openFolder(base, Inside);
    QVERIFY(opened.folder);
    QCOMPARE(modeOf(base + "/corvane/history"), mode_t{0700});
}

// The first value of the status turns false when a folder on the way is another user's, the second
// turns true when group or others may write to one. The outer folder counts as much as the inner
// one, since whoever may write to it could put another history in place.
void TestPosixFiles::folderTrust_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("change");
    QTest::addColumn<FolderStatus>("expected");

    QTest::newRow("history: others may write") << "corvane/history"
                                               << "chmod 0777" << FolderStatus{true, true};
    QTest::newRow("history: its group may write") << "corvane/history"
                                                  << "chmod 0770" << FolderStatus{true, true};
    QTest::newRow("history: another user's") << "corvane/history"
                                             << "chown nobody" << FolderStatus{false, false};
    QTest::newRow("corvane: others may write") << "corvane"
                                               << "chmod 0777" << FolderStatus{true, true};
    QTest::newRow("corvane: another user's") << "corvane"
                                             << "chown nobody" << FolderStatus{false, false};
}

void TestPosixFiles::folderTrust()
{
    QFETCH(QString, folder);
    QFETCH(QString, change);
    QFETCH(FolderStatus, expected);
    const std::string base = m_folder + "/data";
    QVERIFY(m_files.openFolder(base, Inside).folder);
    const std::string path = base + "/" + folder.toStdString();
    // Skips the six characters of "chmod " and reads the rest as octal, so "chmod 0770" gives
    // 0770. For "chown nobody" the result is 0 and is not used.
    const auto mode = static_cast<mode_t>(change.mid(6).toInt(nullptr, 8));
    if (change == "chown nobody") {
        if (::geteuid() != 0)
            QSKIP("giving a folder to nobody needs root");
        // 65534 is the usual number of nobody on Linux; here it just has to be someone other than
        // the user running the test.
        QCOMPARE(::chown(path.c_str(), 65534, 65534), 0);
    } else {
        QCOMPARE(::chmod(path.c_str(), mode), 0);
    }
    // The folder opens all the same: a doubtful one is reported through its status, and the caller
    // decides what to do with it.
    const OpenedFolder opened = m_files.openFolder(base, Inside);
    QVERIFY(opened.folder);
    QCOMPARE(opened.folder->status(), expected);
    // Not the user's to mend: left as it was.
    if (change.startsWith("chmod"))
        QCOMPARE(modeOf(path), mode);
}

void TestPosixFiles::folderNotThroughALink_data()
{
    QTest::addColumn<QString>("link");

    QTest::newRow("history is a link") << "corvane/history";
    QTest::newRow("corvane is a link") << "corvane";
}

void TestPosixFiles::folderNotThroughALink()
{
    QFETCH(QString, link);
    const std::string base = m_folder + "/data";
    const std::string elsewhere = m_folder + "/elsewhere";
    ::mkdir(elsewhere.c_str(), 0700);
    ::mkdir(base.c_str(), 0700);
    // For the row where history is the link, corvane has to be a real folder, or the link would
    // have nowhere to lie.
    if (link != "corvane")
        ::mkdir((base + "/corvane").c_str(), 0700);
    // The link leads to a private folder of our own, so owner and mode give no reason to refuse:
    // being a link is enough.
    QCOMPARE(::symlink(elsewhere.c_str(), (base + "/" + link.toStdString()).c_str()), 0);
    const OpenedFolder opened = m_files.openFolder(base, Inside);
    QVERIFY(!opened.folder);
    QCOMPARE(opened.failure.error, ELOOP);
    // Nothing may have been made on the other side before the link was noticed, not even the
    // history folder.
    QCOMPARE(namesIn(QFile::decodeName(elsewhere.c_str())), QByteArrayList{});
}

void TestPosixFiles::folderEntriesNotFollowed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<FileFailure>("failure");
    QTest::addColumn<int>("bytes");

    QTest::newRow("a link to a file elsewhere") << "link" << FileFailure{ELOOP} << 0;
    // No system error here, only the mark that the entry is not a plain file. Opening a pipe for
    // reading can wait for a writer, which must not hang a listing of old screens.
    QTest::newRow("a named pipe: no wait for a writer") << "pipe" << FileFailure{0, false, true} << 0;
    QTest::newRow("a folder") << "folder" << FileFailure{0, false, true} << 0;
    // Asked for 2194 bytes, the read gives 2195 of the 5000: enough to tell that the file is too
    // long without loading all of it.
    QTest::newRow("a file longer than asked: one byte more") << "long" << FileFailure{} << 2195;
    QTest::newRow("missing") << "missing" << FileFailure{ENOENT} << 0;
}

void TestPosixFiles::folderEntriesNotFollowed()
{
    QFETCH(QString, kind);
    QFETCH(FileFailure, failure);
    QFETCH(int, bytes);
    const std::string base = m_folder + "/data";
    const OpenedFolder opened = m_files.openFolder(base, Inside);
    QVERIFY(opened.folder);
    // Placed in the folder after it was opened and by other means than its own write(), as another
    // program might do.
    const std::string entry = base + "/corvane/history/entry.grb";
    const std::string outside = m_folder + "/outside.grb";
    writeFile(outside, counting(2194, 1));
    if (kind == "link")
        QCOMPARE(::symlink(outside.c_str(), entry.c_str()), 0);
    else if (kind == "pipe")
        QCOMPARE(::mkfifo(entry.c_str(), 0600), 0);
    else if (kind == "folder")
        QCOMPARE(::mkdir(entry.c_str(), 0700), 0);
    else if (kind == "long")
        writeFile(entry, counting(5000, 2));
    const EntryRead read = opened.folder->read("entry.grb", 2194);
    QCOMPARE(read.failure, failure);
    QCOMPARE(read.bytes.size(), static_cast<std::size_t>(bytes));
    // A write to a link's name replaces the link, never the file it leads to.
    if (kind == "link") {
        // The new file takes over the name, so the link is gone afterwards and the bytes it led to
        // are untouched.
        QVERIFY(opened.folder->write("entry.grb", counting(10, 9)).written());
        QCOMPARE(readFile(outside), counting(2194, 1));
    }
}

void TestPosixFiles::folderWriteFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<WriteOutcome>("outcome");
    QTest::addColumn<int>("error");

    QTest::newRow("a read-only mount") << "read-only" << WriteOutcome::CannotCreate << EROFS;
    QTest::newRow("the folder gone") << "gone" << WriteOutcome::CannotCreate << ENOENT;
    QTest::newRow("a folder under the name") << "folder" << WriteOutcome::CannotCreate << EISDIR;
}

void TestPosixFiles::folderWriteFailure()
{
    QFETCH(QString, kind);
    QFETCH(WriteOutcome, outcome);
    QFETCH(int, error);
    const std::string base = m_folder + "/mount";
    std::unique_ptr<TmpfsMount> mount;
    if (kind == "read-only") {
        mount = mountIn(base, "size=64k");
        if (!mount->mounted())
            QSKIP(qPrintable(mount->reason()));
    }
    // Opened while all is still well; the trouble comes afterwards, so it is the write that has to
    // notice it and not the opening.
    const OpenedFolder opened = m_files.openFolder(base, Inside);
    QVERIFY(opened.folder);
    const std::string history = base + "/corvane/history";
    // The three ways to fail: no writing on the mount, the opened folder removed, and a folder
    // standing under the file's own name.
    if (kind == "read-only")
        QVERIFY(mount->makeReadOnly());
    else if (kind == "gone")
        QCOMPARE(::rmdir(history.c_str()), 0);
    else if (kind == "folder")
        QCOMPARE(::mkdir((history + "/screen.grb").c_str(), 0700), 0);
    const WriteResult result = opened.folder->write("screen.grb", counting(2194, 5));
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.failure.error, error);
    // The folder under that name is still there and alone: the part written for the new screen was
    // taken away again.
    if (kind == "folder")
        QCOMPARE(namesIn(QFile::decodeName(history.c_str())), QByteArrayList{"screen.grb"});
}

void TestPosixFiles::folderFullThenRoom()
{
    const std::string base = m_folder + "/mount";
    // With 4 KiB pages there are 4, and a file of 2194 bytes takes a whole one, so the folder is
    // full after a few screens. The limit of 100 in the loop is only there so that it ends.
    const std::unique_ptr<TmpfsMount> mount = mountIn(base, "size=16k");
    if (!mount->mounted())
        QSKIP(qPrintable(mount->reason()));
    const OpenedFolder opened = m_files.openFolder(base, Inside);
    QVERIFY(opened.folder);
    std::vector<std::string> written;
    WriteResult result;
    for (int n = 0; n < 100; ++n) {
        const std::string name = "screen-" + std::to_string(n) + ".grb";
        result = opened.folder->write(name, counting(2194, static_cast<std::uint8_t>(n)));
        if (!result.written())
            break;
        // Only names whose write succeeded are kept; the one that did not fit must not show up in
        // the listing below.
        written.push_back(name);
    }
    // The disk filling up is reported as bytes that did not fit, with the system's own error
    // beside it.
    QCOMPARE(result.outcome, WriteOutcome::ShortWrite);
    QCOMPARE(result.failure.error, ENOSPC);
    QVERIFY(!written.empty());
    // Each file written whole, and nothing left of the one that did not fit.
    QByteArrayList expected;
    for (const std::string &name : written) {
        // Asked for just the size of a screen, the read would give 2195 for a longer file and less
        // for a cut one, so 2194 means whole.
        QCOMPARE(opened.folder->read(name, 2194).bytes.size(), std::size_t{2194});
        expected << QByteArray::fromStdString(name);
    }
    std::sort(expected.begin(), expected.end());
    QCOMPARE(namesIn(QFile::decodeName((base + "/corvane/history").c_str())), expected);
    // One page becomes free, and the same opened folder must be able to use it: a failed write
    // does not leave it unusable.
    QCOMPARE(opened.folder->remove(written.front()), FileFailure{});
    QVERIFY(opened.folder->write("again.grb", counting(2194, 7)).written());
    QCOMPARE(opened.folder->read("again.grb", 2194).bytes, counting(2194, 7));
}

QTEST_GUILESS_MAIN(TestPosixFiles)
#include "tst_posix_files.moc"
