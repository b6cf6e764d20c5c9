// SPDX-License-Identifier: MIT
#include "files.h"
#include "helpers/file_fixtures.h"
#include "in_out_error.h"
#include "posix_files.h"
#include "screen_file.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A failed check in here returns from this helper only: the test is marked as failed, but the
// calling test function runs on.
void writeFile(const std::string &name, const Bytes &bytes)
{
    FILE *out = std::fopen(name.c_str(), "wb");
    QVERIFY2(out, name.c_str());
    // An empty vector may hand out a null data(), so nothing is written; the "wb" open has already
    // made the file, with length 0.
    if (!bytes.empty())
        QCOMPARE(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
}

// The bytes vary with their position, so a read from the wrong offset shows. As 13 is odd, 256
// bytes in a row are all different, and i / 256 shifts each following block by one. With start 7,
// byte 0 is 7, byte 18 is 7 + 234 = 241, and byte 256 is 8 rather than 7 again.
Bytes counting(std::size_t size, std::uint8_t start)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(start + i * 13 + i / 256);
    return bytes;
}

// Copies the planes into a plain vector, so that they can be compared with slices cut from the
// file's bytes.
Bytes planesBytes(const ScreenPlanes &planes)
{
    return Bytes(planes.begin(), planes.end());
}

// Reads `name` as the kind asked for: the planes, or the code of the EInOutError.
int readScreen(bool gray, Files &files, const std::string &name, Bytes &planes,
               OpenAccess access = OpenAccess::ReadWrite)
{
    // Only EInOutError becomes a code; another exception leaves the helper and fails the test.
    // When a reader throws, the assignment never happens and `planes` keeps what the caller put in
    // it.
    try {
        planes = gray ? planesBytes(PlanesOf(ReadGrayScreenFile(files, name, access)))
                      : planesBytes(PlanesOf(ReadMonoScreenFile(files, name, access)));
    } catch (const EInOutError &error) {
        return error.code();
    }
    return 0;
}

} // namespace

// QTest runs init() and cleanup() around each data row, so a row starts in a new folder and many
// tests can reuse the name SCREEN.GRB. The file tests go through readScreen() and compare one
// number, where 0 stands for success; the tests of codes, messages and names touch no file.
class TestScreenFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void codeForCause_data();
    void codeForCause();
    void otherCausesMissTheTable();
    void messages_data();
    void messages();

    void readers_data();
    void readers();
    void headerIgnored();
    void kindBySize_data();
    void kindBySize();
    void failureCodes_data();
    void failureCodes();
    void readOnlyCodes_data();
    void readOnlyCodes();

    void bitmapFileName_data();
    void bitmapFileName();

private:
    // Replaced by init() for each row. It must stay alive until cleanup(), which takes the path to
    // remove from it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The path of m_dir as bytes, without a slash at the end, which is why the tests append
    // "/SCREEN.GRB".
    std::string m_folder;
    PosixFiles m_files;
};

void TestScreenFile::init()
{
    m_dir = NewScratchFolder();
    QVERIFY(m_dir->isValid());
    m_folder = bytesOf(m_dir->path());
}

// Runs after a failed or skipped row too, so the tests may return early without tidying up. The
// tree can hold folders, a pipe or a device node by then.
void TestScreenFile::cleanup()
{
    removeTree(m_dir->path());
}

void TestScreenFile::codeForCause_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("folderMissing");
    QTest::addColumn<int>("code");

    // ENOENT is the one cause tested with both values of the flag: the same errno gives 2 when the
    // file is missing and 3 when a folder on the way to it is.
    QTest::newRow("ENOENT, the file") << ENOENT << false << 2;
    QTest::newRow("ENOENT, a folder of the path") << ENOENT << true << 3;
    QTest::newRow("ENOTDIR") << ENOTDIR << false << 3;
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << false << 3;
    QTest::newRow("ELOOP") << ELOOP << false << 3;
    QTest::newRow("EMFILE") << EMFILE << false << 4;
    QTest::newRow("ENFILE") << ENFILE << false << 4;
    QTest::newRow("EACCES") << EACCES << false << 5;
    QTest::newRow("EPERM") << EPERM << false << 5;
    QTest::newRow("EROFS") << EROFS << false << 5;
    QTest::newRow("EISDIR") << EISDIR << false << 5;
    QTest::newRow("ETXTBSY") << ETXTBSY << false << 5;
    QTest::newRow("ENXIO") << ENXIO << false << 15;
    QTest::newRow("ENODEV") << ENODEV << false << 15;
    // Causes without a code of their own give 1000 + errno. The offset keeps them apart from the
    // table: on Linux EIO is itself 5, which unshifted would read as a refused access.
    QTest::newRow("EIO") << EIO << false << 1005;
    QTest::newRow("EAGAIN") << EAGAIN << false << 1011;
    QTest::newRow("ENOSPC") << ENOSPC << false << 1028;
}

