// SPDX-License-Identifier: MIT
#include "batch_conversion.h"
#include "fake_files.h"
#include "helpers/locked_files.h"
#include "helpers/screen_oracle.h"
#include "image_bitmap.h"
#include "picture_file.h"
#include "screen_file.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <set>

// Checks the conversion of a batch of screen files into pictures, and the choice of how many jobs
// run at once. A test fills an in-memory set of files, runs ConvertBatch over a list of source
// names, then compares the counts it returns, the reported failures and progress, and the files
// left behind. Expected pictures are rendered by a separate helper, not by the reader under test.
// DeferringFiles holds pictures back until a commit, which shows when they take their names and
// how a failure at that point reaches the report.
Q_DECLARE_METATYPE(PictureFormat)

namespace {

using Bytes = std::vector<std::uint8_t>;

// The pattern depends on position and seed, so a shifted read or a mix-up between files changes
// the picture. From byte 1106, where the oracle reads plane 1, the values are also XORed with 0x5A
// to set the two planes apart. With seed 1, byte 0 is 1 and byte 1106 is (40922 + 65 + 1) ^ 0x5A,
// whose low byte is 0x46.
Bytes screenFile(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 37 + i / 17 + seed) ^ (i >= 1106 ? 0x5A : 0));
    return bytes;
}

// The oracle indexes the file without checking its length, so the file must hold a whole record of
// the given kind. Bytes past the record do not change the result.
Bytes expectedBmp(const Bytes &file, ScreenKind kind)
{
    return EncodeBmp(RenderedScreenFile(kind, file));
}

// Files whose batch holds every picture until its commit, and is full at
// `limit` waiting. The commit ends the names in `commitOutcomes` so.
class DeferringFiles : public LockedFiles
{
public:
    std::size_t limit = 1000;
    // Keyed by picture name, such as b.BMP. A picture listed here is not written at the commit, so
    // it must be absent afterwards.
    std::map<std::string, WriteOutcome> commitOutcomes;
    std::vector<std::size_t> commitSizes;
    // Called from stage with the batch's mutex held, so it must not call back into the batch: the
    // mutex is not recursive and the thread would block on itself.
    std::function<void()> onStage;

    std::unique_ptr<WriteBatch> newWriteBatch() override { return std::make_unique<Batch>(*this); }

private:
    // The mutex guards the waiting list, since several jobs may stage into one batch. It also
    // covers the updates of commitSizes, but only as long as one batch is in use at a time.
    class Batch : public WriteBatch
    {
    public:
        explicit Batch(DeferringFiles &files)
            : m_files(files)
        {
        }
        WriteResult stage(std::size_t id, const std::string &name, std::span<const std::uint8_t> bytes) override
        {
            const std::lock_guard lock(m_mutex);
            // The span only borrows the caller's bytes, so they are copied to last until the
            // commit.
            m_waiting.push_back({id, name, Bytes(bytes.begin(), bytes.end())});
            if (m_files.onStage)
                m_files.onStage();
            // The default result lets the conversion carry on as if the picture were written; a
            // failure planned for this name comes out only at the commit.
            return {};
        }
        bool full() const override
        {
            const std::lock_guard lock(m_mutex);
            // At or above the limit, not equal to it: other jobs can stage between the moment the
            // limit is reached and the commit.
            return m_waiting.size() >= m_files.limit;
        }
        std::vector<std::pair<std::size_t, WriteResult>> commit() override
        {
            const std::lock_guard lock(m_mutex);
            m_files.commitSizes.push_back(m_waiting.size());
            std::vector<std::pair<std::size_t, WriteResult>> outcomes;
            for (const Waiting &file : m_waiting) {
                // A planned outcome takes the place of the write. Otherwise the bytes reach the
                // files only now, and the picture gets its name.
                const auto found = m_files.commitOutcomes.find(file.name);
                const WriteResult outcome = found != m_files.commitOutcomes.end()
                                                ? WriteResult{found->second, {}}
                                                : m_files.writeWhole(file.name, file.bytes);
                // The id given at staging goes back with the outcome, so a late failure can be
                // tied to its source whatever order the jobs staged in.
                outcomes.emplace_back(file.id, outcome);
            }
            m_waiting.clear();
            return outcomes;
        }

