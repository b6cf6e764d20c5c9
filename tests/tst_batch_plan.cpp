// SPDX-License-Identifier: MIT
#include "batch_plan.h"
#include "fake_files.h"
#include "helpers/locked_files.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <mutex>

// Checks how a picture's name is made from its source, and which sources a batch plan refuses
// before their content is read. The plan tests describe a small file system through identities and
// link targets, run PlanBatch on a list of names, and compare the refusals by source index. Two
// names count as one file when their identities agree, so most rows give different spellings the
// same or different inodes. The last test counts the look-ups the plan makes.
Q_DECLARE_METATYPE(PictureFormat)

class TestBatchPlan : public QObject
{
    Q_OBJECT

private slots:
    void pictureFileName_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<PictureFormat>("format");
        QTest::addColumn<QString>("outputDir");
        // Qt Test stores a string literal in a row as a QString, hence the column types; the test
        // converts to and from std::string around the call.
        QTest::addColumn<QString>("name");
        QTest::newRow("beside") << "d/SCREEN.GRB" << PictureFormat::Bmp << ""
                                << "d/SCREEN.BMP";
        QTest::newRow("png beside") << "d/screen.grb" << PictureFormat::Png << ""
                                    << "d/screen.PNG";
        QTest::newRow("no extension") << "SCREEN" << PictureFormat::Png << ""
                                      << "SCREEN.PNG";
        // The dot belongs to the folder, so nothing is cut from the name and .BMP is appended.
        QTest::newRow("dot in a folder") << "v1.2/SCREEN" << PictureFormat::Bmp << "out"
                                         << "out/SCREEN.BMP";
        // Only the last extension is replaced: A.B.GRB keeps its first dot and becomes A.B.BMP.
        QTest::newRow("into a folder") << "/a/b/A.B.GRB" << PictureFormat::Bmp << "out"
                                       << "out/A.B.BMP";
        QTest::newRow("folder with slash") << "x.grb" << PictureFormat::Png << "/tmp/"
                                           << "/tmp/x.PNG";
        QTest::newRow("bmp source into a folder") << "in/x.BMP" << PictureFormat::Bmp << "out"
                                                  << "out/x.BMP";
    }
    void pictureFileName()
    {
        QFETCH(QString, source);
        QFETCH(PictureFormat, format);
        QFETCH(QString, outputDir);
        QFETCH(QString, name);
        BatchSettings settings;
        settings.format = format;
        settings.outputDir = outputDir.toStdString();
        QCOMPARE(QString::fromStdString(PictureFileName(source.toStdString(), settings)), name);
    }

    // Which sources are refused before anything is read, and why. Identities are
    // "name=inode" for the names that lead to a file or folder (all on one device).
    void planBatch_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QStringList>("identities");
        QTest::addColumn<QString>("outputDir");
        QTest::addColumn<QStringList>("refused"); // "index: message"

        // The folders . and /w share inode 1, so s.BMP and /w/s.BMP are one picture. The message
        // gives the picture as the refused source spells it, and the earlier source that claimed
        // it.
        QTest::newRow("a full path to the current folder")
            << QStringList{"s.GRB", "/w/s.grb"} << QStringList{".=1", "/w=1"} << ""
            << QStringList{"1: Le fichier BMP /w/s.BMP serait aussi écrit pour s.GRB"};
        QTest::newRow("the folder through a link")
            << QStringList{"d/s.grb", "here/d/s.grb"} << QStringList{"d=2", "here/d=2"} << ""
            << QStringList{"1: Le fichier BMP here/d/s.BMP serait aussi écrit pour d/s.grb"};
        QTest::newRow("two sources, one output folder")
            << QStringList{"a/s.grb", "b/s.grb"} << QStringList{"out=3", "a=4", "b=5"} << "out"
            << QStringList{"1: Le fichier BMP out/s.BMP serait aussi écrit pour a/s.grb"};
        QTest::newRow("one name in two folders")
            << QStringList{"a/s.grb", "b/s.grb"} << QStringList{"a=4", "b=5"} << "" << QStringList{};
        // Folders and names both differ here, but the two pictures already exist as one file,
        // inode 7, so writing the second would replace the first.
        QTest::newRow("an existing picture under two names")
            << QStringList{"a/x.grb", "b/y.grb"} << QStringList{"a/x.BMP=7", "b/y.BMP=7"} << ""
            << QStringList{"1: Le fichier BMP b/y.BMP serait aussi écrit pour a/x.grb"};
        // With no identities to go by, names are compared as text. The . step is dropped, so
        // x/./s.BMP equals x/s.BMP, but x/../s.BMP counts as another place and source 2 is
        // accepted.
        QTest::newRow("a folder that isn't there: by spelling")
            << QStringList{"x/s.grb", "x/./s.grb", "x/../s.grb"} << QStringList{} << ""
            << QStringList{"1: Le fichier BMP x/./s.BMP serait aussi écrit pour x/s.grb"};
        // Source 0 would overwrite itself and is refused. It leaves shot.BMP unclaimed, so source
        // 1 may still write a picture of that name.
        QTest::newRow("a source refused as its own picture claims nothing")
            << QStringList{"shot.BMP", "shot.GRB"} << QStringList{".=1"} << ""
            << QStringList{"0: Le fichier BMP shot.BMP remplacerait le fichier source"};
        // Here the earlier source is refused because of a later one: a.BMP and other.grb are both
        // inode 8, so writing the picture would destroy a source that is still to be read.
        QTest::newRow("a picture over another source that is read")
            << QStringList{"a.grb", "other.grb"} << QStringList{"a.BMP=8", "other.grb=8", "a.grb=9"} << ""
            << QStringList{"0: Le fichier BMP a.BMP remplacerait le fichier source other.grb"};
        // "name>target": a symbolic link whose writes land on target, there or not yet.
        QTest::newRow("a link to nothing yet, another source's picture")
            << QStringList{"b.grb", "a.grb"} << QStringList{".=1", "a.BMP>b.BMP"} << ""
            << QStringList{"1: Le fichier BMP a.BMP serait aussi écrit pour b.grb"};
        // Now a.grb comes first and claims b.BMP through its link, so b.grb is refused its own
        // plain name. The order of the sources decides, not which name is the link.
        QTest::newRow("the same link, its source first")
            << QStringList{"a.grb", "b.grb"} << QStringList{".=1", "a.BMP>b.BMP"} << ""
            << QStringList{"1: Le fichier BMP b.BMP serait aussi écrit pour a.grb"};
        QTest::newRow("one source twice") << QStringList{"s.grb", "s.grb"} << QStringList{"s.grb=9", ".=1"} << ""
                                          << QStringList{"1: Le fichier BMP s.BMP serait aussi écrit pour s.grb"};
    }
    void planBatch()
    {
        QFETCH(QStringList, sources);
        QFETCH(QStringList, identities);
        QFETCH(QString, outputDir);
        QFETCH(QStringList, refused);
        FakeFiles files;
        // An entry with > sets where writes to a name land; the others give a name its inode, with
        // device 1 throughout so that the inode alone decides. Names not listed get no identity.
        for (const QString &identity : identities) {
            if (identity.contains(QLatin1Char('>'))) {
                const QStringList link = identity.split(QLatin1Char('>'));
                files.writeTargets[link[0].toStdString()] = link[1].toStdString();
                continue;
            }
            const QStringList parts = identity.split(QLatin1Char('='));
            files.identities[parts[0].toStdString()] = {1, parts[1].toULongLong()};
        }
        std::vector<std::string> names;
        for (const QString &source : sources)
            names.push_back(source.toStdString());
        BatchSettings settings;
        settings.outputDir = outputDir.toStdString();
        const auto refusals = [&](unsigned jobs) {
            const BatchPlan plan = PlanBatch(names, settings, files, jobs);
            QStringList got;
            // The refusals run parallel to the sources, with an empty optional for an accepted
            // one, so the index in the text is the source's position.
            for (std::size_t i = 0; i < plan.refusals.size(); ++i)
                if (plan.refusals[i])
                    got << QString::number(i) + QStringLiteral(": ") + QString::fromUtf8(plan.refusals[i]->what());
            return got;
        };
        QCOMPARE(refusals(1), refused);
        QVERIFY(files.log.empty()); // nothing read to decide
        // Looked up on several threads, the earlier source still claims the name.
        QCOMPARE(refusals(4), refused);
    }

    // The plan costs one look-up of each source and of each picture's name,
    // and one of each folder where a picture is not there yet.
    void planLooksEachNameUpOnce()
    {
        class CountingFiles : public LockedFiles
        {
        public:
            std::map<std::string, int> lookUps;
            std::mutex counting;

            WriteTarget writeTarget(const std::string &name) override
            {
                count("target " + name);
                return LockedFiles::writeTarget(name);
            }
            std::optional<FileIdentity> identity(const std::string &name) override
            {
                count("identity " + name);
                return LockedFiles::identity(name);
            }
            // Counted as well, so that a pairwise comparison of files would show up as an entry
            // the expected map lacks.
            bool sameFile(const std::string &first, const std::string &second) override
            {
                count("same " + first + " " + second);
                return LockedFiles::sameFile(first, second);
            }

        private:
            // The plan runs on three threads, and an unguarded map would be corrupted by them. The
            // lock ends with this function, before the call is passed on to the base class.
            void count(const std::string &what)
            {
                const std::lock_guard lock(counting);
                ++lookUps[what];
            }
        };
        CountingFiles files;
        files.files.identities["a"] = {1, 2};
        files.files.identities["a/old.BMP"] = {1, 3};
        const std::vector<std::string> sources{"a/new.grb", "a/old.grb", "a/more.grb", "b/x.grb"};
        const BatchPlan plan = PlanBatch(sources, {}, files, 3);
        QVERIFY(std::none_of(plan.refusals.begin(), plan.refusals.end(), [](const auto &r) { return r.has_value(); }));
        // Ten look-ups for four sources: one per source, one per picture and one for each of the
        // folders a and b. Folder a is asked about once although new.BMP and more.BMP both need
        // it. For old.BMP, which exists, the target look-up is enough.
        const std::map<std::string, int> expected{
            {"identity a", 1},       {"identity a/more.grb", 1}, {"identity a/new.grb", 1}, {"identity a/old.grb", 1},
            {"identity b", 1},       {"identity b/x.grb", 1},    {"target a/more.BMP", 1},  {"target a/new.BMP", 1},
            {"target a/old.BMP", 1}, {"target b/x.BMP", 1},
        };
        // The maps must match exactly, so a repeated look-up fails the test just as an extra or a
        // lacking one does.
        QCOMPARE(files.lookUps, expected);
    }
};

QTEST_APPLESS_MAIN(TestBatchPlan)
#include "tst_batch_plan.moc"
