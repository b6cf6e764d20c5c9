// SPDX-License-Identifier: MIT
// The screens the window keeps: order, the bound, removal and the screens an
// animation of a selection is made of. Each screen is told apart by its
// source "sN" and by its first byte N, so a swapped or lost screen shows.
#include "screen_history.h"

#include <QTest>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Spreads the number over the first and the last byte of the planes, low byte first: 300 (0x012C)
// gives 44 in the first and 1 in the last. One byte would not do, as the tests of the bound count
// up to 2500; numbers up to 65535 stay distinct.
ScreenPlanes screenNumbered(int n)
{
    // Zeroed, so that two screens of one number are equal byte for byte, as
    // keepsWhatReachedThePicture() compares them.
    ScreenPlanes planes{};
    planes[0] = static_cast<std::uint8_t>(n);
    planes[ScreenPlanesBytes - 1] = static_cast<std::uint8_t>(n >> 8);
    return planes;
}

// The source and the time are both derived from n, so that numbersIn() can work them out again
// from the planes alone and catch an entry whose parts were mixed up.
HistoryEntry entryNumbered(int n)
{
    return {screenNumbered(n), "s" + std::to_string(n), std::chrono::system_clock::time_point(n * 1s)};
}

// A history of screens 1..count, added in that order.
ScreenHistory historyOf(int count)
{
    ScreenHistory history;
    for (int n = 1; n <= count; ++n)
        history.add(entryNumbered(n));
    return history;
}

// The inverse of screenNumbered(). The shift binds tighter than the bitwise or: first byte 44 and
// last byte 1 give 44 | 256 = 300.
int numberOf(const ScreenPlanes &planes)
{
    return planes[0] | planes[ScreenPlanesBytes - 1] << 8;
}

QList<int> numbersOf(const std::vector<ScreenPlanes> &screens)
{
    QList<int> numbers;
    for (const ScreenPlanes &planes : screens)
        numbers << numberOf(planes);
    return numbers;
}

// The numbers of the screens kept, oldest first; each entry's source and time
// must be its screen's own.
QList<int> numbersIn(const ScreenHistory &history)
{
    QList<int> numbers;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const HistoryEntry &entry = history.at(i);
        const int n = numberOf(entry.planes);
        // The list of -1 alone equals no expected list, since screens are numbered from 1, so a
        // mismatched entry fails the caller's comparison.
        if (entry.source != "s" + std::to_string(n) || entry.time != std::chrono::system_clock::time_point(n * 1s))
            return {-1};
        numbers << n;
    }
    return numbers;
}

} // namespace

class TestScreenHistory : public QObject
{
    Q_OBJECT

private slots:
    void keepsWhatReachedThePicture();
    void bound_data();
    void bound();
    void boundDropsTheOldestSession_data();
    void boundDropsTheOldestSession();
    void remove_data();
    void remove();
    void animationScreens_data();
    void animationScreens();
};

void TestScreenHistory::keepsWhatReachedThePicture()
{
    ScreenHistory history;
    QCOMPARE(history.size(), std::size_t{0});
    history.add(entryNumbered(7));
    // A source and a time that do not follow from the number 3, so they can come back right only
    // if the entry's own were kept. This is also why numbersIn() can't check this history.
    history.add({screenNumbered(3), "SCREEN 2.GRB", std::chrono::system_clock::time_point(42s)});

    QCOMPARE(history.size(), std::size_t{2});
    QVERIFY(history.at(0).planes == screenNumbered(7));
    const HistoryEntry &newest = history.at(1);
    QCOMPARE(newest.source, std::string("SCREEN 2.GRB"));
    QVERIFY(newest.planes == screenNumbered(3));
    QVERIFY(newest.time == std::chrono::system_clock::time_point(42s));
}

void TestScreenHistory::bound_data()
{
    QTest::addColumn<int>("added");
    // The number of the first screen left. Beyond 1000 it is added - 999: for 2500, 1501, and 1501
    // to 2500 are 1000 screens.
    QTest::addColumn<int>("oldestKept");

    QTest::newRow("999: all kept, not full") << 999 << 1;
    QTest::newRow("1000: all kept, full") << 1000 << 1;
    QTest::newRow("1001: the first is gone") << 1001 << 2;
    QTest::newRow("2500: the last 1000 kept") << 2500 << 1501;
}

void TestScreenHistory::bound()
{
    QFETCH(int, added);
    QFETCH(int, oldestKept);

    const ScreenHistory history = historyOf(added);
    QList<int> expected;
    for (int n = oldestKept; n <= added; ++n)
        expected << n;
    QCOMPARE(numbersIn(history), expected);
    // Full begins at exactly 1000 kept and stays so while further screens push old ones out.
    QCOMPARE(history.full(), added >= 1000);
}

