#pragma once

#include "engine/EngineManager.h"
#include "support/Files.h"
#include "support/Processes.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <csignal>
#include <functional>

// The game engine's bin/wine, replaced by a script that writes down every start and then starts
// Wine exactly as the engine's own launcher does: the tests see which Wine processes the code under
// test started, with which arguments, in which folder and with which WINEDEBUG.
namespace RecordingWine {

struct Start {
    qint64 pid = 0; // the script's process id, which becomes Wine's own (the launcher execs)
    QByteArray startTicks; // when that process began, in clock ticks after boot (/proc/<pid>/stat)
    QString workingDirectory;
    QString wineDebug;
    QStringList arguments;
};

// Installs the script in front of the unpacked game engine of the data root; every start is
// appended to `record`. False when the engine is missing.
inline bool install(const QString& record)
{
    const QString wine = EngineManager::wineCXWine();
    const QString launcher = wine + QStringLiteral("-launcher");
    if (!QFile::exists(launcher) && !QFile::rename(wine, launcher))
        return false;
    // One line per start: pid with its start time ("pid:ticks", so that the id can later be told to
    // be this start's and not another process's that got the id after the start ended), folder,
    // WINEDEBUG and the arguments, separated by tabs. The start time is the 22nd field of the stat
    // line, the 20th after the program's name.
    const QString body = QStringLiteral("read -r stat < /proc/$$/stat\n"
                                        "ticks() { shift 19; printf '%s' \"$1\"; }\n"
                                        "{ printf '%s:%s\\t%s\\t%s' \"$$\" \"$(ticks ${stat##*') '})\" \"$PWD\" "
                                        "\"$WINEDEBUG\"\n"
                                        "  for argument in \"$@\"; do printf '\\t%s' \"$argument\"; done\n"
                                        "  printf '\\n'; } >> '%1'\n"
                                        "exec '%2' \"$@\"\n")
                             .arg(record, launcher);
    return !TestSupport::writeScript(wine, body).isEmpty();
}

inline QList<Start> starts(const QString& record)
{
    QList<Start> result;
    const QStringList lines = TestSupport::readText(record).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 3)
            continue;
        const QString id = fields[0].section(QLatin1Char(':'), 0, 0);
        const QByteArray ticks = fields[0].section(QLatin1Char(':'), 1).toLatin1();
        result.append({id.toLongLong(), ticks, fields[1], fields[2], fields.mid(3)});
    }
    return result;
}

// The starts whose first argument is `first`.
inline QList<Start> startsOf(const QString& record, const QString& first)
{
    QList<Start> result;
    for (const Start& start : starts(record)) {
        if (!start.arguments.isEmpty() && start.arguments.first() == first)
            result.append(start);
    }
    return result;
}

// Whether the recorded start still runs: its process id is running and began when the start did.
inline bool isRunning(const Start& start)
{
    if (start.startTicks.isEmpty() || !TestSupport::isRunning(start.pid))
        return false;
    const QByteArray stat = TestSupport::readBytes(QStringLiteral("/proc/%1/stat").arg(start.pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(19) == start.startTicks;
}

// Ends the recorded starts and returns once none of them runs, for at most `limit`: calls `kill`
// (a `wineserver -k` of their prefix), and a start that outlives it is killed by its id. Asking the
// server is not enough on a loaded machine: a Wine tool started a moment ago may not have reached
// its prefix's server yet, or waits for one of its own that is being ended, and sleeps through
// every kill of the server. Returns the starts still running, one line each with the process's
// state and command line; empty when all have ended.
inline QString endAll(const QString& record, const std::function<void()>& kill,
    std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const QDeadlineTimer deadline(limit);
    for (;;) {
        kill();
        QStringList running;
        for (const Start& start : starts(record)) {
            if (!isRunning(start))
                continue;
            ::kill(pid_t(start.pid), SIGKILL);
            const QByteArray stat = TestSupport::readBytes(QStringLiteral("/proc/%1/stat").arg(start.pid));
            QByteArray commandLine = TestSupport::readBytes(QStringLiteral("/proc/%1/cmdline").arg(start.pid));
            commandLine.replace('\0', ' ');
            running << QStringLiteral("%1 (%2): %3")
                           .arg(start.pid)
                           .arg(QString::fromUtf8(stat.mid(stat.lastIndexOf(')') + 2, 1)),
                               QString::fromUtf8(commandLine.trimmed()));
        }
        if (running.isEmpty())
            return {};
        if (deadline.hasExpired())
            return running.join(QLatin1Char('\n'));
        QTest::qWait(200);
    }
}

} // namespace RecordingWine