    private:
        struct Waiting
        {
            std::size_t id;
            std::string name;
            Bytes bytes;
        };
        DeferringFiles &m_files;
        mutable std::mutex m_mutex;
        std::vector<Waiting> m_waiting;
    };
};

struct Reported
{
    std::vector<std::pair<std::size_t, std::string>> failures;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    // The callbacks capture this object, so it must stay in place until the conversion returns.
    // They append without a lock and so rely on being called one at a time. The message is copied
    // into a string, which outlives the error passed to the call.
    BatchReport report()
    {
        return {[this](std::size_t i, const CommandError &e) { failures.emplace_back(i, e.what()); },
                [this](std::size_t d, std::size_t t) { progress.emplace_back(d, t); }};
    }
};

} // namespace

class TestBatchConversion : public QObject
{
    Q_OBJECT

private slots:
    // Each file on its own: a failure is reported with the window's message and
    // the others are converted all the same, byte for byte as the window does.
    void failuresStopNothing()
    {
        FakeFiles files;
        files.content["a.grb"] = screenFile(GrayRecordBytes, 1);
        files.content["short.grb"] = screenFile(GrayRecordBytes - 1, 2);
        // Seven bytes too many are no failure: the picture comes from the record at the front and
        // the rest is ignored.
        files.content["b.grb"] = screenFile(GrayRecordBytes + 7, 3);
        files.content["S.BMP"] = screenFile(GrayRecordBytes, 4);
        files.content["c.grb"] = screenFile(GrayRecordBytes, 5);
        files.writeOutcomes["c.BMP"] = WriteOutcome::CannotCreate;
        files.openFailures["locked.grb"] = {EACCES, false};
        const std::vector<std::string> sources{"a.grb", "missing.grb", "short.grb", "locked.grb",
                                               "b.grb", "S.BMP",       "c.grb"};
        Reported reported;
        const BatchResult result = ConvertBatch(sources, {}, 1, files, reported.report());
        QCOMPARE(result.failed, 5U);
        QCOMPARE(result.skipped, 0U);
        const std::vector<std::pair<std::size_t, std::string>> failures{
            {1, "Fichier non trouvé"},
            {2, "Lecture au delà de la fin de fichier"},
            {3, "Accès au fichier refusé"},
            {5, "Le fichier BMP S.BMP remplacerait le fichier source"},
            {6, "Ne peut créer le fichier c.BMP"},
        };
        QCOMPARE(reported.failures, failures);
        QCOMPARE(files.content.at("a.BMP"), expectedBmp(files.content.at("a.grb"), ScreenKind::FourLevel));
        QCOMPARE(files.content.at("b.BMP"), expectedBmp(files.content.at("b.grb"), ScreenKind::FourLevel));
        QCOMPARE(files.content.at("S.BMP"), screenFile(GrayRecordBytes, 4));
        QVERIFY(!files.content.contains("short.BMP"));
        // Failed sources count as progress too, so the last report is 7 of 7 although only a.grb
        // and b.grb gave pictures.
        QCOMPARE(reported.progress.back(), (std::pair<std::size_t, std::size_t>{7, 7}));
        QCOMPARE(files.openNow, 0);
        // The refused source is not read; the others are opened for reading only.
        QCOMPARE(std::count(files.log.begin(), files.log.end(), "open S.BMP"), 0);
        QCOMPARE(files.openedReadOnly,
                 (std::set<std::string>{"a.grb", "missing.grb", "short.grb", "locked.grb", "b.grb", "c.grb"}));
    }

    void monoAndOutputFolder()
    {
        FakeFiles files;
        files.content["in/a.grb"] = screenFile(MonoRecordBytes, 9);
        BatchSettings settings;
        settings.kind = ScreenKind::TwoLevel;
        settings.outputDir = "out";
        Reported reported;
        QCOMPARE(ConvertBatch({"in/a.grb"}, settings, 0, files, reported.report()).failed, 0U);
        QCOMPARE(files.content.at("out/a.BMP"), expectedBmp(files.content.at("in/a.grb"), ScreenKind::TwoLevel));
        QVERIFY(!files.content.contains("in/a.BMP"));
    }

