#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// A process started so that it outlives this application: it is not our child, nothing waits for
// it, and quitting the app does not end it. It is known by its process id together with the moment
// the system started it, so a later question never reaches another process that was given the same
// number after this one ended.
class DetachedProcess
{
public:
    // The complete environment of the child: nothing of this application's own environment is
    // added, and an empty map starts the child with no variables at all.
    using Environment = QMap<QString, QString>;

    // Starts `program` with `arguments` and `environment`; standard input, output and error are
    // the null device. Absent when the launch fails.
    static std::optional<DetachedProcess> start(
        const QString& program, const QStringList& arguments, const Environment& environment);

    // Starts `program` with `arguments` and `environment`, with standard output and error appended,
    // interleaved as written, to the file `logPath`, which is created or emptied first; standard
    // input is the null device. Starts in `workingDirectory` when one is given. Throws
    // PlatformError in the platform's words when the log cannot be made (nothing starts then) or
    // the start fails. The log is held open only by the child, so it is closed when the child ends.
    static DetachedProcess startLogged(const QString& program, const QStringList& arguments,
        const Environment& environment, const QString& logPath,
        const std::optional<QString>& workingDirectory = std::nullopt);

    // A process that was just started detached by other means (QProcess::startDetached with its own
    // channels), known from now on by `pid` and the start time the system gives that process now.
    static DetachedProcess adopt(qint64 pid);

    qint64 pid() const { return m_pid; }

    // The same process still runs (a process that has ended but was not yet collected counts as
    // ended).
    bool isRunning() const;

    // Sends the process the signal `signalNumber` (SIGTERM, SIGINT, …) when it still runs; false
    // when it had already ended or the signal could not be sent.
    bool sendSignal(int signalNumber) const;

private:
    DetachedProcess(qint64 pid, std::optional<quint64> startTicks);

    qint64 m_pid = 0;
    std::optional<quint64> m_startTicks; // absent: it had already ended when we looked
};
