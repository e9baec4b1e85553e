#pragma once

#include "engine/EngineManager.h"
#include "support/Files.h"
#include "support/Processes.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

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

// Whether every recorded start has ended. A Wine tool started a moment ago may not have reached
// its prefix's server yet: it survives a `wineserver -k` and starts a server of its own afterwards
// (recreating a prefix that is gone), so a test ends the prefix until this holds.
inline bool allEnded(const QString& record)
{
    for (const Start& start : starts(record)) {
        if (TestSupport::isRunning(start.pid))
            return false;
    }
    return true;
}

} // namespace RecordingWine
