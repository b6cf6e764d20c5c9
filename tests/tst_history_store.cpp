// SPDX-License-Identifier: MIT
// The History on disk, in a folder of FakeFiles: what is written reads back
// whole and by session, what is not a whole screen of the History is left out
// and left alone, an untrusted folder is not used, and screens that can't be
// written wait in memory, told once, until there is room.
#include "fake_files.h"
#include "history_keeper.h"
#include "history_store.h"

#include <QTest>

#include <memory>
#include <string>
#include <vector>

// Runs HistoryStore, its file names and HistoryKeeper against folders held in memory, with entries
// built by entry() so that names and pictures come out the same at every run. Opened gives a test
// both the store and the fake folder behind it: the test acts through the store or a keeper, then
// looks at the folder's entries and log, or sets writeFailure to make writing fail. Tests with a
// keeper move the store into it, call settle() before most looks at the result, and lock the
// folder's mutex to lift a failure. The metatypes let data rows carry these types to QFETCH.
Q_DECLARE_METATYPE(FolderStatus)
Q_DECLARE_METATYPE(HistoryEntry)
Q_DECLARE_METATYPE(HistoryTrouble)

namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;
using Kind = FakeFolderState::Kind;

const std::string Home = "/home/u/.local/share";
const std::string FolderPath = Home + "/corvane/history";

// Fills the planes with a pattern that depends on n, so that mixed up screens compare unequal. The
// i / 7 term keeps the bytes from repeating every 256: bytes that far apart differ by 36 or 37.
// Numbers that are 256 apart would give the same picture.
ScreenPlanes screenNumbered(int n)
{
    ScreenPlanes planes{};
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 29 + i / 7 + static_cast<std::size_t>(n) * 53);
    return planes;
}

