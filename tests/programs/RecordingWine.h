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
#include <functional>

// The game engine's bin/wine, replaced by a script that writes down every start and then starts
// Wine exactly as the engine's own launcher does: the tests see which Wine processes the code under
// test started, with which arguments, in which folder and with which WINEDEBUG.
namespace RecordingWine {

struct Start {
    qint64 pid = 0; // the script's process id, which becomes Wine's own (the launcher execs)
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
    // One line per start: pid, folder, WINEDEBUG and the arguments, separated by tabs.
    const QString body = QStringLiteral("{ printf '%s\\t%s\\t%s' \"$$\" \"$PWD\" \"$WINEDEBUG\"\n"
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
        result.append({fields[0].toLongLong(), fields[1], fields[2], fields.mid(3)});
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

// Ends the recorded starts: calls `kill` (a `wineserver -k` of their prefix) until none of them
// runs any more, for at most `limit`. A Wine tool started a moment ago may not have reached its
// prefix's server yet: it survives one kill and starts a server of its own afterwards (recreating
// a prefix that is gone meanwhile). Returns the starts still running, one line each with the
// process's state and command line; empty when all have ended.
inline QString endAll(const QString& record, const std::function<void()>& kill,
    std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const QDeadlineTimer deadline(limit);
    for (;;) {
        kill();
        QStringList running;
        for (const Start& start : starts(record)) {
            if (!TestSupport::isRunning(start.pid))
                continue;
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
