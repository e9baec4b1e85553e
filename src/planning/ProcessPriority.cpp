#include "planning/ProcessPriority.h"

#include "platform/SystemTools.h"
#include "platform/Timing.h"
#include "platform/ToolRun.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>

#include <chrono>
#include <limits>

namespace {

// A pgrep that has not answered after this long counts as having found nothing.
constexpr double toolTimeLimit = 10.0;

// The blocking tool runs get threads of their own, so they never hold up the global pool that the
// monitor's timers and other background work rely on.
QThreadPool& toolPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

QList<qint32> pids(const QString& pgrep, const QString& pattern, std::chrono::milliseconds limit)
{
    // "--" keeps a pattern from being read as an option.
    const QStringList arguments {QStringLiteral("-f"), QStringLiteral("--"), pattern};
    const std::optional<ToolRun::Ended> ended = ToolRun::run(pgrep, arguments, limit);
    return ended ? ProcessPriority::processIds(QString::fromUtf8(ended->standardOutput)) : QList<qint32>();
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

int change(const QString& pgrep, int priority, std::chrono::milliseconds limit)
{
    const bool yielding = priority == ProcessPriority::yieldedPriority;
    const bool privileged = yielding && mayRaisePriorities();
    int changed = 0;
    for (const QString& pattern : ProcessPriority::backgroundPatterns) {
        for (qint32 pid : pids(pgrep, pattern, limit)) {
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
    const QString pgrep = SystemTools::path(QStringLiteral("pgrep"));
    const auto limit = Timing::scaled(toolTimeLimit);
    // A named future: g++ 12 destroys a temporary in a co_await operand twice.
    QFuture<int> done
        = QtConcurrent::run(&toolPool(), [pgrep, priority, limit] { return change(pgrep, priority, limit); });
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

QList<qint32> processIds(const QString& pgrepOutput)
{
    QList<qint32> ids;
    for (const QString& line : pgrepOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        // Only a sign and digits: toLongLong alone would also take "0x1F" or blanks inside.
        bool plain = !trimmed.isEmpty();
        for (qsizetype i = 0; i < trimmed.size() && plain; ++i)
            plain = trimmed[i].isDigit() || (i == 0 && (trimmed[i] == u'+' || trimmed[i] == u'-'));
        bool ok = false;
        const qint64 value = trimmed.toLongLong(&ok, 10);
        if (!plain || !ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
            continue;
        ids.append(qint32(value));
    }
    return ids;
}

} // namespace ProcessPriority
