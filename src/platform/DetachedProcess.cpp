#include "platform/DetachedProcess.h"

#include "platform/ExactEnvironment.h"
#include "platform/PlatformError.h"
#include "platform/ProcStat.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct ProcessState {
    char state = 0;
    quint64 startTicks = 0;
};

// From /proc/<pid>/stat: the state letter (third field) and the start time in clock ticks after
// boot (22nd field).
std::optional<ProcessState> readState(qint64 pid)
{
    const QList<QByteArray> fields = ProcStat::fieldsFromState(ProcStat::path(pid));
    // fields[0] is the third field of the line, so the 22nd is fields[19].
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;
    bool parsed = false;
    const quint64 ticks = fields[19].toULongLong(&parsed);
    if (!parsed)
        return std::nullopt;
    return ProcessState {fields[0].at(0), ticks};
}

} // namespace

DetachedProcess::DetachedProcess(qint64 pid, std::optional<quint64> startTicks)
    : m_pid(pid)
    , m_startTicks(startTicks)
{
}

std::optional<DetachedProcess> DetachedProcess::start(
    const QString& program, const QStringList& arguments, const Environment& environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(exactEnvironment(environment));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        return std::nullopt;
    return adopt(pid);
}

DetachedProcess DetachedProcess::startLogged(const QString& program, const QStringList& arguments,
    const Environment& environment, const QString& logPath, const std::optional<QString>& workingDirectory)
{
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw PlatformError(QStringLiteral("„%1“ kann nicht angelegt werden: %2").arg(logPath, log.errorString()));
    log.close();

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(exactEnvironment(environment));
    if (workingDirectory)
        process.setWorkingDirectory(*workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    // Two descriptors in append mode on one file: both streams land in it interleaved as written.
    process.setStandardOutputFile(logPath, QIODevice::Append);
    process.setStandardErrorFile(logPath, QIODevice::Append);
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        throw PlatformError(QStringLiteral("„%1“ lässt sich nicht starten: %2").arg(program, process.errorString()));
    return adopt(pid);
}

DetachedProcess DetachedProcess::adopt(qint64 pid)
{
    const std::optional<ProcessState> state = readState(pid);
    return DetachedProcess(pid, state ? std::optional<quint64>(state->startTicks) : std::nullopt);
}

bool DetachedProcess::isRunning() const
{
    if (!m_startTicks)
        return false;
    const std::optional<ProcessState> state = readState(m_pid);
    return state && state->startTicks == *m_startTicks && state->state != 'Z' && state->state != 'X';
}

bool DetachedProcess::sendSignal(int signalNumber) const
{
    // The descriptor holds on to whichever process has the number now; checked after it is open,
    // the signal cannot reach another process that was given the number in between.
    // Called through syscall(): Debian's C library declares these two without C linkage for C++.
    const int descriptor = int(::syscall(SYS_pidfd_open, pid_t(m_pid), 0));
    if (descriptor < 0)
        return false;
    const bool sent = isRunning() && ::syscall(SYS_pidfd_send_signal, descriptor, signalNumber, nullptr, 0) == 0;
    ::close(descriptor);
    return sent;
}
