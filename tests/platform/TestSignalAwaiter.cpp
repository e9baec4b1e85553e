#include "platform/SignalAwaiter.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <memory>
#include <optional>
#include <tuple>

using namespace std::chrono_literals;

class Emitter : public QObject
{
    Q_OBJECT

signals:
    void none();
    void one(int value);
    void two(int number, const QString& text);
};

namespace {

// What one awaiting coroutine saw.
template <typename Value> struct Seen {
    int resumptions = 0;
    std::optional<Value> value;
    QThread* thread = nullptr;
};

template <typename Signal, typename Value = typename SignalAwaiter<Signal>::Value>
QCoro::Task<> waitFor(Emitter* sender, Signal signal, std::shared_ptr<Seen<Value>> seen,
    std::optional<std::chrono::milliseconds> limit = std::nullopt)
{
    SignalAwaiter awaiter(sender, signal, limit);
    seen->value = co_await awaiter;
    seen->thread = QThread::currentThread();
    ++seen->resumptions;
}

} // namespace

// The project's own signal awaiter. Also built with AddressSanitizer (TestSignalAwaiterAsan), where
// a resume through freed memory stops the program.
class TestSignalAwaiter : public QObject
{
    Q_OBJECT

private slots:
    void signalTwiceBeforeDeliveryResumesOnceWithTheFirst();
    void resumesFromTheEventLoopNotInsideTheEmission();
    void valuesByArgumentCount();
    void privateSignalGivesItsArguments();
    void emissionBeforeAwaitCounts();
    void timeLimitAndSenderEndGiveNone_data();
    void timeLimitAndSenderEndGiveNone();
    void senderOnAnotherThreadResumesOnTheWaitingThread();
};

void TestSignalAwaiter::signalTwiceBeforeDeliveryResumesOnceWithTheFirst()
{
    // Repeated so that a resume through a freed awaiter shows up under the sanitizer.
    for (int round = 0; round < 50; ++round) {
        Emitter emitter;
        auto seen = std::make_shared<Seen<int>>();
        waitFor(&emitter, &Emitter::one, seen);
        emit emitter.one(1);
        emit emitter.one(2);
        QTRY_COMPARE(seen->resumptions, 1);
        // Later emissions and later turns of the loop change nothing.
        emit emitter.one(3);
        QCoreApplication::processEvents();
        QCOMPARE(seen->resumptions, 1);
        QCOMPARE(seen->value, std::optional<int>(1));
    }
}

void TestSignalAwaiter::resumesFromTheEventLoopNotInsideTheEmission()
{
    Emitter emitter;
    auto seen = std::make_shared<Seen<int>>();
    waitFor(&emitter, &Emitter::one, seen);
    emit emitter.one(7);
    QCOMPARE(seen->resumptions, 0);
    QTRY_COMPARE(seen->resumptions, 1);
    QCOMPARE(seen->value, std::optional<int>(7));
}

void TestSignalAwaiter::valuesByArgumentCount()
{
    Emitter emitter;
    auto none = std::make_shared<Seen<std::tuple<>>>();
    auto two = std::make_shared<Seen<std::tuple<int, QString>>>();
    waitFor(&emitter, &Emitter::none, none);
    waitFor(&emitter, &Emitter::two, two);
    emit emitter.none();
    emit emitter.two(4, QStringLiteral("vier"));
    QTRY_COMPARE(none->resumptions + two->resumptions, 2);
    QVERIFY(none->value.has_value());
    QCOMPARE(two->value, std::make_optional(std::make_tuple(4, QStringLiteral("vier"))));
}

void TestSignalAwaiter::privateSignalGivesItsArguments()
{
    // QProcess::stateChanged carries Qt's private tag after the state.
    QProcess process;
    std::optional<QProcess::ProcessState> state;
    auto watch = [](QProcess* p, std::optional<QProcess::ProcessState>* out) -> QCoro::Task<> {
        SignalAwaiter changed(p, &QProcess::stateChanged);
        *out = co_await changed;
    };
    auto watching = watch(&process, &state);
    process.start(QStringLiteral("/bin/true"));
    QTRY_VERIFY(state.has_value());
    QCOMPARE(*state, QProcess::Starting);
    // The wait above runs the event loop: a loaded machine may already have seen the child end.
    QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished());
}

void TestSignalAwaiter::emissionBeforeAwaitCounts()
{
    Emitter emitter;
    std::optional<int> value;
    bool suspended = true;
    auto wait = [](Emitter* e, std::optional<int>* out, bool* suspendedOut) -> QCoro::Task<> {
        SignalAwaiter awaiter(e, &Emitter::one);
        emit e->one(11); // before the co_await: must not be missed
        *out = co_await awaiter;
        *suspendedOut = false;
    };
    auto task = wait(&emitter, &value, &suspended);
    // Decided before the await, so the coroutine went on without waiting for the loop.
    QVERIFY(!suspended);
    QCOMPARE(value, std::optional<int>(11));
}

void TestSignalAwaiter::timeLimitAndSenderEndGiveNone_data()
{
    QTest::addColumn<bool>("limited");
    QTest::newRow("time limit passes first") << true;
    QTest::newRow("sender is destroyed first") << false;
}

void TestSignalAwaiter::timeLimitAndSenderEndGiveNone()
{
    QFETCH(bool, limited);

    auto emitter = std::make_unique<Emitter>();
    auto seen = std::make_shared<Seen<int>>();
    if (limited) {
        waitFor(emitter.get(), &Emitter::one, seen, 10ms);
        QTRY_COMPARE(seen->resumptions, 1);
        emit emitter->one(5); // too late: the wait has ended
    } else {
        waitFor(emitter.get(), &Emitter::one, seen);
        emitter.reset();
        QTRY_COMPARE(seen->resumptions, 1);
    }
    QCoreApplication::processEvents();
    QCOMPARE(seen->resumptions, 1);
    QVERIFY(!seen->value.has_value());
}

void TestSignalAwaiter::senderOnAnotherThreadResumesOnTheWaitingThread()
{
    QThread worker;
    worker.start();
    Emitter emitter;
    emitter.moveToThread(&worker);
    auto seen = std::make_shared<Seen<int>>();
    waitFor(&emitter, &Emitter::one, seen);
    // Emitted twice on the worker, as close together as it gets.
    QMetaObject::invokeMethod(
        &emitter,
        [&emitter] {
            emit emitter.one(21);
            emit emitter.one(22);
        },
        Qt::BlockingQueuedConnection);
    QTRY_COMPARE(seen->resumptions, 1);
    QCOMPARE(seen->value, std::optional<int>(21));
    QCOMPARE(seen->thread, QThread::currentThread());
    worker.quit();
    QVERIFY(worker.wait(10000));
}

QUILLFERN_TEST_MAIN(TestSignalAwaiter)
#include "TestSignalAwaiter.moc"
