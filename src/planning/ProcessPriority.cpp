#include "planning/ProcessPriority.h"

#include "platform/ProcessSearch.h"
#include "platform/Timing.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>

#include <chrono>

namespace {

// A pgrep that has not answered after this long counts as having found nothing.
constexpr double toolTimeLimit = 10.0;

// One thread of its own, not the tool pool: a restore asked for after a yield must run after it.
QThreadPool& changeWorker()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// This process holds the privilege to raise priorities (CAP_SYS_NICE among its effective
// capabilities), as root does.
bool mayRaisePriorities()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // A /proc file reports size 0: read until the stream ends.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("CapEff:"))
            continue;
        bool ok = false;
        const qulonglong capabilities = line.mid(7).trimmed().toULongLong(&ok, 16);
        constexpr int sysNice = 23; // CAP_SYS_NICE
        return ok && (capabilities >> sysNice & 1U) != 0;
    }
    return false;
}

// Whether the nice value of `pid` can be set back to `priority` once it was lowered: Linux lets an
// ordinary user raise a priority only down to the nice value the process's own limit allows
// (RLIMIT_NICE r allows 20 - r), so a helper lowered without that would stay slowed until it ends.
bool canRestore(qint32 pid, int priority, bool privileged)
{
    if (privileged)
        return true;
    struct rlimit niceLimit {};
    if (::prlimit(pid_t(pid), RLIMIT_NICE, nullptr, &niceLimit) != 0)
        return false;
    return niceLimit.rlim_cur == RLIM_INFINITY || niceLimit.rlim_cur >= rlim_t(20 - priority);
}

int change(int priority, std::chrono::milliseconds limit)
{
    const bool yielding = priority == ProcessPriority::yieldedPriority;
    const bool privileged = yielding && mayRaisePriorities();
    int changed = 0;
    for (const QString& pattern : ProcessPriority::backgroundPatterns) {
        for (qint32 pid : ProcessSearch::ids(pattern, limit)) {
            // A real pgrep never lists these; 0 would name this very process.
            if (pid <= 0)
                continue;
            if (yielding && !canRestore(pid, ProcessPriority::normalPriority, privileged))
                continue;
            if (::setpriority(PRIO_PROCESS, id_t(pid), priority) == 0)
                ++changed;
        }
    }
    return changed;
}

QCoro::Task<int> changeAll(int priority)
{
    const auto limit = Timing::scaled(toolTimeLimit);
    // A named future: g++ 12 destroys a temporary in a co_await operand twice.
    QFuture<int> done = QtConcurrent::run(&changeWorker(), [priority, limit] { return change(priority, limit); });
    co_return co_await done;
}

} // namespace

namespace ProcessPriority {

QCoro::Task<int> yieldBackgroundProcesses()
{
    return changeAll(yieldedPriority);
}

QCoro::Task<int> restoreBackgroundProcesses()
{
    return changeAll(normalPriority);
}

} // namespace ProcessPriority