void TestScreenFile::codeForCause()
{
    QFETCH(int, error);
    QFETCH(bool, folderMissing);
    QFETCH(int, code);
    QCOMPARE(EInOutError::CodeFor(FileFailure{error, folderMissing}), code);
}

// Walks through the errno values that codeForCause_data() doesn't map to a small code, and checks
// that none of them lands on one by accident.
void TestScreenFile::otherCausesMissTheTable()
{
    // Must list the same errno values as the rows above with codes 2 to 15. A cause given its own
    // code later has to be added here too, or the loop will expect 1000 + errno for it.
    const std::set<int> mapped{ENOENT, ENOTDIR, ENAMETOOLONG, ELOOP,   EMFILE, ENFILE, EACCES,
                               EPERM,  EROFS,   EISDIR,       ETXTBSY, ENXIO,  ENODEV};
    // No errno leads to 100: it is the code for a file that ends too early, as in readers_data().
    // It is listed so that no system error can pass for a short file.
    const std::set<int> table{2, 3, 4, 5, 15, 100};
    for (int error = 1; error < 512; ++error) {
        if (mapped.contains(error))
            continue;
        const int code = EInOutError::CodeFor(FileFailure{error, false});
        // Comes before the exact comparison because its message names the errno at fault.
        QVERIFY2(!table.contains(code), qPrintable(QStringLiteral("errno %1 gives %2").arg(error).arg(code)));
        QCOMPARE(code, 1000 + error);
    }
}

// Codes with a text of their own come first. The last three rows have none and fall back to
// "Erreur E/S" and the number; 1 and 101 lie right beside codes that do have a text.
void TestScreenFile::messages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("2") << 2 << "Fichier non trouvé";
    QTest::newRow("3") << 3 << "Nom de fichier incorrect";
    QTest::newRow("4") << 4 << "Trop de fichiers ouverts";
    QTest::newRow("5") << 5 << "Accès au fichier refusé";
    QTest::newRow("15") << 15 << "Lecteur incorrect";
    QTest::newRow("100") << 100 << "Lecture au delà de la fin de fichier";
    QTest::newRow("900") << 900 << "Ce n'est pas un fichier ordinaire";
    QTest::newRow("1") << 1 << "Erreur E/S 1";
    QTest::newRow("101") << 101 << "Erreur E/S 101";
    QTest::newRow("1005 (EIO)") << 1005 << "Erreur E/S 1005";
}

void TestScreenFile::messages()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    const EInOutError error(code);
    QCOMPARE(error.code(), code);
    // what() returns bytes, read here as UTF-8; the accents in texts such as "Accès au fichier
    // refusé" depend on it.
    QCOMPARE(QString::fromUtf8(error.what()), message);
}

// A file is an 18-byte header and then planes of 1088 bytes: one plane ends at 18 + 1088 = 1106,
// two end at 18 + 2176 = 2194. The rows sit on these limits and one byte below them; bytes beyond
// the planes are ignored, and a missing one gives 100.
void TestScreenFile::readers_data()
{
    QTest::addColumn<bool>("gray");
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<int>("code");

    QTest::newRow("gray, exactly 2194 bytes") << true << 2194 << 0;
    QTest::newRow("gray, a longer file") << true << 5000 << 0;
    QTest::newRow("gray, one byte short") << true << 2193 << 100;
    QTest::newRow("gray, a two-level file") << true << 1106 << 100;
    QTest::newRow("gray, header only") << true << 18 << 100;
    QTest::newRow("gray, empty") << true << 0 << 100;
    QTest::newRow("mono, exactly 1106 bytes") << false << 1106 << 0;
    QTest::newRow("mono, a longer file") << false << 1500 << 0;
    QTest::newRow("mono, a gray file: its plane 0") << false << 2194 << 0;
    QTest::newRow("mono, one byte short") << false << 1105 << 100;
    QTest::newRow("mono, empty") << false << 0 << 100;
}

