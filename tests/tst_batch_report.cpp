// SPDX-License-Identifier: MIT
#include "batch_report.h"
#include "in_out_error.h"

#include <QTest>

#include <functional>
#include <new>
#include <stdexcept>

// Checks how a failed source's exception becomes a report: a thrower is run, what it throws is
// kept as an exception_ptr, and FailureReport passes it with the source's index to the callback in
// BatchReport. The table covers command errors and standard exceptions, and a separate test covers
// a thrown int. Both tests also use an empty BatchReport, which has no callback. The callbacks
// write into locals of the test, so results are compared as soon as the call returns.
Q_DECLARE_METATYPE(std::function<void()>)

namespace {

// current_exception() must be called inside the handler, while the exception is still being
// handled; the pointer then keeps it alive after the handler ends. A thrower that throws nothing
// gives null.
std::exception_ptr caught(const std::function<void()> &thrower)
{
    try {
        thrower();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

class TestBatchReport : public QObject
{
    Q_OBJECT

private slots:
    // What a source that failed reports, by what was thrown. A command's error
    // is reported as itself, with its file names and the system's cause.
    void failureMessages_data()
    {
        QTest::addColumn<std::function<void()>>("thrower");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("readError"); // an EInOutError, code and all
        // The one argument fills %s, giving "fichier x.BMP", and the cause expected is the second
        // field of the details.
        QTest::newRow("a command's error") << std::function<void()>([] {
            throw CommandError("Ne peut créer le fichier %s", {"x.BMP"}, {"x.BMP", "Is a directory", "", true});
        }) << "Ne peut créer le fichier x.BMP"
                                           << "Is a directory" << false;
        QTest::newRow("a screen file that can't be read")
            << std::function<void()>([] { throw EInOutError(EInOutError::ReadBeyondEnd); })
            << "Lecture au delà de la fin de fichier"
            << "" << true;
        QTest::newRow("no memory left") << std::function<void()>([] { throw std::bad_alloc(); })
                                        << "Mémoire insuffisante"
                                        << "Cannot allocate memory" << false;
        QTest::newRow("another standard exception")
            << std::function<void()>([] { throw std::invalid_argument("scale 17"); }) << "scale 17"
            << "" << false;
    }
    void failureMessages()
    {
        QFETCH(std::function<void()>, thrower);
        QFETCH(QString, message);
        QFETCH(QString, cause);
        QFETCH(bool, readError);
        std::vector<std::size_t> indices;
        QString got;
        QString gotCause;
        int code = 0;
        const BatchReport report{[&](std::size_t index, const CommandError &error) {
                                     indices.push_back(index);
                                     got = QString::fromUtf8(error.what());
                                     gotCause = QString::fromStdString(error.details().cause);
                                     // The cast succeeds only if the error arrives with its own
                                     // type. A read error passed on as a plain CommandError would
                                     // leave code at 0 and fail the last comparison.
                                     if (const auto *read = dynamic_cast<const EInOutError *>(&error))
                                         code = read->code();
                                 },
                                 {}};
        const FailureReport failed(report);
        failed(3, caught(thrower));
        // Comparing the whole list checks the index and also that the callback ran exactly once.
        QCOMPARE(indices, std::vector<std::size_t>{3});
        QCOMPARE(got, message);
        QCOMPARE(gotCause, cause);
        QCOMPARE(code, readError ? EInOutError::ReadBeyondEnd : 0);

        // Without a report to give it to, a failure is let go.
        const BatchReport none;
        const FailureReport unheard(none);
        unheard(3, caught(thrower));
    }

    // What is no standard exception is a bug, not a source's failure: thrown on.
    void othersThrownOn()
    {
        int reported = 0;
        const BatchReport report{[&](std::size_t, const CommandError &) { ++reported; }, {}};
        // An int doesn't derive from std::exception, so no handler for standard exceptions can
        // take it.
        const std::exception_ptr odd = caught([] { throw 42; });
        const FailureReport failed(report);
        QVERIFY_THROWS_EXCEPTION(int, failed(0, odd));
        // The exception must leave without being reported on the way.
        QCOMPARE(reported, 0);
        const BatchReport none;
        const FailureReport unheard(none);
        QVERIFY_THROWS_EXCEPTION(int, unheard(0, odd));
    }
};

QTEST_APPLESS_MAIN(TestBatchReport)
#include "tst_batch_report.moc"