    // Two sources whose pictures share a name: the later one is refused before
    // it is read, whatever way the name is written.
    void samePictureTwice()
    {
        FakeFiles files;
        for (const char *name : {"a/s.grb", "b/s.GRB", "a/t.grb"})
            files.content[name] = screenFile(GrayRecordBytes, 1);
        BatchSettings settings;
        settings.outputDir = "./out";
        Reported reported;
        // The first a/s.grb claims ./out/s.BMP. Source 1 differs in folder and extension case but
        // leads to the same name, and source 3 is the first one again, so both are refused with a
        // message naming the first claimant. Source 2 has a name of its own.
        const std::vector<std::string> sources{"a/s.grb", "b/s.GRB", "a/t.grb", "a/s.grb"};
        QCOMPARE(ConvertBatch(sources, settings, 1, files, reported.report()).failed, 2U);
        const std::vector<std::pair<std::size_t, std::string>> failures{
            {1, "Le fichier BMP ./out/s.BMP serait aussi écrit pour a/s.grb"},
            {3, "Le fichier BMP ./out/s.BMP serait aussi écrit pour a/s.grb"},
        };
        QCOMPARE(reported.failures, failures);
        QCOMPARE(std::count(files.log.begin(), files.log.end(), "open b/s.GRB"), 0);
        QVERIFY(files.content.contains("./out/t.BMP"));

        settings.outputDir.clear();
        Reported beside;
        QCOMPARE(ConvertBatch({"a/s.grb", "a//./s.GRB"}, settings, 1, files, beside.report()).failed, 1U);
    }

    void batchJobs_data()
    {
        QTest::addColumn<unsigned>("asked");
        QTest::addColumn<unsigned>("processors");
        QTest::addColumn<int>("scale");
        QTest::addColumn<std::size_t>("addressMB");   // room left in address space; 0: no limit
        QTest::addColumn<std::size_t>("descriptors"); // room left; 0: no limit
        QTest::addColumn<unsigned>("jobs");
        // Typed to match its columns: Qt Test stores a row's value by its exact type, and a plain
        // 0 would be an int. The U suffixes below serve the same end.
        const std::size_t none = 0;
        QTest::newRow("default: one per processor") << 0U << 6U << 1 << none << none << 6U;
        QTest::newRow("fewer than the processors") << 3U << 8U << 1 << none << none << 3U;
        QTest::newRow("more than the processors") << 1024U << 8U << 1 << none << none << 8U;
        QTest::newRow("processors unknown") << 0U << 0U << 1 << none << none << 1U;
        QTest::newRow("scale 4 on many processors") << 1024U << 64U << 4 << none << none << 64U;
        // Same request as the row above, at scale 16 instead of 4: the memory budget now decides,
        // and leaves 20 jobs for 64 processors.
        QTest::newRow("scale 16: what the memory holds") << 1024U << 64U << 16 << none << none << 20U;
        // A job beyond the first costs its conversion and a thread of its own (73 MB).
        QTest::newRow("scale 16 under ulimit -v: two jobs fit") << 15U << 15U << 16 << std::size_t{180} << none << 2U;
        QTest::newRow("scale 16, room for less than one: still one")
            << 15U << 15U << 16 << std::size_t{5} << none << 1U;
        QTest::newRow("scale 1, plenty of address space") << 15U << 15U << 1 << std::size_t{4096} << none << 15U;
        QTest::newRow("descriptors for two jobs") << 0U << 15U << 1 << none << std::size_t{5} << 2U;
        QTest::newRow("descriptors for none: still one") << 0U << 15U << 1 << none << std::size_t{1} << 1U;
    }
    void batchJobs()
    {
        QFETCH(unsigned, asked);
        QFETCH(unsigned, processors);
        QFETCH(int, scale);
        QFETCH(std::size_t, addressMB);
        QFETCH(std::size_t, descriptors);
        QFETCH(unsigned, jobs);
        // A 0 in the row leaves the field at its default, which stands for no limit. Other sizes
        // go from MB to bytes: 180 << 20 is 188743680.
        BatchRoom room;
        if (addressMB != 0)
            room.addressBytes = addressMB << 20;
        if (descriptors != 0)
            room.descriptors = descriptors;
        for (const PictureFormat format : {PictureFormat::Bmp, PictureFormat::Png}) {
            BatchSettings settings;
            settings.scale = scale;
            settings.format = format;
            QCOMPARE(BatchJobs(asked, processors, settings, room), jobs);
            // Together the jobs stay within the memory budget. The max allows for a single
            // conversion larger than the whole budget, since one job runs even then.
            QVERIFY(jobs * ConversionBytes(settings) <= std::max(BatchMemoryBytes, ConversionBytes(settings)));
        }
    }

