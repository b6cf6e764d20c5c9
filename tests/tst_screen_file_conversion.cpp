// SPDX-License-Identifier: MIT
#include "command_error.h"
#include "fake_files.h"
#include "fake_open_dialog.h"
#include "helpers/screen_oracle.h"
#include "image_bitmap.h"
#include "in_out_error.h"
#include "picture_file.h"
#include "screen_file_conversion.h"

#include <QTest>

#include <cerrno>

// QTest keeps column values in QVariant, so both enums must be declared as metatypes, outside the
// unnamed namespace, before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(ScreenKind)
Q_DECLARE_METATYPE(WriteOutcome)

namespace {

using Bytes = std::vector<std::uint8_t>;
using Log = std::vector<std::string>;

// A screen file whose planes differ, so that the two-level reading (plane 0 in
// both planes) and the four-level one give different pictures.
Bytes screenFile(std::size_t size)
{
    Bytes bytes(size);
    // Header bytes count up from 0xC0. After them the value depends on the position, and from byte
    // 1106, where plane 1 begins, it is also XORed with 0x5A. Byte 18, the first of plane 0, is
    // 666 + 1 = 667, cut to 0x9B; byte 1106 is 40922 + 65, cut to 0x1B, and becomes 0x41.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i < 18 ? 0xC0 + i : (i * 37 + i / 17) ^ (i >= 1106 ? 0x5A : 0));
    return bytes;
}

// Takes a copy, so a picture saved before a conversion can still be compared after it.
Bytes pixels(const ImageBitmap &picture)
{
    return Bytes(picture.rgbData(), picture.rgbData() + ImageBitmap::ByteCount);
}

} // namespace

// Runs ConvertScreenFile() from the dialog to the BMP file without touching the disk. The fake
// dialog hands out the queued answers, and the fake files hold contents and planned failures in
// maps and log each operation. The tests then compare the picture, the stored files and the log.
class TestScreenFileConversion : public QObject
{
    Q_OBJECT

private slots:
    void conversion_data();
    void conversion();
    void dialogFileName();
    void failedConversionKeepsPicture();
};