// Later starts a little over an hour after Earlier but has the smaller process number, 17 against
// 4242, so sorting by process instead of by start would show.
const HistorySession Earlier{TimePoint(1'767'225'600'000'000us), 4242};
const HistorySession Later{TimePoint(1'767'229'200'123'456us), 17};

// Place and process together number the picture: Earlier's place 0 gets 4242, Later's gets 17. The
// time is the session's start plus one second per place and 7 microseconds, so it never equals the
// start, even at place 0.
HistoryEntry entry(HistorySession session, std::uint32_t place, std::string source = "Com2", int frame = 0)
{
    return {screenNumbered(static_cast<int>(place) + static_cast<int>(session.process)),
            std::move(source),
            session.start + std::chrono::seconds(place) + 7us,
            session,
            place,
            frame};
}

bool sameEntries(const std::vector<HistoryEntry> &got, const std::vector<HistoryEntry> &expected)
{
    const auto same = [](const HistoryEntry &one, const HistoryEntry &other) {
        return one.planes == other.planes && one.source == other.source && one.time == other.time
               && one.session == other.session && one.place == other.place
               && one.frameMilliseconds == other.frameMilliseconds;
    };
    // The sizes go first: this form of std::equal would read past the end of expected if got were
    // longer.
    return got.size() == expected.size() && std::equal(got.begin(), got.end(), expected.begin(), same);
}

// Lists entries by file name for a failure message, as the name holds session, place, time, frame
// time and checksum in one line.
QString describe(const std::vector<HistoryEntry> &entries)
{
    QStringList lines;
    for (const HistoryEntry &e : entries)
        lines << QString::fromStdString(HistoryFileNameOf(e));
    return lines.join(QLatin1Char('\n'));
}

// A store on a new fake folder, as the window opens it.
struct Opened
{
    FakeFiles files;
    // Shared with files, so a test can still look into the folder after the store has been moved
    // into a keeper.
    std::shared_ptr<FakeFolderState> folder;
    std::unique_ptr<HistoryStore> store;

    Opened()
    {
        HistoryOpening opening = HistoryStore::Open(files, Home);
        store = std::move(opening.store);
        // at() throws unless Open has put a folder under exactly this path, so a changed location
        // fails here at once.
        folder = files.folders.at(FolderPath);
    }
};

} // namespace

class TestHistoryStore : public QObject
{
    Q_OBJECT

private slots:
    void writtenThenReadBack_data();
    void writtenThenReadBack();
    void eachFileIsAScreenFile();
    void longSourceCutAtACharacter();
    void namesReadBack_data();
    void namesReadBack();
    void notScreensLeftOutAndAlone_data();
    void notScreensLeftOutAndAlone();
    void untrustedOrMissingFolder_data();
    void untrustedOrMissingFolder();
    void updateRenames();
    void keptThenFlushedAndForgotten();
    void fullDiskThenRoom();
    void retriedWithoutANewScreen();
    void forgottenWhileWaiting();
    void troubleMessages_data();
    void troubleMessages();
};

void TestHistoryStore::writtenThenReadBack_data()
{
    QTest::addColumn<std::vector<HistoryEntry>>("written");
    QTest::addColumn<std::vector<HistoryEntry>>("expected");

    const HistoryEntry e0 = entry(Earlier, 0), e1 = entry(Earlier, 1, "SCRÈNE 1.GRB", 500), e2 = entry(Earlier, 2);
    // This source holds a dash, a percent sign, a slash and a space: the dash also parts the
    // fields of a file name, the percent sign starts an escape, and a slash can't stand in a name
    // at all.
    const HistoryEntry l0 = entry(Later, 0, "a-b%c/d e.grb", 5000), l1 = entry(Later, 1);
    QTest::newRow("one screen") << std::vector{e0} << std::vector{e0};
    QTest::newRow("sources and frame times as they were") << std::vector{e1, l0} << std::vector{e1, l0};
    QTest::newRow("places in order, whatever the order of writing")
        << std::vector{e2, e0, e1} << std::vector{e0, e1, e2};
    // Sessions come back by start and, within each, by place: writing l0, e0, l1, e1, e2 must load
    // as e0, e1, e2, l0, l1.
    QTest::newRow("two runs at once: by session, each in its order")
        << std::vector{l0, e0, l1, e1, e2} << std::vector{e0, e1, e2, l0, l1};
    QTest::newRow("nothing") << std::vector<HistoryEntry>{} << std::vector<HistoryEntry>{};
}

void TestHistoryStore::writtenThenReadBack()
{
    QFETCH(std::vector<HistoryEntry>, written);
    QFETCH(std::vector<HistoryEntry>, expected);
    Opened opened;
    for (const HistoryEntry &e : written)
        QVERIFY(opened.store->write(e).written());
    // Another run reads the folder afresh.
    FakeFiles again;
    // The same folder state under a second FakeFiles: nothing the first store may hold in memory
    // can help the load, just what is in the folder.
    again.folders[FolderPath] = opened.folder;
    const HistoryLoad load = HistoryStore::Open(again, Home).store->load();
    QVERIFY2(sameEntries(load.entries, expected), qPrintable(describe(load.entries)));
    QCOMPARE(load.skipped, std::size_t{0});
}

void TestHistoryStore::eachFileIsAScreenFile()
{
    Opened opened;
    const HistoryEntry e = entry(Later, 3);
    QVERIFY(opened.store->write(e).written());
    const std::vector<std::uint8_t> &bytes = opened.folder->entries.at(HistoryFileNameOf(e)).bytes;
    // 18 zero bytes, then the planes as they are, 2194 bytes in all. The sizes are written out
    // here rather than taken from the encoder, so that a change of format fails the test.
    QCOMPARE(bytes.size(), std::size_t{2194});
    QCOMPARE(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 18), std::vector<std::uint8_t>(18, 0));
    QVERIFY(std::equal(e.planes.begin(), e.planes.end(), bytes.begin() + 18));
    // The name's fields are the session's start, process, place, the screen's time, frame time,
    // checksum and source. For place 3 the time is 1767229200123456 + 3 s + 7 us =
    // 1767229203123463. Files already on disk are read by these names, so a change of order or
    // padding would leave them out.
    QCOMPARE(
        HistoryFileNameOf(e), std::string("01767229200123456-0000000017-0000000003-01767229203123463-0-") + [&] {
            // Eight hexadecimal digits and the closing zero; %08x keeps leading zeros, as the
            // field has a fixed width.
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08x", HistoryChecksum(bytes));
            return std::string(crc);
        }() + "-Com2.grb");
    // The CRC-32 of earlier runs' files, as cksum -a crc32b and zlib give it.
    const std::string check = "123456789";
    QCOMPARE(HistoryChecksum({reinterpret_cast<const std::uint8_t *>(check.data()), check.size()}), 0xCBF43926U);
}

void TestHistoryStore::longSourceCutAtACharacter()
{
    // 100 two-byte characters: 600 bytes once written, more than a name holds.
    std::string source;
    for (int n = 0; n < 100; ++n)
        source += "é";
    const HistoryEntry e = entry(Earlier, 0, source);
    const std::string name = HistoryFileNameOf(e);
    // 255 bytes is the longest file name that the usual Linux file systems take.
    QVERIFY(name.size() <= 255);
    const std::optional<HistoryFileName> read = ReadHistoryFileName(name);
    QVERIFY(read);
    // An odd size would mean that the cut fell between the two bytes of an "é".
    QCOMPARE(read->source.size() % 2, std::size_t{0});
    QVERIFY(source.starts_with(read->source));
    // Each "é" is written as two %XX, six bytes, and reads back as two. Whole characters count: a
    // limit of 100 bytes would hold 16 of them, 96 bytes written and 32 read.
    QCOMPARE(read->source.size(), std::size_t{2 * (HistorySourceNameBytes / 6)});
}

void TestHistoryStore::namesReadBack_data()
{
    QTest::addColumn<std::string>("name");
    QTest::addColumn<bool>("read");

    // The source "x y" makes the name end in "x%20y.grb", and the rows below count back from
    // there: size - 9 is the x, size - 8 the start of %20, size - 4 the extension.
    const std::string good = HistoryFileNameOf(entry(Later, 3, "x y"));
    QTest::newRow("its own name") << good << true;
    const auto changed = [&good](std::size_t at, std::size_t count, const std::string &with) {
        return std::string(good).replace(at, count, with);
    };
    QTest::newRow("another extension") << changed(good.size() - 4, 4, ".GRB") << false;
    QTest::newRow("a digit short") << changed(0, 1, "") << false;
    QTest::newRow("a letter for a digit") << changed(3, 1, "x") << false;
    QTest::newRow("a field too many") << changed(good.size() - 4, 0, "-9") << false;
    // The last dash stands before the source, as a dash in the source itself would be escaped, so
    // the eight characters before it are the checksum.
    QTest::newRow("the checksum in capitals") << changed(good.rfind('-') - 8, 8, "ABCDEF12") << false;
    // %78 is an x, which is written plainly. Refusing it leaves a source with one spelling, the
    // one that HistoryFileNameOf writes.
    QTest::newRow("a letter written %XX that needs none") << changed(good.size() - 9, 1, "%78") << false;
    QTest::newRow("a cut %") << changed(good.size() - 4, 0, "%4") << false;
    QTest::newRow("a byte that is never kept as is") << changed(good.size() - 8, 3, " ") << false;
    QTest::newRow("a part being written") << std::string(".part-abcdefgh") << false;
    QTest::newRow("empty") << std::string() << false;
}

void TestHistoryStore::namesReadBack()
{
    QFETCH(std::string, name);
    QFETCH(bool, read);
    QCOMPARE(ReadHistoryFileName(name).has_value(), read);
}

void TestHistoryStore::notScreensLeftOutAndAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<std::size_t>("skipped");

    QTest::newRow("another file") << "another file" << std::size_t{1};
    QTest::newRow("a screen cut short") << "truncated" << std::size_t{1};
    QTest::newRow("a screen with a byte more") << "oversized" << std::size_t{1};
    QTest::newRow("a torn screen: its bytes are not its checksum's") << "torn" << std::size_t{1};
    QTest::newRow("a link under a screen's name") << "link" << std::size_t{1};
    QTest::newRow("a folder under a screen's name") << "folder" << std::size_t{1};
    QTest::newRow("a pipe under a screen's name") << "pipe" << std::size_t{1};
    QTest::newRow("another user's screen") << "other owner" << std::size_t{1};
    QTest::newRow("a screen others may write to") << "others write" << std::size_t{1};
    // A part is passed over without being counted, so the user isn't told of files that are a
    // normal trace of writing.
    QTest::newRow("a part being written, or left by a crash") << "part" << std::size_t{0};
}

void TestHistoryStore::notScreensLeftOutAndAlone()
{
    QFETCH(QString, kind);
    QFETCH(std::size_t, skipped);
    Opened opened;
    const HistoryEntry good = entry(Earlier, 0);
    QVERIFY(opened.store->write(good).written());
    const HistoryEntry other = entry(Earlier, 1);
    const std::string name = HistoryFileNameOf(other);
    std::vector<std::uint8_t> bytes = EncodeHistoryScreen(other.planes);
    // Starts as a valid screen under its right name, and the chain below spoils one thing for the
    // row's kind, so the entry is left out for that reason and no other.
    FakeFolderState::Entry bad{bytes, Kind::File, {}};
    std::string badName = name;
    if (kind == "another file")
        badName = "notes.txt";
    else if (kind == "truncated")
        bad.bytes.pop_back();
    else if (kind == "oversized")
        bad.bytes.push_back(0);
    else if (kind == "torn")
        std::fill(bad.bytes.begin() + 1000, bad.bytes.end(), 0);
    else if (kind == "link")
        bad.kind = Kind::Link;
    else if (kind == "folder")
        bad.kind = Kind::Folder;
    else if (kind == "pipe")
        bad.kind = Kind::Pipe;
    else if (kind == "other owner")
        bad.status.ownedByUser = false;
    else if (kind == "others write")
        bad.status.othersMayWrite = true;
    else if (kind == "part")
        badName = ".part-Zx81ab9Q";
    // Put straight into the folder, past the store, as something else on the disk would do it.
    opened.folder->entries[badName] = bad;
    const auto before = opened.folder->entries.size();

    const HistoryLoad load = opened.store->load();
    QVERIFY2(sameEntries(load.entries, {good}), qPrintable(describe(load.entries)));
    QCOMPARE(load.skipped, skipped);
    // Loading must not touch what it leaves out: as many entries as before, the same bytes, and no
    // removal in the log.
    QCOMPARE(opened.folder->entries.size(), before);
    QCOMPARE(opened.folder->entries.at(badName).bytes, bad.bytes);
    for (const std::string &line : opened.folder->log)
        QVERIFY2(!line.starts_with("remove"), line.c_str());
}

void TestHistoryStore::untrustedOrMissingFolder_data()
{
    QTest::addColumn<std::string>("dataHome");
    QTest::addColumn<FolderStatus>("status");
    QTest::addColumn<int>("openError");
    // The HistoryTrouble::Kind as an int, or -1 where the folder opens without trouble.
    QTest::addColumn<int>("kind");

    QTest::newRow("the user's alone") << Home << FolderStatus{true, false} << 0 << -1;
    QTest::newRow("another user's") << Home << FolderStatus{false, false} << 0
                                    << static_cast<int>(HistoryTrouble::Kind::Untrusted);
    QTest::newRow("others may write to it")
        << Home << FolderStatus{true, true} << 0 << static_cast<int>(HistoryTrouble::Kind::Untrusted);
    QTest::newRow("on a read-only disk") << Home << FolderStatus{} << EROFS
                                         << static_cast<int>(HistoryTrouble::Kind::CannotWrite);
    QTest::newRow("a link in its place") << Home << FolderStatus{} << ELOOP
                                         << static_cast<int>(HistoryTrouble::Kind::CannotWrite);
    QTest::newRow("no home at all") << std::string() << FolderStatus{} << 0
                                    << static_cast<int>(HistoryTrouble::Kind::CannotWrite);
}

void TestHistoryStore::untrustedOrMissingFolder()
{
    QFETCH(std::string, dataHome);
    QFETCH(FolderStatus, status);
    QFETCH(int, openError);
    QFETCH(int, kind);
    FakeFiles files;
    files.folders[FolderPath] = std::make_shared<FakeFolderState>();
    files.folders[FolderPath]->status = status;
    if (openError != 0)
        files.folderFailures[FolderPath] = {openError};
    const HistoryOpening opening = HistoryStore::Open(files, dataHome);
    // Open gives either a store or a trouble, never both in these rows: without a trusted folder
    // there is no store to write through by mistake.
    QCOMPARE(opening.store != nullptr, kind < 0);
    QCOMPARE(opening.trouble.has_value(), kind >= 0);
    if (kind < 0)
        return;
    QCOMPARE(static_cast<int>(opening.trouble->kind), kind);
    // The error is the one the folder failed with, ENOENT when there is no data home to look in,
    // and 0 for an untrusted folder, which did open and is refused for its status.
    QCOMPARE(opening.trouble->failure.error, openError != 0 ? openError : dataHome.empty() ? ENOENT : 0);
    // The status is carried for an untrusted folder, where the message needs it to say why;
    // otherwise it stays at its default.
    QCOMPARE(opening.trouble->status,
             kind == static_cast<int>(HistoryTrouble::Kind::Untrusted) ? status : FolderStatus{});
}

void TestHistoryStore::updateRenames()
{
    Opened opened;
    const HistoryEntry before = entry(Later, 2);
    QVERIFY(opened.store->write(before).written());
    HistoryEntry after = before;
    // Frame time and place are both part of the file name, and the picture stays as it was, so a
    // rename is enough.
    after.frameMilliseconds = 1500;
    after.place = 0;
    QVERIFY(opened.store->update(before, after).written());
    // No second write: the picture's bytes are never at risk in an update. The flush comes after
    // the rename and under the new name; write by itself logs none.
    QCOMPARE(opened.folder->log,
             (std::vector<std::string>{"write " + HistoryFileNameOf(before),
                                       "rename " + HistoryFileNameOf(before) + " " + HistoryFileNameOf(after),
                                       "flush " + HistoryFileNameOf(after)}));
    QVERIFY(sameEntries(opened.store->load().entries, {after}));
}

void TestHistoryStore::keptThenFlushedAndForgotten()
{
    Opened opened;
    std::vector<HistoryTrouble> reports;
    {
        // The inner scope ends the keeper before reports is read, so a report made as late as its
        // closing would be seen too.
        HistoryKeeper keeper(std::move(opened.store), [&reports](const HistoryTrouble &t) { reports.push_back(t); });
        const HistoryEntry e0 = entry(Later, 0), e1 = entry(Later, 1);
        keeper.keep(e0);
        // Written and flushed to the disk before keep returns, as the picture is drawn after it.
        QVERIFY(opened.folder->entries.contains(HistoryFileNameOf(e0)));
        QCOMPARE(opened.folder->log,
                 (std::vector<std::string>{"write " + HistoryFileNameOf(e0), "flush " + HistoryFileNameOf(e0)}));
        keeper.settle();
        keeper.keep(e1);
        keeper.settle();
        keeper.forget(e0);
        keeper.settle();
        // The log keeps the order of the calls: each screen is written and flushed before the next
        // is begun, and forgetting e0 removes its file alone.
        QCOMPARE(opened.folder->log,
                 (std::vector<std::string>{"write " + HistoryFileNameOf(e0), "flush " + HistoryFileNameOf(e0),
                                           "write " + HistoryFileNameOf(e1), "flush " + HistoryFileNameOf(e1),
                                           "remove " + HistoryFileNameOf(e0)}));
        // Read through the keeper, as opened.store is empty since the move.
        QVERIFY(sameEntries(keeper.store().load().entries, {e1}));
    }
    QVERIFY(reports.empty());
}

void TestHistoryStore::fullDiskThenRoom()
{
    Opened opened;
    std::mutex mutex;
    std::vector<HistoryTrouble> reports;
    // The report callback takes the same mutex, so the count is never read while a report is being
    // added.
    const auto reportCount = [&] {
        const std::lock_guard lock(mutex);
        return reports.size();
    };
    const WriteResult full{WriteOutcome::ShortWrite, {ENOSPC}};
    HistoryKeeper keeper(
        std::move(opened.store),
        [&](const HistoryTrouble &t) {
            const std::lock_guard lock(mutex);
            reports.push_back(t);
        },
        1h); // no retry but at a new screen
    std::vector<HistoryEntry> kept;
    // settle() lets the keeper finish with the screen before the test looks, so the counts below
    // don't depend on timing.
    const auto keep = [&](std::uint32_t place) {
        kept.push_back(entry(Later, place));
        keeper.keep(kept.back());
        keeper.settle();
    };

    opened.folder->writeFailure = full;
    for (std::uint32_t place = 0; place < 3; ++place)
        keep(place);
    // Three screens failed for one cause and the user is told once; all three wait in memory.
    QCOMPARE(reportCount(), std::size_t{1});
    QCOMPARE(reports.at(0), (HistoryTrouble{HistoryTrouble::Kind::CannotWrite, FolderPath, {ENOSPC}, {}, 0}));
    QCOMPARE(keeper.waiting(), std::size_t{3});
    // A write that ran short leaves no entry behind, not even a cut one.
    QVERIFY(opened.folder->entries.empty());

    {
        const std::lock_guard lock(opened.folder->mutex);
        opened.folder->writeFailure.reset();
    }
    // The new screen sets off the retry: the three that waited are written along with it, and four
    // load in their order.
    keep(3);
    QCOMPARE(keeper.waiting(), std::size_t{0});
    QVERIFY2(sameEntries(keeper.store().load().entries, kept), qPrintable(describe(keeper.store().load().entries)));
    QCOMPARE(reportCount(), std::size_t{1});

    // Full again after room: told once more.
    {
        const std::lock_guard lock(opened.folder->mutex);
        opened.folder->writeFailure = full;
    }
    keep(4);
    keep(5);
    // Success in between makes the next failure news again: screen 4 brings the second report,
    // screen 5 adds none.
    QCOMPARE(reportCount(), std::size_t{2});
    QCOMPARE(keeper.waiting(), std::size_t{2});
}

void TestHistoryStore::retriedWithoutANewScreen()
{
    Opened opened;
    // Set before the keeper exists, so no lock is needed yet.
    opened.folder->writeFailure = WriteResult{WriteOutcome::CannotCreate, {EROFS}};
    HistoryKeeper keeper(
        std::move(opened.store), [](const HistoryTrouble &) {}, 20ms);
    const HistoryEntry e = entry(Earlier, 0);
    keeper.keep(e);
    // Holds however many retries have run by now, as they all fail until the failure is lifted
    // below.
    QCOMPARE(keeper.waiting(), std::size_t{1});
    {
        const std::lock_guard lock(opened.folder->mutex);
        opened.folder->writeFailure.reset();
    }
    // No further keep or settle: the 20 ms retry alone must empty the queue. QTRY_COMPARE looks
    // again and again until it has, or its time runs out.
    QTRY_COMPARE(keeper.waiting(), std::size_t{0});
    QVERIFY(sameEntries(keeper.store().load().entries, {e}));
}

void TestHistoryStore::forgottenWhileWaiting()
{
    Opened opened;
    opened.folder->writeFailure = WriteResult{WriteOutcome::ShortWrite, {ENOSPC}};
    HistoryKeeper keeper(
        std::move(opened.store), [](const HistoryTrouble &) {}, 1h);
    const HistoryEntry a = entry(Later, 0), b = entry(Later, 1), c = entry(Later, 2);
    keeper.keep(a);
    keeper.keep(b);
    keeper.settle();
    // This screen never reached the disk, so forgetting it has to take it out of the queue: two
    // waiting become one.
    keeper.forget(a);
    keeper.settle();
    QCOMPARE(keeper.waiting(), std::size_t{1});
    {
        const std::lock_guard lock(opened.folder->mutex);
        opened.folder->writeFailure.reset();
    }
    // Retries b along with c. Had a stayed queued, it would come back here as a file the user had
    // already dropped.
    keeper.keep(c);
    keeper.settle();
    QVERIFY2(sameEntries(keeper.store().load().entries, {b, c}), qPrintable(describe(keeper.store().load().entries)));
}

void TestHistoryStore::troubleMessages_data()
{
    QTest::addColumn<HistoryTrouble>("trouble");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("cause");

    using K = HistoryTrouble::Kind;
    // The cause is the system's own text for the error number, here the C library's English for
    // ENOSPC.
    QTest::newRow("full disk") << HistoryTrouble{K::CannotWrite, "/d/h", {ENOSPC}, {}, 0}
                               << "Ne peut écrire l'historique dans /d/h"
                               << "No space left on device";
    // The first flag says that the user owns the folder, the second that others may write to it;
    // the cause names the one that is wrong.
    QTest::newRow("another user's folder")
        << HistoryTrouble{K::Untrusted, "/d/h", {}, {false, false}, 0} << "Dossier de l'historique non sûr : /d/h"
        << "another user owns it";
    QTest::newRow("a folder others may write")
        << HistoryTrouble{K::Untrusted, "/d/h", {}, {true, true}, 0} << "Dossier de l'historique non sûr : /d/h"
        << "others than you may write to it";
    // The last field is the number of entries left out, which opens the cause.
    QTest::newRow("entries left out") << HistoryTrouble{K::Skipped, "/d/h", {}, {}, 3}
                                      << "Fichiers ignorés dans l'historique : /d/h"
                                      << "3 entries are not a whole screen of the History (another file, a wrong "
                                         "size, a torn file, a link or a folder)";
}

void TestHistoryStore::troubleMessages()
{
    QFETCH(HistoryTrouble, trouble);
    QFETCH(QString, message);
    QFETCH(QString, cause);
    const CommandError error = HistoryTroubleError(trouble);
    // what() holds UTF-8, and the accents in these messages would be lost if it were read as
    // Latin-1.
    QCOMPARE(QString::fromUtf8(error.what()), message);
    QCOMPARE(QString::fromStdString(error.details().cause), cause);
    QCOMPARE(error.details().path, trouble.folder);
}

// Needs no display, but still makes a QCoreApplication, whose events QTRY_COMPARE handles while it
// waits.
QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_history_store.moc"