    // Beyond seven, jobs writing small pictures only wait for the folder's lock (measured).
    void defaultJobs_data()
    {
        QTest::addColumn<PictureFormat>("format");
        QTest::addColumn<int>("scale");
        QTest::addColumn<unsigned>("processors");
        QTest::addColumn<unsigned>("jobs");
        // With nothing asked for, scale 1 stops at seven jobs: 15 processors give 7, while 4 still
        // give 4. At scale 2 that cap is gone and 15 processors give 15.
        QTest::newRow("BMP at scale 1, many processors: no more than pay") << PictureFormat::Bmp << 1 << 15U << 7U;
        QTest::newRow("BMP at scale 1, few processors: one each") << PictureFormat::Bmp << 1 << 4U << 4U;
        QTest::newRow("BMP at scale 2: one per processor") << PictureFormat::Bmp << 2 << 15U << 15U;
        QTest::newRow("PNG at scale 1, many processors: no more than pay") << PictureFormat::Png << 1 << 15U << 7U;
        QTest::newRow("PNG at scale 2: one per processor") << PictureFormat::Png << 2 << 15U << 15U;
    }
    void defaultJobs()
    {
        QFETCH(PictureFormat, format);
        QFETCH(int, scale);
        QFETCH(unsigned, processors);
        QFETCH(unsigned, jobs);
        BatchSettings settings;
        settings.format = format;
        settings.scale = scale;
        QCOMPARE(BatchJobs(0, processors, settings), jobs);
        QCOMPARE(BatchJobs(processors, processors, settings), processors); // asked for, as many as asked
    }

    void stopStartsNothingNew()
    {
        FakeFiles files;
        files.content["a.grb"] = screenFile(GrayRecordBytes, 1);
        // Set before the start, so nothing is opened. The repeated a.grb and the missing file
        // would fail in a normal run; here the three sources count as skipped instead.
        const std::atomic<bool> stop{true};
        Reported reported;
        const BatchResult result = ConvertBatch({"a.grb", "a.grb", "missing"}, {}, 1, files, reported.report(), &stop);
        QCOMPARE(result.skipped, 3U);
        QCOMPARE(result.failed, 0U);
        QVERIFY(files.log.empty());
        QVERIFY(reported.failures.empty());
    }

    // More than one source: every picture goes through the batch, which is
    // committed whenever it is full and at the end; a file that fails at the
    // commit is reported for itself, in its place among the others.
    void picturesTakeNamesAtCommit_data()
    {
        QTest::addColumn<unsigned>("jobs");
        QTest::newRow("one job") << 1U;
        QTest::newRow("four jobs") << 4U;
    }
    void picturesTakeNamesAtCommit()
    {
        QFETCH(unsigned, jobs);
        DeferringFiles files;
        // With one job the batch is full after every second picture, so the five pictures are
        // committed as 2, 2 and a last 1.
        files.limit = 2;
        for (const char *name : {"a.grb", "b.grb", "c.grb", "d.grb", "e.grb"})
            files.files.content[name] = screenFile(GrayRecordBytes, static_cast<std::uint8_t>(name[0]));
        files.commitOutcomes["b.BMP"] = WriteOutcome::ShortWrite;
        files.commitOutcomes["d.BMP"] = WriteOutcome::CannotCreate;
        const std::vector<std::string> sources{"a.grb", "missing.grb", "b.grb", "c.grb", "d.grb", "e.grb"};
        Reported reported;
        const BatchResult result = ConvertBatch(sources, {}, jobs, files, reported.report());

        // The missing file fails on reading and does not reach the batch, while b.BMP and d.BMP
        // fail only at the commit. The failures must still come out in source order.
        QCOMPARE(result.failed, 3U);
        const std::vector<std::pair<std::size_t, std::string>> failures{
            {1, "Fichier non trouvé"},
            {2, "Erreur d'écriture dans le flux"},
            {4, "Ne peut créer le fichier d.BMP"},
        };
        QCOMPARE(reported.failures, failures);
        for (const char *name : {"a", "c", "e"})
            QCOMPARE(files.files.content.at(std::string(name) + ".BMP"),
                     expectedBmp(files.files.content.at(std::string(name) + ".grb"), ScreenKind::FourLevel));
        QVERIFY(!files.files.content.contains("b.BMP"));
        // Five of the six sources are staged, including the two that fail later, so the commit
        // sizes add up to 5. The bound checked below is 2 for one job and 2 + 4 - 1 = 5 for four.
        QCOMPARE(std::accumulate(files.commitSizes.begin(), files.commitSizes.end(), std::size_t{0}), 5U);
        // Other jobs may write a picture each while the full batch waits for its
        // commit. A job that found the batch full may find it already committed by
        // another once its turn comes: its commit is then empty, and costs nothing.
        QVERIFY(
            std::ranges::all_of(files.commitSizes, [&](std::size_t size) { return size <= files.limit + jobs - 1; }));
        QCOMPARE(reported.progress.back(), (std::pair<std::size_t, std::size_t>{6, 6}));
    }