// `drawn` and `written` are separate columns because the picture is drawn before the BMP file is
// saved: a failed save leaves the new picture in place, while a failed read changes nothing.
void TestScreenFileConversion::conversion_data()
{
    QTest::addColumn<ScreenKind>("kind");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("fileSize");  // -1: no such file
    QTest::addColumn<int>("openError"); // errno of a failed open, 0 for none
    QTest::addColumn<int>("readError"); // errno of a failed read, 0 for none
    QTest::addColumn<WriteOutcome>("save");
    QTest::addColumn<bool>("linkedOutput");  // the output name is a link to the source
    QTest::addColumn<QByteArray>("message"); // the error, empty for none
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<bool>("written");

    const auto ok = WriteOutcome::Written;
    const auto gray = ScreenKind::FourLevel, mono = ScreenKind::TwoLevel;
    QTest::newRow("gray file") << gray << QByteArray("/d/SCREEN.GRB") << 2194 << 0 << 0 << ok << false << QByteArray()
                               << true << true;
    QTest::newRow("gray file, longer") << gray << QByteArray("/d/SCREEN.GRB") << 4000 << 0 << 0 << ok << false
                                       << QByteArray() << true << true;
    QTest::newRow("mono file") << mono << QByteArray("/d/SCREEN.GRB") << 1106 << 0 << 0 << ok << false << QByteArray()
                               << true << true;
    QTest::newRow("gray file through the mono command")
        << mono << QByteArray("/d/SCREEN.GRB") << 2194 << 0 << 0 << ok << false << QByteArray() << true << true;
    QTest::newRow("mono file through the gray command")
        << gray << QByteArray("/d/SCREEN.GRB") << 1106 << 0 << 0 << ok << false
        << QByteArray("Lecture au delà de la fin de fichier") << false << false;
    QTest::newRow("empty file") << mono << QByteArray("/d/SCREEN.GRB") << 0 << 0 << 0 << ok << false
                                << QByteArray("Lecture au delà de la fin de fichier") << false << false;
    // No open error is planned here: the name is simply not in the fake's contents, and that alone
    // must give "Fichier non trouvé".
    QTest::newRow("missing file") << gray << QByteArray("/d/NONE.GRB") << -1 << 0 << 0 << ok << false
                                  << QByteArray("Fichier non trouvé") << false << false;
    QTest::newRow("missing folder") << gray << QByteArray("/none/SCREEN.GRB") << -1 << ENOENT << 0 << ok << false
                                    << QByteArray("Nom de fichier incorrect") << false << false;
    QTest::newRow("read-only file") << gray << QByteArray("/d/SCREEN.GRB") << 2194 << EACCES << 0 << ok << false
                                    << QByteArray("Accès au fichier refusé") << false << false;
    QTest::newRow("read error") << gray << QByteArray("/d/SCREEN.GRB") << 2194 << 0 << EIO << ok << false
                                << QByteArray("Erreur E/S 1005") << false << false;
    QTest::newRow("BMP can't be created: picture drawn")
        << gray << QByteArray("/d/SCREEN.GRB") << 2194 << 0 << 0 << WriteOutcome::CannotCreate << false
        << QByteArray("Ne peut créer le fichier /d/SCREEN.BMP") << true << false;
    QTest::newRow("disk full: picture drawn")
        << mono << QByteArray("/d/SCREEN.GRB") << 1106 << 0 << 0 << WriteOutcome::ShortWrite << false
        << QByteArray("Erreur d'écriture dans le flux") << true << false;
    // The output name equals the source name, so saving would destroy the source. The log check
    // still expects the source to be opened, read and closed; the picture stays as it was and no
    // write is tried.
    QTest::newRow("source already named .BMP")
        << gray << QByteArray("/d/SCREEN.BMP") << 2194 << 0 << 0 << ok << false
        << QByteArray("Le fichier BMP /d/SCREEN.BMP remplacerait le fichier source") << false << false;
    QTest::newRow("output name links to the source")
        << gray << QByteArray("/d/SCREEN.GRB") << 2194 << 0 << 0 << ok << true
        << QByteArray("Le fichier BMP /d/SCREEN.BMP remplacerait le fichier source") << false << false;
    // Names are compared with case: the output is /d/screen.BMP, a different file from
    // /d/screen.bmp, so the conversion goes ahead.
    QTest::newRow("source in lower-case .bmp")
        << gray << QByteArray("/d/screen.bmp") << 2194 << 0 << 0 << ok << false << QByteArray() << true << true;
    QTest::newRow("spaces and accents") << gray << QByteArray("/mes écrans/écran 1.GRB") << 2194 << 0 << 0 << ok
                                        << false << QByteArray() << true << true;
    QTest::newRow("bytes that are not UTF-8")
        << mono << QByteArray("/d/\xff\xfe.GRB") << 1106 << 0 << 0 << ok << false << QByteArray() << true << true;
    // The file name keeps its raw bytes, but the message must be valid UTF-8: each of the two bad
    // bytes appears as U+FFFD, the bytes EF BF BD.
    QTest::newRow("bytes that are not UTF-8, in the error")
        << mono << QByteArray("/d/\xff\xfe.GRB") << 1106 << 0 << 0 << WriteOutcome::CannotCreate << false
        << QByteArray("Ne peut créer le fichier /d/\xef\xbf\xbd\xef\xbf\xbd.BMP") << true << false;
}

