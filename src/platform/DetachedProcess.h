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
    // Starts `program` with `arguments` and `environment` as its complete environment; standard
    // input, output and error are the null device. Absent when the launch fails.
    static std::optional<DetachedProcess> start(
        const QString& program, const QStringList& arguments, const QMap<QString, QString>& environment);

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
