// SPDX-License-Identifier: MIT
#include "application_title.h"

#include <QTest>

// Checks ApplicationTitle as a table: title_data adds a row for each path with the title expected
// for it, and Qt Test runs title once per row, pairing the two by the _data suffix.
class TestApplicationTitle : public QObject
{
    Q_OBJECT

private slots:
    void title_data();
    void title();
};

void TestApplicationTitle::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    QTest::newRow("plain name") << "/usr/bin/corvane"
                                << "corvane";
    // The text after the last slash is SCREENS.EXE, the cut at the dot leaves SCREENS, and
    // lowering what follows the first letter gives Screens.
    QTest::newRow("upper case, extension") << "C/WIN/SCREENS.EXE"
                                           << "Screens";
    QTest::newRow("cut at the first dot") << "/opt/Corvane.v2.bin"
                                          << "Corvane";
    QTest::newRow("dot in a folder does not count") << "/opt/v1.2/CORVANE"
                                                    << "Corvane";
    QTest::newRow("first letter kept as it is") << "/x/cORVANE"
                                                << "corvane";
    QTest::newRow("no directory") << "MIXEDCase"
                                  << "Mixedcase";
    QTest::newRow("non-ASCII letters lowered") << "/x/ÉCRAN.EXE"
                                               << "Écran";
    // The first dot comes before any letter, so nothing is left of the name and the title is
    // empty.
    QTest::newRow("leading dot: empty") << "/x/.hidden"
                                        << "";
    QTest::newRow("digits and signs unchanged") << "/x/TI-85_CAP"
                                                << "Ti-85_cap";
}

void TestApplicationTitle::title()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path), title);
}

QTEST_APPLESS_MAIN(TestApplicationTitle)
#include "tst_application_title.moc"
