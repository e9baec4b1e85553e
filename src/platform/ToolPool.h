#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Threads for runs of outside tools that block their thread while they wait (`pgrep`, `lsof`, the
// Rosetta probe). They are kept off the global thread pool: file walks and fingerprinting fill that
// one (a machine with two cores has two threads there), and a tool that waits must neither wait
// behind them nor hold a thread they and the app's timers need.
namespace ToolPool {

// The pool itself; threads are made on demand, up to a handful, and end when idle.
QThreadPool* pool();

// Runs `function` with `arguments` on the pool; await the future with co_await.
template <typename Function, typename... Arguments> auto run(Function&& function, Arguments&&... arguments)
{
    return QtConcurrent::run(pool(), std::forward<Function>(function), std::forward<Arguments>(arguments)...);
}

} // namespace ToolPool
