#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Threads for runs of outside tools that block their thread while they wait (`pgrep`, `lsof`, the
// Rosetta probe). They are kept off the global thread pool, which the app's timers need (a machine
// with two cores has two threads there), and off the file-work pool (FileWorkPool), so that a tool
// that waits neither waits behind a long walk nor holds a thread the walks need.
namespace ToolPool {

// The pool itself; threads are made on demand, up to a handful, and end when idle.
QThreadPool* pool();

// Runs `function` with `arguments` on the pool; await the future with co_await.
template <typename Function, typename... Arguments> auto run(Function&& function, Arguments&&... arguments)
{
    return QtConcurrent::run(pool(), std::forward<Function>(function), std::forward<Arguments>(arguments)...);
}

} // namespace ToolPool