void TestScreenFile::readers()
{
    QFETCH(bool, gray);
    QFETCH(int, fileSize);
    QFETCH(int, code);
    const std::string name = m_folder + "/SCREEN.GRB";
    const Bytes content = counting(static_cast<std::size_t>(fileSize), 7);
    writeFile(name, content);

    Bytes planes;
    QCOMPARE(readScreen(gray, m_files, name, planes), code);
    // Rows that fail have no planes to compare, and their files can be too short for the slices
    // below: an empty one has no byte 18.
    if (code != 0)
        return;
    Bytes expected;
    if (gray) {
        expected.assign(content.begin() + 18, content.begin() + 2194);
    } else {
        // A two-level file holds a single plane, which the reader returns twice. The result is
        // thus 2 × 1088 = 2176 bytes, as long as a four-level one.
        expected.assign(content.begin() + 18, content.begin() + 1106);
        expected.insert(expected.end(), content.begin() + 18, content.begin() + 1106);
    }
    QCOMPARE(planes, expected);
}

// Here the size alone picks the kind: from 2194 bytes four levels, from 1106 to 2193 two levels,
// below that code 100. A file of 2193 bytes is therefore no error, though the gray reader refuses
// it in readers_data().
void TestScreenFile::kindBySize_data()
{
    QTest::addColumn<int>("fileSize"); // -1: no file
    QTest::addColumn<QString>("read"); // gray, mono, or the code

    QTest::newRow("2194 bytes: four levels") << 2194 << "gray";
    QTest::newRow("longer: four levels") << 4000 << "gray";
    QTest::newRow("one byte short of four levels: two") << 2193 << "mono";
    QTest::newRow("1106 bytes: two levels") << 1106 << "mono";
    QTest::newRow("1105 bytes: too short") << 1105 << "100";
    QTest::newRow("empty") << 0 << "100";
    QTest::newRow("missing") << -1 << "2";
}

void TestScreenFile::kindBySize()
{
    QFETCH(int, fileSize);
    QFETCH(QString, read);
    const std::string name = m_folder + "/SCREEN.GRB";
    // The -1 of the missing file must be raised to 0 first: cast to std::size_t it would ask for
    // an enormous vector.
    const Bytes content = counting(static_cast<std::size_t>(std::max(fileSize, 0)), 3);
    if (fileSize >= 0)
        writeFile(name, content);
    QString result;
    Bytes planes;
    try {
        // Rows that are missing or under 1106 bytes are expected to throw here, before the slices
        // below reach past the end of `content`.
        planes = planesBytes(ReadScreenFileBySize(m_files, name));
        // The upper limit is capped at the file's size. For 1106 bytes this slice is 1088 long and
        // can't equal the 2176 bytes of the planes, so such a file is never taken for gray.
        Bytes gray(content.begin() + 18, content.begin() + std::min<std::ptrdiff_t>(fileSize, 2194));
        Bytes mono(content.begin() + 18, content.begin() + 1106);
        mono.insert(mono.end(), content.begin() + 18, content.begin() + 1106);
        result = planes == gray   ? QStringLiteral("gray")
                 : planes == mono ? QStringLiteral("mono")
                                  : QStringLiteral("?");
    } catch (const EInOutError &error) {
        result = QString::number(error.code());
    }
    QCOMPARE(result, read);
}

void TestScreenFile::headerIgnored()
{
    Bytes first = counting(2194, 1);
    Bytes second = first;
    // Changes each of the 18 header bytes: the new values run from 255 down to 238, while those of
    // counting() with start 1 go no higher than 1 + 17 * 13 = 222. The planes stay equal.
    for (std::size_t i = 0; i < 18; ++i)
        second[i] = static_cast<std::uint8_t>(0xFF - i);
    writeFile(m_folder + "/ONE.GRB", first);
    writeFile(m_folder + "/TWO.GRB", second);
    for (const bool gray : {true, false}) {
        Bytes one, two;
        // Both reads must return 0, or two empty results would compare as equal below.
        QCOMPARE(readScreen(gray, m_files, m_folder + "/ONE.GRB", one), 0);
        QCOMPARE(readScreen(gray, m_files, m_folder + "/TWO.GRB", two), 0);
        QCOMPARE(one, two);
    }
}

