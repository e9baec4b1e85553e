/*
 * Runs a tool as a child process, waiting on the calling thread first for its start and then for
 * its end.
 */
#include "platform/ToolRun.h"

#include <QProcess>

#include <algorithm>
#include <limits>

namespace ToolRun {

std::optional<Ended> run(
    const QString& program, const QStringList& arguments, std::chrono::milliseconds limit, Output output)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardErrorFile(QProcess::nullDevice());
    if (output == Output::discarded)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    // QProcess takes an int and reads a negative one as no time limit, so a large limit is clamped
    // instead of wrapping.
    const int milliseconds = static_cast<int>(std::min<qint64>(limit.count(), std::numeric_limits<int>::max()));
    if (!process.waitForStarted(milliseconds))
        return std::nullopt;
    // waitForFinished() also returns false for a process that has already ended, so the state
    // tells a time-out from a quick exit.
    if (!process.waitForFinished(milliseconds) && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    Ended ended;
    ended.exitCode = process.exitCode();
    ended.crashed = process.exitStatus() != QProcess::NormalExit;
    if (output == Output::collected)
        ended.standardOutput = process.readAllStandardOutput();
    return ended;
}

} // namespace ToolRun
