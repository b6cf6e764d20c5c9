// SPDX-License-Identifier: MIT
// The screens of a session as one animated GIF file, read back by Qt's own
// GIF reader (a decoder apart from giflib, which writes it): each frame is its
// screen at the scale, pixel for pixel, with its time; the colour table is as
// small as the screens allow; nothing is written for no screen or where the
// file can't be made.
#include "command_error.h"
#include "fake_files.h"
#include "gif_animation.h"
#include "gif_recording.h"
#include "helpers/scaled_picture.h"
#include "image_bitmap.h"
#include "picture_colours.h"
#include "screen_animation.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <numeric>
#include <utility>
#include <vector>

namespace {

// The frames of an animated GIF as Qt's reader composes them, each with its time.
std::vector<std::pair<QImage, int>> framesOf(const std::vector<std::uint8_t> &file)
{
    QByteArray bytes(reinterpret_cast<const char *>(file.data()), static_cast<qsizetype>(file.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "gif");
    std::vector<std::pair<QImage, int>> frames;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read())
        frames.emplace_back(frame.convertToFormat(QImage::Format_RGB32), reader.nextImageDelay());
    return frames;
}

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

// The screen with one pixel of another level, at (x, y).
ScreenPlanes withPixel(ScreenPlanes planes, int x, int y)
{
    const std::size_t at = static_cast<std::size_t>(y) * PlaneRowBytes + static_cast<std::size_t>(x) / 8;
    planes[at] ^= static_cast<std::uint8_t>(1U << (x % 8));
    return planes;
}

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
    void cancelledSave_data();
    void cancelledSave();
    void recordingIsTheScreens_data();
    void recordingIsTheScreens();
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

// A save told to stop after `stopAfter` screens writes nothing, and leaves a
// file of that name as it was; one let run to its end is whole.
void TestScreenAnimation::cancelledSave_data()
{
    QTest::addColumn<int>("stopAfter");
    QTest::addColumn<bool>("existing");
    QTest::newRow("after the first screen") << 1 << false;
    QTest::newRow("after the last screen") << 4 << false;
    QTest::newRow("over a file: it stays") << 2 << true;
    QTest::newRow("never: written") << 0 << true;
}

void TestScreenAnimation::cancelledSave()
{
    QFETCH(int, stopAfter);
    QFETCH(bool, existing);
    const Screens screens{grayScreen(1), grayScreen(2), grayScreen(3), grayScreen(4)};
    FakeFiles files;
    const std::vector<std::uint8_t> before{'k', 'e', 'p', 't'};
    if (existing)
        files.content["/d/session.gif"] = before;
    std::vector<std::size_t> told;
    SaveScreenAnimation(screens, 2, 1.0, "/d/session.gif", files, [&](std::size_t done, std::size_t total) {
        told.push_back(done);
        if (total != screens.size())
            return false;
        return stopAfter == 0 || done < static_cast<std::size_t>(stopAfter);
    });
    const std::size_t until = stopAfter == 0 ? screens.size() : static_cast<std::size_t>(stopAfter);
    std::vector<std::size_t> expected(until);
    std::iota(expected.begin(), expected.end(), 1);
    QCOMPARE(told, expected);
    if (stopAfter != 0) {
        QVERIFY(files.log.empty());
        QCOMPARE(files.content.contains("/d/session.gif"), existing);
        if (existing)
            QVERIFY(files.content.at("/d/session.gif") == before);
    } else {
        QCOMPARE(framesOf(files.content.at("/d/session.gif")).size(), screens.size());
    }
}

// The recording takes each screen as it came: its file after every screen is
// byte for byte the animation of the screens' pictures drawn first (as the
// window's view draws them), and reads back as those pictures with their
// times, a screen that changed nothing lengthening the one before.
void TestScreenAnimation::recordingIsTheScreens_data()
{
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<bool>("twoLevelTable");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QList<int>>("milliseconds");

    const ScreenPlanes gray = grayScreen(1);
    const ScreenPlanes mono = twoLevelScreen(2);
    QTest::newRow("gray screens at 1×, one of them again")
        << Screens{gray, withPixel(gray, 130, 63), withPixel(gray, 130, 63), grayScreen(3)} << false << 1
        << QList<int>{500, 1000, 500};
    QTest::newRow("two-level screens in the four grays at 3×")
        << Screens{mono, withPixel(withPixel(mono, 0, 0), 70, 30), twoLevelScreen(3)} << false << 3
        << QList<int>{500, 500, 500};
    QTest::newRow("two-level screens in white and black at 2×")
        << Screens{mono, twoLevelScreen(4), twoLevelScreen(4)} << true << 2 << QList<int>{500, 1000};
}

void TestScreenAnimation::recordingIsTheScreens()
{
    QFETCH(Screens, screens);
    QFETCH(bool, twoLevelTable);
    QFETCH(int, scale);
    QFETCH(QList<int>, milliseconds);
    if (twoLevelTable)
        for (ScreenPlanes &screen : screens)
            for (std::size_t i = 0; i < PlaneBytes; ++i)
                screen[PlaneBytes + i] = screen[i];
    const std::span<const Rgb> colours = twoLevelTable ? std::span<const Rgb>(TwoLevelColours) : FourGrayColours;

    FakeFiles files;
    GifRecording recording("/d/rec.gif", colours, scale, files);
    GifAnimation drawn(colours, scale);
    ImageBitmap picture;
    for (std::size_t n = 0; n < screens.size(); ++n) {
        recording.add(screens[n], 0.5);
        RenderPlanes(screens[n], picture);
        drawn.addFrame(picture, 0.5);
        QVERIFY2(files.content.at("/d/rec.gif")
                     == std::vector<std::uint8_t>(drawn.bytes().begin(), drawn.bytes().end()),
                 qPrintable(QStringLiteral("screen %1").arg(n)));
    }

    const std::vector<std::pair<QImage, int>> frames = framesOf(files.content.at("/d/rec.gif"));
    QCOMPARE(static_cast<int>(frames.size()), milliseconds.size());
    std::size_t n = 0;
    for (std::size_t frame = 0; frame < frames.size(); ++frame) {
        QCOMPARE(ScaledDifference(frames[frame].first, screens[n], scale), QString());
        QCOMPARE(frames[frame].second, milliseconds[static_cast<qsizetype>(frame)]);
        n += static_cast<std::size_t>(milliseconds[static_cast<qsizetype>(frame)] / 500);
    }
}

QTEST_GUILESS_MAIN(TestScreenAnimation)
#include "tst_screen_animation.moc"