void TestScreenFile::failureCodes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");

    QTest::newRow("missing file") << "missing file" << 2;
    QTest::newRow("missing folder") << "missing folder" << 3;
    QTest::newRow("a file where a folder should be") << "file as folder" << 3;
    // The name is 300 bytes long, over the 255 that Linux file systems commonly allow for one part
    // of a path.
    QTest::newRow("name too long") << "name too long" << 3;
    // On Linux a plain read-only open() of a folder succeeds, yet this row wants 5 in both access
    // modes.
    QTest::newRow("a folder") << "folder" << 5;
    // What isn't a file of its own is refused once open, before anything is read;
    // a device whose driver is missing fails to open and keeps its code.
    QTest::newRow("a named pipe") << "named pipe" << 900;
    QTest::newRow("a device") << "device" << 900;
    QTest::newRow("a device without its driver") << "device without driver" << 15;
}

void TestScreenFile::failureCodes()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    // The "missing file" row matches no branch below, so this name is used without anything being
    // created.
    std::string name = m_folder + "/SCREEN.GRB";
    if (kind == "missing folder")
        name = m_folder + "/none/SCREEN.GRB";
    else if (kind == "file as folder") {
        writeFile(m_folder + "/plain", {1});
        name = m_folder + "/plain/SCREEN.GRB";
    } else if (kind == "name too long")
        name = m_folder + "/" + std::string(300, 'n');
    else if (kind == "folder")
        ::mkdir(name.c_str(), 0755);
    else if (kind == "named pipe")
        ::mkfifo(name.c_str(), 0644);
    else if (kind == "device" || kind == "device without driver") {
        // 1,5 is /dev/zero; major 240 is kept for local use and has no driver here.
        const dev_t device = kind == "device" ? makedev(1, 5) : makedev(240, 0);
        // QSKIP ends this row only; the other kinds still run for an ordinary user.
        if (::mknod(name.c_str(), S_IFCHR | 0666, device) != 0)
            QSKIP("making a device file needs root");
    }

    // The cause lies in the path, so access mode and reader must make no difference. Nothing
    // writes to the named pipe: an open for reading that waited for a writer would hang here.
    for (const OpenAccess access : {OpenAccess::ReadWrite, OpenAccess::ReadOnly}) {
        for (const bool gray : {true, false}) {
            Bytes planes;
            QCOMPARE(readScreen(gray, m_files, name, planes, access), code);
        }
    }
}

// The window opens for reading and writing and refuses a file it may only read;
// the command line opens for reading only.
void TestScreenFile::readOnlyCodes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("code");
    QTest::newRow("file on a read-only mount") << "mount" << false << 5;
    QTest::newRow("file the user may only read") << "read-only file" << false << 5;
    // Entering the folder is what fails, so this case gives 5 for a read-only open too, unlike the
    // mount and the read-only file.
    QTest::newRow("file in a folder the user may not enter") << "closed folder" << false << 5;
    QTest::newRow("read-only open: file on a read-only mount") << "mount" << true << 0;
    QTest::newRow("read-only open: file the user may only read") << "read-only file" << true << 0;
    QTest::newRow("read-only open: folder the user may not enter") << "closed folder" << true << 5;
}

