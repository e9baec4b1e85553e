#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace TestSupport {

// How long TestSupport::await waits unless told otherwise: longer than any single operation of a
// test should take, shorter than CTest's time limits, so a hang ends with its own message.
inline constexpr std::chrono::seconds kAwaitDeadline {240};

// Thrown by TestSupport::await when the deadline passes; the test has been marked failed already.
struct AwaitDeadlinePassed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace detail {

// What the driving coroutine reports back. Shared with it, because after a missed deadline the
// task may still end later, when the caller's frame is long gone.
template <typename T> struct Outcome {
    QEventLoop* loop = nullptr;
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->result = true;
        } else {
            outcome->result = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

} // namespace detail

// Runs the task to its end in a nested event loop and returns its value or rethrows its error.
// (QCoro::waitFor of QCoro 0.8 never returns when the task throws.) When the task has not ended by
// the deadline, the test fails with a message naming the deadline and AwaitDeadlinePassed is
// thrown, so the test function ends instead of hanging until CTest kills the whole program.
template <typename T> T await(QCoro::Task<T> task, std::chrono::milliseconds deadline = kAwaitDeadline)
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    auto driver = detail::drive<T>(std::move(task), outcome);
    if (!outcome->done) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(deadline);
        loop.exec();
        outcome->loop = nullptr;
        if (!outcome->done) {
            const std::string message
                = "TestSupport::await: the task did not end within " + std::to_string(deadline.count()) + " ms";
            QTest::qFail(message.c_str(), __FILE__, __LINE__);
            // Dropping a QCoro task that still runs detaches it: the driver lives on with the shared
            // outcome, and nothing of this frame is touched when it ends later.
            throw AwaitDeadlinePassed(message);
        }
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->result);
}

} // namespace TestSupport
