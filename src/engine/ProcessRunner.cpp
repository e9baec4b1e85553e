#include "engine/ProcessRunner.h"

#include "platform/EventLoopCheck.h"
#include "platform/ExactEnvironment.h"
#include "platform/PlatformError.h"
#include "platform/Timing.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <coroutine>
#include <memory>
#include <variant>

namespace ProcessRunner {

namespace {

std::atomic<int> g_kills{0};

// One run: ties the child to the suspended caller. Everything happens on the caller's thread,
// so `completed` needs no lock; it still decides alone who resumes the caller.
struct Execution {
    QProcess* process = nullptr;          // deleted (later) once the child has ended
    std::unique_ptr<QObject> context;     // lives in the caller's thread, target of queued resumes
    std::coroutine_handle<> caller;
    bool suspended = false;
    bool completed = false;
    std::variant<int, std::exception_ptr> result{0};
    QPointer<QTimer> timer;
    bool capturesOutput = false; // standard output goes to a pipe
    QByteArray output;           // what came through it, taken as the child ends

    void finish(std::variant<int, std::exception_ptr> outcome)
    {
        if (completed)
            return;
        completed = true;
        if (timer) {
            timer->stop();
            timer->deleteLater();
            timer = nullptr;
        }
        result = std::move(outcome);
        if (suspended) {
            // Resume from the event loop, not from inside the process object's signal.
            auto handle = caller;
            QMetaObject::invokeMethod(context.get(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }
};

class Awaiter
{
public:
    Awaiter(std::shared_ptr<Execution> execution, std::optional<double> timeout)
        : m_execution(std::move(execution))
        , m_timeout(timeout)
    {
    }

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> caller)
    {
        auto& ex = *m_execution;
        ex.caller = caller;
        ex.process->start();
        if (ex.completed) // the launch failed synchronously
            return false;
        if (m_timeout)
            arm(*m_timeout);
        ex.suspended = true;
        return true;
    }

    int await_resume()
    {
        if (auto* error = std::get_if<std::exception_ptr>(&m_execution->result))
            std::rethrow_exception(*error);
        return std::get<int>(m_execution->result);
    }

private:
    void arm(double seconds)
    {
        auto& ex = *m_execution;
        std::weak_ptr<Execution> weak = m_execution;
        QPointer<QProcess> process = ex.process;
        const double limit = std::max(seconds, 0.01);
        ex.timer = new QTimer(ex.context.get());
        ex.timer->setSingleShot(true);
        // A limit is a lower bound: coarse timers may fire up to 5 % early.
        ex.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(ex.timer, &QTimer::timeout, ex.context.get(), [weak, process, seconds] {
            auto execution = weak.lock();
            if (!execution || !process || process->state() == QProcess::NotRunning)
                return;
            execution->finish(std::make_exception_ptr(
                Timeout(QFileInfo(process->program()).fileName(), seconds)));
            process->terminate();
            // Force only if the very same child still runs; QProcess knows when it has been reaped,
            // so a recycled process id is never hit.
            QTimer::singleShot(Timing::scaled(2.0), Qt::PreciseTimer, process, [process] {
                if (process && process->state() != QProcess::NotRunning) {
                    ++g_kills;
                    process->kill();
                }
            });
        });
        ex.timer->start(Timing::scaled(limit));
    }

    std::shared_ptr<Execution> m_execution;
    std::optional<double> m_timeout;
};

} // namespace

Timeout::Timeout(QString executable, double seconds)
    : executable(std::move(executable))
    , seconds(seconds)
    , m_what(description().toUtf8())
{
}

QString Timeout::description() const
{
    const auto whole = static_cast<long long>(std::trunc(seconds));
    return executable + QStringLiteral(" hat nach ") + QString::number(whole)
        + QStringLiteral(" Sekunden nicht geantwortet.");
}

const char* Timeout::what() const noexcept
{
    return m_what.constData();
}

int killsSentForTesting()
{
    return g_kills.load();
}

namespace {

// Prepares one run: the process object, its environment and folder, and the handlers that finish
// the run. Where its output goes is left to the caller.
std::shared_ptr<Execution> prepare(const QString& executable, const QStringList& arguments,
                                   const std::optional<Environment>& environment,
                                   const std::optional<QString>& workingDirectory)
{
    auto execution = std::make_shared<Execution>();
    execution->context = std::make_unique<QObject>();
    auto* process = new QProcess;
    execution->process = process;
    process->setProgram(executable);
    process->setArguments(arguments);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    if (environment) {
        process->setProcessEnvironment(exactEnvironment(*environment));
    }
    if (workingDirectory)
        process->setWorkingDirectory(*workingDirectory);

    // The handlers hold the run until the child has ended; then the process object goes away.
    QObject::connect(process, &QProcess::finished, process,
                     [execution](int exitCode, QProcess::ExitStatus) {
                         // QProcess has drained the pipe by now.
                         if (execution->capturesOutput)
                             execution->output = execution->process->readAllStandardOutput();
                         execution->finish(exitCode);
                         execution->process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [execution](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash is followed by finished(), which carries the status
        execution->finish(std::make_exception_ptr(PlatformError(execution->process->errorString())));
        execution->process->deleteLater();
    });
    return execution;
}

} // namespace

QCoro::Task<int> run(QString executable, QStringList arguments, std::optional<Environment> environment,
                     std::optional<QString> logPath, std::optional<QString> workingDirectory,
                     std::optional<double> timeout)
{
    // Before anything happens: on a thread without an event loop nothing could resume the caller.
    requireEventLoop("ProcessRunner::run");

    // The log is emptied and checked before anything starts, so a file error starts nothing.
    if (logPath) {
        QFile log(*logPath);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw PlatformError(QStringLiteral("%1: %2").arg(*logPath, log.errorString()));
    }

    auto execution = prepare(executable, arguments, environment, workingDirectory);
    auto* process = execution->process;
    if (logPath) {
        // Two descriptors in append mode on one file: both streams land interleaved as written.
        process->setStandardOutputFile(*logPath, QIODevice::Append);
        process->setStandardErrorFile(*logPath, QIODevice::Append);
    } else {
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
    }

    co_return co_await Awaiter(execution, timeout);
}

QCoro::Task<Output> output(QString executable, QStringList arguments, std::optional<Environment> environment,
                           std::optional<double> timeout)
{
    requireEventLoop("ProcessRunner::output");

    auto execution = prepare(executable, arguments, environment, std::nullopt);
    execution->capturesOutput = true;
    execution->process->setStandardErrorFile(QProcess::nullDevice());

    const int status = co_await Awaiter(execution, timeout);
    co_return Output{status, execution->output};
}

} // namespace ProcessRunner
