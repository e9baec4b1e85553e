#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Threads for blocking work on files: folder walks, hashing, reading a large file, decoding an
// image. They are kept off the global thread pool, which the timers of a running launch and of the
// monitor need (a machine with two cores has two threads there), and off the tool pool, whose runs
// must not wait behind a long walk. Work that must run in the order it was asked for keeps a
// one-thread pool of its own instead.
namespace FileWorkPool {

// The pool itself; threads are made on demand, up to a few, and end when idle.
QThreadPool* pool();

// Runs `function` with `arguments` on the pool; await the future with co_await.
template <typename Function, typename... Arguments> auto run(Function&& function, Arguments&&... arguments)
{
    return QtConcurrent::run(pool(), std::forward<Function>(function), std::forward<Arguments>(arguments)...);
}

} // namespace FileWorkPool