void TestScreenFileConversion::conversion()
{
    QFETCH(ScreenKind, kind);
    QFETCH(QByteArray, source);
    QFETCH(int, fileSize);
    QFETCH(int, openError);
    QFETCH(int, readError);
    QFETCH(WriteOutcome, save);
    QFETCH(bool, linkedOutput);
    QFETCH(QByteArray, message);
    QFETCH(bool, drawn);
    QFETCH(bool, written);

    const std::string name = source.toStdString();
    // Cutting at the last dot is enough here, since each source name in the rows has an extension.
    const std::string output = name.substr(0, name.rfind('.')) + ".BMP";
    FakeFiles files;
    Bytes content;
    if (fileSize >= 0) {
        content = screenFile(static_cast<std::size_t>(fileSize));
        files.content[name] = content;
    }
    // A planned open failure applies even when the content exists, as in the "read-only file" row.
    // The path prefix sets the missing-folder flag, which turns ENOENT into code 3 instead of 2.
    if (openError != 0)
        files.openFailures[name] = FileFailure{openError, source.startsWith("/none/")};
    if (readError != 0)
        files.readFailures[name] = FileFailure{readError, false};
    files.writeOutcomes[output] = save;
    if (linkedOutput)
        files.links.insert({name, output});
    FakeOpenDialog dialog;
    dialog.answer(name);
    ImageBitmap picture;
    const Bytes before = pixels(picture);

    std::string error;
    // The rows expect the texts of failed reads, such as "Erreur E/S 1005", through this one
    // handler, as well as those of refused or failed saves.
    try {
        ConvertScreenFile(kind, dialog, files, DrawInto(picture));
    } catch (const CommandError &caught) {
        error = caught.what();
    }

    QCOMPARE(QByteArray::fromStdString(error), message);
    // The source must be closed again on each path, including a failed read.
    QCOMPARE(files.openNow, 0);
    if (drawn)
        QCOMPARE(pixels(picture), pixels(RenderedScreenFile(kind, content)));
    else
        QCOMPARE(pixels(picture), before);
    if (fileSize >= 0)
        QCOMPARE(files.content.at(name), content); // the source is never changed
    // When the source is itself /d/SCREEN.BMP, the output name is found in the contents without
    // any write; the second condition keeps that from counting as written.
    QCOMPARE(files.content.contains(output) && output != name, written);
    if (written)
        QCOMPARE(files.content.at(output), EncodeBmp(picture));

    // Open, read and close the source; only then, if at all, write the BMP file.
    Log expected{"open " + name};
    // A failed open logs just the "open" line. A failed read still logs "read" and then "close".
    if (openError == 0 && fileSize >= 0)
        expected.insert(expected.end(), {"read " + name, "close " + name});
    // A write is logged when it is tried, not when it succeeds: the rows for CannotCreate and
    // ShortWrite expect this line too.
    if (drawn)
        expected.push_back("write " + output);
    QCOMPARE(files.log, expected);
}

void TestScreenFileConversion::dialogFileName()
{
    // "*.GRB" before every showing; after OK the chosen path stays until the next command; Cancel does nothing.
    FakeFiles files;
    files.content["/d/A.GRB"] = screenFile(2194);
    FakeOpenDialog dialog;
    // The answers are used up in order: OK, Cancel (nullopt), OK.
    dialog.answer("/d/A.GRB");
    dialog.answer(std::nullopt);
    dialog.answer("/d/A.GRB");
    ImageBitmap picture;

    ConvertScreenFile(ScreenKind::FourLevel, dialog, files, DrawInto(picture));
    QCOMPARE(dialog.fileName(), std::string("/d/A.GRB"));
    const Log afterFirst = files.log;
    const Bytes shown = pixels(picture);

    ConvertScreenFile(ScreenKind::TwoLevel, dialog, files, DrawInto(picture)); // cancelled
    // After Cancel the pattern remains in the dialog, not the path chosen the time before.
    QCOMPARE(dialog.fileName(), std::string("*.GRB"));
    QCOMPARE(files.log, afterFirst);
    QCOMPARE(pixels(picture), shown);

    ConvertScreenFile(ScreenKind::TwoLevel, dialog, files, DrawInto(picture));
    // The third showing follows a cancelled one and the second a successful one; both must start
    // from the pattern again.
    QCOMPARE(dialog.shownWith(), (std::vector<std::string>{"*.GRB", "*.GRB", "*.GRB"}));
    // A successful conversion logs four lines: open, read, close and write. With the cancelled one
    // adding none, 4 lines become 8.
    QCOMPARE(files.log.size(), 2 * afterFirst.size());
}

void TestScreenFileConversion::failedConversionKeepsPicture()
{
    FakeFiles files;
    files.content["/d/A.GRB"] = screenFile(2194);
    // With 1000 bytes the file is too short for either kind, so reading it as four levels fails.
    files.content["/d/SHORT.GRB"] = screenFile(1000);
    FakeOpenDialog dialog;
    dialog.answer("/d/A.GRB");
    dialog.answer("/d/SHORT.GRB");
    ImageBitmap picture;
    ConvertScreenFile(ScreenKind::FourLevel, dialog, files, DrawInto(picture));
    const Bytes shown = pixels(picture);
    // The picture now holds the first file's image rather than its initial state, so the next
    // check shows that a failed conversion neither clears nor half redraws it.
    QVERIFY_THROWS_EXCEPTION(EInOutError, ConvertScreenFile(ScreenKind::FourLevel, dialog, files, DrawInto(picture)));
    QCOMPARE(pixels(picture), shown);
    QVERIFY(!files.content.contains("/d/SHORT.BMP"));
}

QTEST_GUILESS_MAIN(TestScreenFileConversion)
#include "tst_screen_file_conversion.moc"
