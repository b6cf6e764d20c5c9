// SPDX-License-Identifier: MIT
// Where the History window goes beside the main window: right, else left,
// else below, else above, never over it, on a 1024 x 768 screen with a panel
// of 32 pixels at the top.
#include "history_placement.h"

#include <QTest>

class TestHistoryPlacement : public QObject
{
    Q_OBJECT

private slots:
    void placeBeside_data();
    void placeBeside();
};

void TestHistoryPlacement::placeBeside_data()
{
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QSize>("history");
    QTest::addColumn<QPoint>("expected");

    // The History is 300 x 200 in every row but the last ones.
    const QSize history(300, 200);
    QTest::newRow("room on the right: tops in line") << QRect(100, 100, 400, 300) << history << QPoint(500, 100);
    QTest::newRow("right, to the last pixel") << QRect(100, 100, 624, 300) << history << QPoint(724, 100);
    QTest::newRow("one pixel short on the right: left") << QRect(300, 100, 425, 300) << history << QPoint(0, 100);
    QTest::newRow("left, to the first pixel") << QRect(300, 100, 724, 300) << history << QPoint(0, 100);
    QTest::newRow("no room on either side: below, left edges in line")
        << QRect(200, 50, 600, 300) << history << QPoint(200, 350);
    QTest::newRow("below a main window wider than the screen: kept on the screen")
        << QRect(-100, 50, 1200, 300) << history << QPoint(0, 350);
    QTest::newRow("no room below: above") << QRect(200, 400, 600, 300) << history << QPoint(200, 200);
    QTest::newRow("on the right, top kept above the screen's bottom")
        << QRect(0, 700, 400, 60) << history << QPoint(400, 568);
    QTest::newRow("on the right, top kept below the panel") << QRect(0, 0, 400, 300) << history << QPoint(400, 32);
    QTest::newRow("room nowhere: on the right all the same, never over it")
        << QRect(100, 100, 800, 600) << history << QPoint(900, 100);
    QTest::newRow("taller than the screen: from its top")
        << QRect(0, 100, 400, 300) << QSize(300, 900) << QPoint(400, 32);
}

void TestHistoryPlacement::placeBeside()
{
    QFETCH(QRect, main);
    QFETCH(QSize, history);
    QFETCH(QPoint, expected);
    const QRect available(0, 32, 1024, 736);
    const QPoint placed = PlaceBeside(main, history, available);
    QCOMPARE(placed, expected);
    QVERIFY(!QRect(placed, history).intersects(main));
}

QTEST_APPLESS_MAIN(TestHistoryPlacement)
#include "tst_history_placement.moc"