// Each row's sizes add up to the count before the last screen. For {3, 2, 995} that is 1000, so
// one more screen drops the whole session of 3 and leaves 2 + 995 + 1 = 998. Where this run is the
// only session, a single screen goes and the count stays 1000.
void TestScreenHistory::boundDropsTheOldestSession_data()
{
    QTest::addColumn<QList<int>>("sessionSizes"); // oldest first; the last is this run's
    QTest::addColumn<QList<int>>("keptSizes");    // after one more screen of this run

    QTest::newRow("not full: nothing goes") << QList<int>{3, 996} << QList<int>{3, 997};
    QTest::newRow("full: the oldest session goes whole") << QList<int>{3, 2, 995} << QList<int>{2, 996};
    QTest::newRow("a session of one") << QList<int>{1, 999} << QList<int>{1000};
    QTest::newRow("this run alone: its oldest screen goes") << QList<int>{1000} << QList<int>{1000};
}

void TestScreenHistory::boundDropsTheOldestSession()
{
    QFETCH(QList<int>, sessionSizes);
    QFETCH(QList<int>, keptSizes);
    ScreenHistory history;
    int n = 0;
    for (int session = 0; session < sessionSizes.size(); ++session) {
        for (int k = 0; k < sessionSizes[session]; ++k) {
            // The numbers run on across the sessions, which the check of the oldest screen at the
            // end relies on.
            HistoryEntry entry = entryNumbered(++n);
            // The process alone tells the sessions apart here; the rest of the session stays as
            // entryNumbered() leaves it.
            entry.session.process = static_cast<std::uint32_t>(session);
            history.add(entry);
        }
    }
    HistoryEntry newest = entryNumbered(++n);
    // The same process as the last group, so this screen joins that session instead of starting
    // another.
    newest.session.process = static_cast<std::uint32_t>(sessionSizes.size() - 1);
    history.add(newest);

    QList<int> sizes;
    for (std::size_t i = 0; i < history.size(); ++i) {
        // A new count starts wherever the session differs from that of the entry before. The test
        // for 0 comes first because i - 1 would wrap round there.
        if (i == 0 || history.at(i).session != history.at(i - 1).session)
            sizes << 0;
        ++sizes.back();
    }
    QCOMPARE(sizes, keptSizes);
    // Always the newest kept, and the oldest of what is left is the oldest screen not dropped.
    QCOMPARE(numberOf(history.at(history.size() - 1).planes), n);
    // Holds because the numbers kept have no gap. For {3, 2, 995}, n is 1001 and 998 are kept, so
    // the oldest is 1001 - 998 + 1 = 4, the first after the three dropped.
    QCOMPARE(numberOf(history.at(0).planes), n - static_cast<int>(history.size()) + 1);
}

void TestScreenHistory::remove_data()
{
    // Places count from 0, the oldest, and are removed one after another, each counted in the
    // history as the removal before it left it.
    QTest::addColumn<QList<int>>("places");
    QTest::addColumn<QList<int>>("kept");

    QTest::newRow("the oldest") << QList<int>{0} << QList<int>{2, 3, 4};
    QTest::newRow("one in the middle") << QList<int>{2} << QList<int>{1, 2, 4};
    QTest::newRow("the newest") << QList<int>{3} << QList<int>{1, 2, 3};
    QTest::newRow("beyond the last: nothing") << QList<int>{4} << QList<int>{1, 2, 3, 4};
    QTest::newRow("every one, newest first") << QList<int>{3, 2, 1, 0} << QList<int>{};
    // Once screen 1 is gone, screen 2 stands at place 0 and goes next.
    QTest::newRow("the oldest twice") << QList<int>{0, 0} << QList<int>{3, 4};
}

void TestScreenHistory::remove()
{
    QFETCH(QList<int>, places);
    QFETCH(QList<int>, kept);

    ScreenHistory history = historyOf(4);
    for (int place : places)
        history.remove(static_cast<std::size_t>(place));
    QCOMPARE(numbersIn(history), kept);
}

void TestScreenHistory::animationScreens_data()
{
    // The chosen are places from 0 and the expected are screen numbers from 1, so place 2 stands
    // for screen 3.
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("chosen");
    QTest::addColumn<QList<int>>("screens");

    QTest::newRow("none chosen: all, oldest first") << 4 << QList<int>{} << QList<int>{1, 2, 3, 4};
    QTest::newRow("one") << 4 << QList<int>{2} << QList<int>{3};
    QTest::newRow("chosen newest first: history order") << 4 << QList<int>{3, 0, 1} << QList<int>{1, 2, 4};
    QTest::newRow("chosen twice: once") << 4 << QList<int>{1, 1} << QList<int>{2};
    QTest::newRow("beyond the last: passed over") << 4 << QList<int>{5, 1} << QList<int>{2};
    QTest::newRow("empty history") << 0 << QList<int>{} << QList<int>{};
    // Of 1002 screens the first two are dropped, so place 0 is screen 3 and place 999 is screen
    // 1002.
    QTest::newRow("after the bound, places count from the oldest kept")
        << 1002 << QList<int>{0, 999} << QList<int>{3, 1002};
}

void TestScreenHistory::animationScreens()
{
    QFETCH(int, count);
    QFETCH(QList<int>, chosen);
    QFETCH(QList<int>, screens);

    const ScreenHistory history = historyOf(count);
    std::vector<std::size_t> places;
    for (int place : chosen)
        places.push_back(static_cast<std::size_t>(place));
    QCOMPARE(numbersOf(history.animationScreens(places)), screens);
}

// Runs without an application object, as nothing here needs events or windows. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestScreenHistory)
#include "tst_screen_history.moc"
