// SPDX-License-Identifier: MIT
#include "ordered_runner.h"

#include <QTest>

#include <chrono>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// What a run handed on, and on which threads.
struct HandedOn
{
    std::vector<std::size_t> indices;
    std::vector<std::string> results;
    std::vector<std::size_t> counts; // handedOn's argument, call by call
    bool offCaller = false;          // a hand-on away from the calling thread
};

HandedOn runAll(OrderedRun<std::string> &run, unsigned jobs)
{
    HandedOn handed;
    const std::thread::id caller = std::this_thread::get_id();
    run.run(
        jobs,
        [&](std::size_t index, std::string &result) {
            handed.indices.push_back(index);
            handed.results.push_back(result);
            handed.offCaller = handed.offCaller || std::this_thread::get_id() != caller;
        },
        [&](std::size_t count) { handed.counts.push_back(count); });
    return handed;
}

std::vector<std::size_t> upTo(std::size_t count)
{
    std::vector<std::size_t> indices(count);
    std::iota(indices.begin(), indices.end(), 0);
    return indices;
}

std::vector<std::string> named(std::size_t count)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i)
        names.push_back("r" + std::to_string(i));
    return names;
}

} // namespace

class TestOrderedRunner : public QObject
{
    Q_OBJECT

private slots:
    // Items finish in any order, on any thread: the calling thread gets them in
    // their own order, each once, and the counts grow to all of them.
    void resultsInOrder_data()
    {
        QTest::addColumn<unsigned>("jobs");
        QTest::addColumn<int>("count");
        QTest::newRow("one job") << 1U << 9;
        QTest::newRow("one item, four jobs") << 4U << 1;
        QTest::newRow("three jobs") << 3U << 40;
        QTest::newRow("more jobs than items") << 16U << 5;
    }
    void resultsInOrder()
    {
        QFETCH(unsigned, jobs);
        QFETCH(int, count);
        const auto total = static_cast<std::size_t>(count);
        std::unique_ptr<OrderedRun<std::string>> run;
        // Early items take longest, so that later ones finish first.
        run = std::make_unique<OrderedRun<std::string>>(total, [&](std::size_t i) {
            std::this_thread::sleep_for(std::chrono::microseconds((total - i) * 200));
            run->finish(i, "r" + std::to_string(i));
        });
        const HandedOn handed = runAll(*run, jobs);
        QCOMPARE(handed.indices, upTo(total));
        QCOMPARE(handed.results, named(total));
        QVERIFY(!handed.offCaller);
        QVERIFY(std::is_sorted(handed.counts.begin(), handed.counts.end()));
        QCOMPARE(handed.counts.back(), total);
    }

    // Results that wait for a later item: every item but the last is finished
    // only by the last item's work, last first. One job must go on working
    // past items that are not done yet, or it would wait for them forever.
    void finishedByALaterItem_data()
    {
        QTest::addColumn<unsigned>("jobs");
        QTest::newRow("one job") << 1U;
        QTest::newRow("four jobs") << 4U;
    }
    void finishedByALaterItem()
    {
        QFETCH(unsigned, jobs);
        constexpr std::size_t Total = 7;
        std::unique_ptr<OrderedRun<std::string>> run;
        std::atomic<std::size_t> worked{0};
        run = std::make_unique<OrderedRun<std::string>>(Total, [&](std::size_t) {
            if (++worked < Total)
                return;
            for (std::size_t i = Total; i-- > 0;)
                run->finish(i, "r" + std::to_string(i));
        });
        const HandedOn handed = runAll(*run, jobs);
        QCOMPARE(handed.indices, upTo(Total));
        QCOMPARE(handed.results, named(Total));
        QCOMPARE(handed.counts.back(), Total);
    }

    // One job works on the calling thread, item by item as the order needs
    // them: each result is handed on before the next item is worked on.
    void oneJobHandsOnAsItGoes()
    {
        constexpr std::size_t Total = 4;
        std::vector<std::string> events;
        std::unique_ptr<OrderedRun<std::string>> run;
        const std::thread::id caller = std::this_thread::get_id();
        run = std::make_unique<OrderedRun<std::string>>(Total, [&](std::size_t i) {
            events.push_back(std::this_thread::get_id() == caller ? "work " + std::to_string(i) : "elsewhere");
            run->finish(i, {});
        });
        run->run(1, [&](std::size_t index, std::string &) { events.push_back("hand on " + std::to_string(index)); },
                 {});
        const std::vector<std::string> expected{"work 0", "hand on 0", "work 1", "hand on 1",
                                                "work 2", "hand on 2", "work 3", "hand on 3"};
        QCOMPARE(events, expected);
    }

    void forEachIndexRunsEachOnce_data()
    {
        QTest::addColumn<unsigned>("jobs");
        QTest::addColumn<int>("count");
        QTest::newRow("one job") << 1U << 50;
        QTest::newRow("eight jobs") << 8U << 500;
        QTest::newRow("no item") << 8U << 0;
    }
    void forEachIndexRunsEachOnce()
    {
        QFETCH(unsigned, jobs);
        QFETCH(int, count);
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
        ForEachIndex(runs.size(), jobs, [&](std::size_t i) { ++runs[i]; });
        QVERIFY(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int> &r) { return r == 1; }));
    }

    // The first failure stops the items not yet started and reaches the caller.
    void forEachIndexStopsAtAFailure_data()
    {
        QTest::addColumn<unsigned>("jobs");
        QTest::newRow("one job") << 1U;
        QTest::newRow("four jobs") << 4U;
    }
    void forEachIndexStopsAtAFailure()
    {
        QFETCH(unsigned, jobs);
        constexpr std::size_t Total = 400;
        std::atomic<std::size_t> ran{0};
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ForEachIndex(Total, jobs, [&](std::size_t i) {
                                     ++ran;
                                     if (i == 2)
                                         throw std::runtime_error("item 2");
                                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                 }));
        // Each other job finishes at most the item it had begun.
        QVERIFY2(ran <= 3 + jobs - 1, std::to_string(ran).c_str());
    }
};

QTEST_APPLESS_MAIN(TestOrderedRunner)
#include "tst_ordered_runner.moc"
