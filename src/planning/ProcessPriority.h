#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

// Lowers the scheduling priority of Steam's web helpers, which run beside a game, while it is
// played, and sets it back when the session ends. The helpers are found with `pgrep -f` and
// changed with setpriority(2); the tool runs off the main thread and the caller is resumed on its
// own thread. Nothing is reported to the user.
namespace ProcessPriority {

// The helpers' command-line patterns (extended regular expressions, as pgrep reads them), in
// order. A process both find is changed once per pattern.
inline const QStringList backgroundPatterns {
    QStringLiteral("steamwebhelper.exe"), QStringLiteral("steamwebhelper-real.exe")};

inline constexpr int yieldedPriority = 10;
inline constexpr int normalPriority = 0;

// Each returns the number of priority changes the system accepted. Setting a priority back up
// needs a privilege an ordinary user lacks, unless the process's own nice limit (RLIMIT_NICE)
// reaches the normal priority; a helper is therefore only yielded where its priority can be
// restored, else it keeps its priority (a lowered one would stay lowered until Steam restarts).
QCoro::Task<int> yieldBackgroundProcesses();
QCoro::Task<int> restoreBackgroundProcesses();

} // namespace ProcessPriority