// The mount rows read in this process, as a read-only mount stops even root from writing. The
// other rows rest on permission bits, which root bypasses, so a probe program does the opening as
// another user.
void TestScreenFile::readOnlyCodes()
{
    QFETCH(QString, how);
    QFETCH(bool, readOnly);
    QFETCH(int, code);
    const OpenAccess access = readOnly ? OpenAccess::ReadOnly : OpenAccess::ReadWrite;
    const Bytes content = counting(2194, 3);
    if (how == "mount") {
        const std::string mountPoint = m_folder + "/ro";
        ::mkdir(mountPoint.c_str(), 0755);
        TmpfsMount mount(QFile::decodeName(mountPoint.c_str()), QStringLiteral("size=64k"));
        if (!mount.mounted())
            QSKIP(qPrintable(mount.reason()));
        // The file has to be written before the mount is made read-only; afterwards it could not
        // be created.
        writeFile(mountPoint + "/SCREEN.GRB", content);
        QVERIFY(mount.makeReadOnly());
        Bytes planes;
        QCOMPARE(readScreen(true, m_files, mountPoint + "/SCREEN.GRB", planes, access), code);
        if (code == 0)
            QCOMPARE(planes, Bytes(content.begin() + 18, content.end()));
        return;
    }
    std::string name = m_folder + "/SCREEN.GRB";
    if (how == "closed folder") {
        ::mkdir((m_folder + "/closed").c_str(), 0700);
        name = m_folder + "/closed/SCREEN.GRB";
    }
    // Written first, then made readable for everyone and writable for no one. In the "closed
    // folder" rows only the folder, with mode 0700, can thus be what refuses the probe.
    writeFile(name, content);
    ::chmod(name.c_str(), 0444);
    QString reason;
    const QString result = runAsNobody(
        QStringLiteral(FILES_PROBE),
        {readOnly ? QStringLiteral("read") : QStringLiteral("open"), QFile::decodeName(name.c_str())}, reason);
    // A null result means that the probe gave no answer, which says nothing about the codes, so
    // the row is skipped with the reason.
    if (result.isNull())
        QSKIP(qPrintable(reason));
    // The probe answers with an errno and a 0 or 1 for a missing folder. "13 0" is EACCES on Linux
    // and becomes 5; errno 0 means success and is not passed to CodeFor().
    const QStringList parts = result.split(QLatin1Char(' '));
    QCOMPARE(parts.size(), 2);
    const int error = parts[0].toInt();
    QCOMPARE(error == 0 ? 0 : EInOutError::CodeFor(FileFailure{error, parts[1] == QLatin1String("1")}), code);
}

void TestScreenFile::bitmapFileName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("picture");

    QTest::newRow("SCREEN.GRB") << QByteArray("SCREEN.GRB") << QByteArray("SCREEN.BMP");
    QTest::newRow("no extension") << QByteArray("SCREEN") << QByteArray("SCREEN.BMP");
    QTest::newRow("empty extension") << QByteArray("SCREEN.") << QByteArray("SCREEN.BMP");
    QTest::newRow("two dots") << QByteArray("A.B.GRB") << QByteArray("A.B.BMP");
    // Only a dot after the last slash starts an extension, so the one in "v1.2" is left alone.
    QTest::newRow("dot in a folder's name") << QByteArray("v1.2/SCREEN") << QByteArray("v1.2/SCREEN.BMP");
    QTest::newRow("letters kept, extension upper case") << QByteArray("screen.grb") << QByteArray("screen.BMP");
    QTest::newRow("full path") << QByteArray("/home/a/SCREEN.GRB") << QByteArray("/home/a/SCREEN.BMP");
    QTest::newRow("already BMP") << QByteArray("/d/SCREEN.BMP") << QByteArray("/d/SCREEN.BMP");
    QTest::newRow("a colon is an ordinary character") << QByteArray("A:SCREEN") << QByteArray("A:SCREEN.BMP");
    // The backslash separates nothing, so the whole text is one file name. Its last dot follows
    // "V1", and all that comes after it is replaced.
    QTest::newRow("so is a backslash") << QByteArray("V1.2\\SCREEN") << QByteArray("V1.BMP");
    QTest::newRow("a name that is only an extension") << QByteArray("/d/.GRB") << QByteArray("/d/.BMP");
    QTest::newRow("spaces") << QByteArray("/mes docs/mon écran 1.GRB") << QByteArray("/mes docs/mon écran 1.BMP");
    // Names are handled as bytes, which is why the columns are QByteArray: a trip through QString
    // would not keep \xff\xfe.
    QTest::newRow("bytes that are not UTF-8") << QByteArray("/d\xe9/\xff\xfe.grb") << QByteArray("/d\xe9/\xff\xfe.BMP");
    QTest::newRow("empty") << QByteArray() << QByteArray(".BMP");
}

void TestScreenFile::bitmapFileName()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, picture);
    QCOMPARE(QByteArray::fromStdString(BitmapFileName(name.toStdString())), picture);
}

// Starts a QCoreApplication instead of a GUI one, so the tests run without a display.
QTEST_GUILESS_MAIN(TestScreenFile)
#include "tst_screen_file.moc"