    // One source is written and flushed on its own, as the window does.
    void oneSourceWrittenOnItsOwn()
    {
        DeferringFiles files;
        files.files.content["a.grb"] = screenFile(GrayRecordBytes, 1);
        Reported reported;
        QCOMPARE(ConvertBatch({"a.grb"}, {}, 0, files, reported.report()).failed, 0U);
        // Even an empty commit would leave a 0 in this list, so an empty list shows that commit
        // was not called.
        QVERIFY(files.commitSizes.empty());
        QVERIFY(files.files.content.contains("a.BMP"));
    }

    // A stop starts no new file, and the pictures already written still take
    // their names.
    void stopCommitsWhatWasWritten()
    {
        DeferringFiles files;
        std::vector<std::string> sources;
        for (int i = 0; i < 5; ++i) {
            sources.push_back("s" + std::to_string(i) + ".grb");
            files.files.content[sources.back()] = screenFile(GrayRecordBytes, static_cast<std::uint8_t>(i));
        }
        std::atomic<bool> stop{false};
        int staged = 0;
        // Raises the flag from inside the second stage call. With a single job nothing else is
        // under way at that moment, so s2, s3 and s4 are the three left out.
        files.onStage = [&] { stop = ++staged == 2; };
        Reported reported;
        const BatchResult result = ConvertBatch(sources, {}, 1, files, reported.report(), &stop);
        QCOMPARE(result.skipped, 3U);
        QCOMPARE(result.failed, 0U);
        // The default limit is far from reached, so this single commit is the closing one, made
        // although the flag is set.
        QCOMPARE(files.commitSizes, std::vector<std::size_t>{2});
        QVERIFY(files.files.content.contains("s0.BMP"));
        QVERIFY(files.files.content.contains("s1.BMP"));
        QVERIFY(!files.files.content.contains("s2.BMP"));
    }

    // Many threads give what one gives: the same files, the same reports in the
    // same order.
    void threadsGiveWhatOneGives()
    {
        std::vector<std::string> sources;
        LockedFiles one, many;
        // Two sorts of failure are spread over the list. Eight sources (5, 42, 79 and so on up to
        // 264) are missing, and the 27 other multiples of 11 are cut to 100 bytes, which makes 35
        // failures among 300 sources.
        for (int i = 0; i < 300; ++i) {
            const std::string name = "s" + std::to_string(i) + ".grb";
            sources.push_back(name);
            if (i % 37 == 5)
                continue; // missing
            const Bytes file = screenFile(i % 11 == 0 ? 100 : GrayRecordBytes, static_cast<std::uint8_t>(i));
            one.files.content[name] = file;
            many.files.content[name] = file;
        }
        BatchSettings settings;
        settings.format = PictureFormat::Png;
        Reported byOne, byMany;
        const BatchResult oneResult = ConvertBatch(sources, settings, 1, one, byOne.report());
        const BatchResult manyResult = ConvertBatch(sources, settings, 8, many, byMany.report());
        // Without a failure, the comparison of the two failure lists below would say nothing about
        // their order.
        QVERIFY(oneResult.failed > 0);
        QCOMPARE(manyResult.failed, oneResult.failed);
        QCOMPARE(byMany.failures, byOne.failures);
        QCOMPARE(many.files.content, one.files.content);
        QCOMPARE(byMany.progress.back(), (std::pair<std::size_t, std::size_t>{300, 300}));
    }
};

// Runs the tests without creating an application object. The moc output is included after it
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_APPLESS_MAIN(TestBatchConversion)
#include "tst_batch_conversion.moc"
