// SPDX-License-Identifier: MIT
// The screens of a session as one animated GIF file, read back by Qt's own
// GIF reader (a decoder apart from giflib, which writes it): each frame is its
// screen at the scale, pixel for pixel, with its time; the colour table is as
// small as the screens allow; nothing is written for no screen or where the
// file can't be made.
#include "command_error.h"
#include "fake_files.h"
#include "helpers/scaled_picture.h"
#include "image_bitmap.h"
#include "screen_animation.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <vector>

namespace {

// An asymmetric four-level screen, different for each n.
ScreenPlanes grayScreen(int n)
{
    ScreenPlanes planes{};
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 29 + i / 7 + static_cast<std::size_t>(n) * 53);
    return planes;
}

// A two-level screen: its one plane in both.
ScreenPlanes twoLevelScreen(int n)
{
    ScreenPlanes planes = grayScreen(n);
    std::copy_n(planes.begin(), PlaneBytes, planes.begin() + PlaneBytes);
    return planes;
}

using Screens = std::vector<ScreenPlanes>;

} // namespace

Q_DECLARE_METATYPE(Screens)

class TestScreenAnimation : public QObject
{
    Q_OBJECT

private slots:
    void framesAreTheScreens_data();
    void framesAreTheScreens();
    void noScreenWritesNothing();
    void failedWrite();
};

void TestScreenAnimation::framesAreTheScreens_data()
{
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<int>("scale");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("tableEntries");

    QTest::newRow("three gray screens at 1×") << Screens{grayScreen(1), grayScreen(2), grayScreen(3)} << 1 << 1.0 << 4;
    QTest::newRow("two gray screens at 3×, half a second") << Screens{grayScreen(4), grayScreen(5)} << 3 << 0.5 << 4;
    QTest::newRow("two-level screens: two colours") << Screens{twoLevelScreen(1), twoLevelScreen(2)} << 2 << 2.0 << 2;
    QTest::newRow("two-level then gray: four") << Screens{twoLevelScreen(1), grayScreen(2)} << 1 << 1.0 << 4;
    QTest::newRow("one screen") << Screens{grayScreen(7)} << 4 << 5.0 << 4;
}

void TestScreenAnimation::framesAreTheScreens()
{
    QFETCH(Screens, screens);
    QFETCH(int, scale);
    QFETCH(double, seconds);
    QFETCH(int, tableEntries);

    FakeFiles files;
    SaveScreenAnimation(screens, scale, seconds, "/d/session.gif", files);
    QCOMPARE(files.log, (std::vector<std::string>{"write /d/session.gif"}));
    const std::vector<std::uint8_t> &file = files.content.at("/d/session.gif");
    QVERIFY(file.size() > 13);
    // The logical screen's flags: a global table of 2^(n + 1) entries.
    QCOMPARE(1 << ((file[10] & 0x07) + 1), tableEntries);

    QByteArray bytes(reinterpret_cast<const char *>(file.data()), static_cast<qsizetype>(file.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "gif");
    QVERIFY(reader.supportsAnimation());
    QCOMPARE(reader.imageCount(), static_cast<int>(screens.size()));
    for (const ScreenPlanes &screen : screens) {
        const QImage frame = reader.read().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!frame.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(ScaledDifference(frame, screen, scale), QString());
        QCOMPARE(reader.nextImageDelay(), qRound(seconds * 1000));
    }
}

void TestScreenAnimation::noScreenWritesNothing()
{
    FakeFiles files;
    SaveScreenAnimation({}, 2, 1.0, "/d/none.gif", files);
    QVERIFY(files.log.empty());
    QVERIFY(files.content.empty());
}

void TestScreenAnimation::failedWrite()
{
    FakeFiles files;
    files.writeOutcomes["/none/session.gif"] = WriteOutcome::CannotCreate;
    const Screens screens{grayScreen(1)};
    QVERIFY_THROWS_EXCEPTION(CommandError, SaveScreenAnimation(screens, 1, 1.0, "/none/session.gif", files));
    QVERIFY(!files.content.contains("/none/session.gif"));
}

QTEST_GUILESS_MAIN(TestScreenAnimation)
#include "tst_screen_animation.moc"
