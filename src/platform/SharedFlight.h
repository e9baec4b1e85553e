#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// One piece of work that runs at most once at a time. The first caller starts it; a caller that
// arrives while it runs awaits the same run and receives its value or its error. The run is
// forgotten when it ends, so the next caller starts a fresh one. Used on the main thread only.
template <typename T>
class SharedFlight
{
public:
    bool isRunning() const { return m_future.has_value(); }

    QCoro::Task<T> run(std::function<QCoro::Task<T>()> work)
    {
        if (m_future) {
            QFuture<T> running = *m_future;
            co_return co_await running;
        }
        auto promise = std::make_shared<QPromise<T>>();
        m_future = promise->future();
        promise->start();
        const quint64 generation = ++m_generation;
        std::exception_ptr failure;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await work();
            } catch (...) {
                failure = std::current_exception();
            }
            finish(*promise, failure, generation);
            if (failure)
                std::rethrow_exception(failure);
        } else {
            std::optional<T> value;
            try {
                value = co_await work();
                promise->addResult(*value);
            } catch (...) {
                failure = std::current_exception();
            }
            finish(*promise, failure, generation);
            if (failure)
                std::rethrow_exception(failure);
            co_return std::move(*value);
        }
    }

private:
    void finish(QPromise<T>& promise, std::exception_ptr failure, quint64 generation)
    {
        if (failure)
            promise.setException(failure);
        promise.finish();
        // Only the run that stored the future clears it.
        if (generation == m_generation)
            m_future.reset();
    }

    std::optional<QFuture<T>> m_future;
    quint64 m_generation = 0;
};
