#include "engine/DiskImage.h"

#include "engine/ProcessRunner.h"
#include "engine/QuillfernError.h"
#include "platform/PlatformError.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <plist/plist.h>

#include <coroutine>
#include <memory>
#include <vector>

namespace DiskImage {

namespace {

const QString kAttachFailed = QStringLiteral("DMG konnte nicht eingebunden werden.");

enum class End { Finished, FailedToStart, TimedOut };

// Starts the process and resumes the caller once: when it has finished, when it could not start,
// or when the time limit has passed (the process may still run then). Copies share one state.
class ProcessEnd
{
public:
    ProcessEnd(QProcess* process, std::chrono::milliseconds limit)
        : m_state(std::make_shared<State>())
    {
        m_state->process = process;
        m_state->limit = limit;
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> caller)
    {
        auto* state = m_state.get();
        QProcess* process = state->process;
        state->caller = caller;
        state->connections.push_back(
            QObject::connect(process, &QProcess::finished, process, [state] { state->end(End::Finished); }));
        state->connections.push_back(
            QObject::connect(process, &QProcess::errorOccurred, process, [state](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    state->end(End::FailedToStart);
            }));
        state->timer.setSingleShot(true);
        state->timer.setTimerType(Qt::PreciseTimer); // a limit must not pass early
        state->connections.push_back(
            QObject::connect(&state->timer, &QTimer::timeout, process, [state] { state->end(End::TimedOut); }));
        state->timer.start(state->limit);
        process->start();
    }

    End await_resume() const noexcept { return m_state->how; }

private:
    struct State {
        QProcess* process = nullptr;
        std::chrono::milliseconds limit {0};
        std::coroutine_handle<> caller;
        QTimer timer;
        std::vector<QMetaObject::Connection> connections;
        bool ended = false;
        End how = End::Finished;

        void end(End outcome)
        {
            if (ended)
                return;
            ended = true;
            how = outcome;
            timer.stop();
            for (const auto& connection : connections)
                QObject::disconnect(connection);
            // Resumed from the event loop, never from inside the process object's signal.
            const auto handle = caller;
            QMetaObject::invokeMethod(
                process, [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    };
    std::shared_ptr<State> m_state;
};

// Ends a process that passed its time limit: terminate now, kill two seconds later if the same
// child still runs; the process object goes once the child is gone.
void stop(QProcess* process)
{
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
    QPointer<QProcess> guarded = process;
    QTimer::singleShot(Timing::scaled(2.0), Qt::PreciseTimer, process, [guarded] {
        if (guarded && guarded->state() != QProcess::NotRunning)
            guarded->kill();
    });
}

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};

} // namespace

QCoro::Task<QString> attach(QString image)
{
    // The process object outlives this coroutine when the time limit passes: it goes once the
    // child has been ended.
    auto* process = new QProcess;
    process->setProgram(SystemTools::path(QStringLiteral("hdiutil")));
    process->setArguments({QStringLiteral("attach"), QStringLiteral("-nobrowse"), QStringLiteral("-plist"), image});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Nothing is ever typed into hdiutil; an image that would ask for a password fails instead.
    process->setStandardInputFile(QProcess::nullDevice());

    // A named awaiter: GCC 12 can destroy temporaries of a co_await expression twice.
    ProcessEnd waiting(process, Timing::scaled(kAttachTimeLimit));
    const End end = co_await waiting;
    if (end == End::TimedOut) {
        stop(process);
        const ProcessRunner::Timeout timeout(QFileInfo(process->program()).fileName(), kAttachTimeLimit);
        throw QuillfernError(kAttachFailed, timeout.description());
    }
    const std::unique_ptr<QProcess, void (*)(QProcess*)> owned(process, [](QProcess* p) { p->deleteLater(); });
    if (end == End::FailedToStart)
        throw PlatformError(process->errorString());

    const QByteArray output = process->readAllStandardOutput();
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        throw QuillfernError(kAttachFailed);
    const auto mountPoint = firstMountPoint(output);
    if (!mountPoint)
        throw QuillfernError(kAttachFailed);
    co_return *mountPoint;
}

QCoro::Task<> detach(QString mountPoint)
{
    const QStringList arguments {QStringLiteral("detach"), QStringLiteral("-force"), mountPoint};
    try {
        auto run = ProcessRunner::run(SystemTools::path(QStringLiteral("hdiutil")), arguments, std::nullopt,
            std::nullopt, std::nullopt, kDetachTimeLimit);
        co_await run;
    } catch (...) {
        // A volume that does not go away is no failure of the import.
    }
}

std::optional<QString> firstMountPoint(const QByteArray& output)
{
    if (output.isEmpty())
        return std::nullopt;
    plist_t node = nullptr;
    plist_from_memory(output.constData(), static_cast<uint32_t>(output.size()), &node);
    const std::unique_ptr<void, PlistDeleter> root(node);
    if (!root || plist_get_node_type(node) != PLIST_DICT)
        return std::nullopt;
    plist_t entities = plist_dict_get_item(node, "system-entities");
    if (!entities || plist_get_node_type(entities) != PLIST_ARRAY)
        return std::nullopt;

    std::optional<QString> first;
    const uint32_t count = plist_array_get_size(entities);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t entity = plist_array_get_item(entities, i);
        if (plist_get_node_type(entity) != PLIST_DICT)
            return std::nullopt; // a list of dictionaries or nothing
        plist_t mountPoint = plist_dict_get_item(entity, "mount-point");
        if (first || !mountPoint || plist_get_node_type(mountPoint) != PLIST_STRING)
            continue;
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(mountPoint, &length);
        const QString path = QString::fromUtf8(text, static_cast<qsizetype>(length));
        // A relative or empty mount point would name a place that is no volume.
        if (QDir::isAbsolutePath(path))
            first = path;
    }
    return first;
}

} // namespace DiskImage
