#include "engine/WinePreheater.h"

#include "engine/EngineManager.h"
#include "engine/ProcessRunner.h"
#include "engine/WineProcessQuery.h"
#include "planning/PerformanceMonitor.h"
#include "prefix/BottleManager.h"

#include <csignal>

namespace {

// The server outlives its last client by this many seconds.
const QString persistentArgument = QStringLiteral("--persistent=900");
// The server normally hands itself over to a background copy and the started process ends at once;
// kept in the foreground, the process this app started is the server, so "is it still running"
// and the quit-time stop are about the real server.
const QString foregroundArgument = QStringLiteral("--foreground");

constexpr double kCommandLimitSeconds = 30.0;

// Any Windows program: Wine shows a Windows process's own command line, which begins with its
// drive letter (quoted when the path holds blanks).
const QString windowsProgramPattern = QStringLiteral("^\"?[A-Za-z]:\\\\");
// Wine's own background services, which run as long as the server does and end with it.
const QString wineServicePattern = QStringLiteral(
    "^C:\\\\windows\\\\system32\\\\(services|winedevice|plugplay|svchost|rpcss|explorer|conhost)\\.exe( |$)");

QString playPrefix()
{
    return BottleManager::bottlesDir() + QStringLiteral("/SteamGames");
}

} // namespace

WinePreheater::WinePreheater() = default;

WinePreheater& WinePreheater::shared()
{
    static WinePreheater instance;
    return instance;
}

void WinePreheater::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void WinePreheater::preheat()
{
    if (m_isPreheating || PerformanceMonitor::shared().isRunning() || !EngineManager::shared().isEngineReady())
        return;
    m_isPreheating = true;
    setState(State::warming);
    // Runs on by itself; the singleton outlives it.
    warmUp();
}

QCoro::Task<> WinePreheater::warmUp()
{
    try {
        const QString prefix = playPrefix();
        const QMap<QString, QString> environment = BottleManager::baseEnvironment(prefix);
        const QString wineserver = EngineManager::wineCXWineserver();
        const QString wine = EngineManager::wineCXWine();
        startPersistentServer(wineserver, environment);
        const QStringList command {QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("exit")};
        // Output and errors go nowhere; a run past its limit is ended and counts like any other.
        const std::optional<ProcessRunner::Environment> runEnvironment = environment;
        const std::optional<double> limit = kCommandLimitSeconds;
        QCoro::Task<int> run = ProcessRunner::run(wine, command, runEnvironment, std::nullopt, std::nullopt, limit);
        co_await std::move(run);
    } catch (...) {
        // Without a data root there is nothing to warm; the warm-up still ends.
    }
    setState(State::ready);
    m_lastPreheat = QDateTime::currentDateTimeUtc();
    emit lastPreheatChanged();
    m_isPreheating = false;
}

void WinePreheater::startPersistentServer(const QString& wineserver, const QMap<QString, QString>& environment)
{
    if (m_serverProcess && m_serverProcess->isRunning())
        return;
    const QStringList arguments {persistentArgument, foregroundArgument};
    if (std::optional<DetachedProcess> started = DetachedProcess::start(wineserver, arguments, environment))
        m_serverProcess = started;
}

QCoro::Task<> WinePreheater::stopServerIfIdle()
{
    if (!m_serverProcess || !m_serverProcess->isRunning())
        co_return;
    try {
        const QString prefix = playPrefix();
        const QSet<qint32> programs = co_await WineProcessQuery::ids(windowsProgramPattern, prefix);
        if (!programs.isEmpty()) {
            const QSet<qint32> services = co_await WineProcessQuery::ids(wineServicePattern, prefix);
            if (!(programs - services).isEmpty())
                co_return;
        }
    } catch (...) {
        // Without a data root nothing can be asked; the server is left to end by itself.
        co_return;
    }
    // The kept server itself, and no other process. Wine's server answers a terminate request by
    // leaving its clients behind, hung for good; the interrupt (what `wineserver -k` sends) makes
    // it end them, here only Wine's own services, and save the registry before it goes.
    if (m_serverProcess)
        m_serverProcess->sendSignal(SIGINT);
    m_serverProcess.reset();
}
