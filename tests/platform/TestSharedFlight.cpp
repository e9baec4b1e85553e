/*
 * Checks that callers who ask while a run is in progress share that run and its outcome, value or
 * error, and that a call made after its end starts a new one. The work counts its runs and sleeps
 * briefly, which keeps it unfinished while a second caller joins.
 */
#include "engine/QuillfernError.h"
#include "platform/SharedFlight.h"
#include "platform/Timing.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QCoro/QCoroTask>

namespace {

// The outcome of one caller: run either returns or throws, so a finished join with a
// QuillfernError or a result fills one of the two.
struct Joined {
    std::optional<int> value;
    std::optional<QString> error;
};

// Turns a thrown error into data, so that both callers' outcomes can be compared after the tasks
// end. The coroutine keeps the two pointers across its suspension, so the flight and the result
// must outlive the task.
QCoro::Task<> join(SharedFlight<int>* flight, std::function<QCoro::Task<int>()> work, Joined* out)
{
    try {
        out->value = co_await flight->run(std::move(work));
    } catch (const QuillfernError& e) {
        out->error = e.message;
    }
}

} // namespace

class TestSharedFlight : public QObject
{
    Q_OBJECT

private slots:
    void callersShareOneRun_data();
    void callersShareOneRun();
    void nextCallAfterTheEndStartsAgain();
};

void TestSharedFlight::callersShareOneRun_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("value reaches every caller") << false;
    QTest::newRow("error reaches every caller") << true;
}

void TestSharedFlight::callersShareOneRun()
{
    QFETCH(bool, fails);
    SharedFlight<int> flight;
    int runs = 0;
    auto work = [&runs, fails]() -> QCoro::Task<int> {
        // Counted before the sleep, so a second start would show even if it never finished.
        ++runs;
        co_await Timing::sleep(0.05);
        if (fails)
            throw QuillfernError(QStringLiteral("Vorbereitung fehlgeschlagen."));
        co_return 42;
    };

    Joined first;
    Joined second;
    auto a = join(&flight, work, &first);
    // Proves that the first run is still open when the second caller arrives; otherwise the count
    // of 1 below would not show sharing.
    QVERIFY(flight.isRunning());
    auto b = join(&flight, work, &second);
    TestSupport::await(std::move(a));
    TestSupport::await(std::move(b));

    QCOMPARE(runs, 1);
    QVERIFY(!flight.isRunning());
    if (fails) {
        QCOMPARE(first.error, std::optional<QString>(QStringLiteral("Vorbereitung fehlgeschlagen.")));
        QCOMPARE(second.error, first.error);
    } else {
        QCOMPARE(first.value, std::optional<int>(42));
        QCOMPARE(second.value, std::optional<int>(42));
    }
}

void TestSharedFlight::nextCallAfterTheEndStartsAgain()
{
    SharedFlight<int> flight;
    int runs = 0;
    auto work = [&runs]() -> QCoro::Task<int> {
        co_await Timing::sleep(0.01);
        co_return ++runs;
    };
    QCOMPARE(TestSupport::await(flight.run(work)), 1);
    // A result of 2 shows that the finished run's value is not kept and handed out again.
    QCOMPARE(TestSupport::await(flight.run(work)), 2);
}

QUILLFERN_TEST_MAIN(TestSharedFlight)
#include "TestSharedFlight.moc"
