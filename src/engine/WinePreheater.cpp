#include "engine/WinePreheater.h"

#include "engine/EngineManager.h"
#include "engine/ProcessRunner.h"
#include "engine/WineProcessQuery.h"

#include <QCoreApplication>

#include <csignal>
#include <stdexcept>

namespace {

// The server outlives its last client by this many seconds.
const QString persistentArgument = QStringLiteral("--persistent=900");
// The server normally hands itself over to a background copy and the started process ends at once;
// kept in the foreground, the process this app started is the server, so "is it still running"
// and the quit-time stop are about the real server.
const QString foregroundArgument = QStringLiteral("--foreground");

constexpr double kCommandLimitSeconds = 30.0;
// How long a warm-up waits for another server of the prefix to end before it gives up keeping one.
constexpr double kOtherServerLimitSeconds = 15.0;

// Every process: which of them are Wine processes of the play prefix is for the query to tell, by
// the prefix's Wine server they belong to. A command line says nothing reliable here: Linux Wine
// lists a program started by its host path under that path ("/…/common/Game/Game.exe"), one started
// by a Windows program under whatever command line that program passed.
const QString anyProcessPattern = QStringLiteral(".");
// Wine's own background services, which run as long as the server does and end with it, and Wine's
// server tools themselves (the kept server, a `wineserver -w` waiting for it).
const QString wineServicePattern = QStringLiteral(
    "^C:\\\\windows\\\\system32\\\\(services|winedevice|plugplay|svchost|rpcss|explorer|conhost)\\.exe( |$)"
    "|(^|/)wineserver(64)?( |$)");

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

void WinePreheater::setPlayPrefix(PrefixPath prefix, QuietEnvironment environment)
{
    m_playPrefix = std::move(prefix);
    m_quietEnvironment = std::move(environment);
}

void WinePreheater::setGameWatched(std::function<bool()> watched)
{
    m_gameWatched = std::move(watched);
}

void WinePreheater::preheat()
{
    const bool gameWatched = m_gameWatched && m_gameWatched();
    if (m_isPreheating || gameWatched || !EngineManager::shared().isEngineReady())
        return;
    m_isPreheating = true;
    setState(State::warming);
    // Runs on by itself; the singleton outlives it.
    warmUp();
}

QCoro::Task<> WinePreheater::warmUp()
{
    bool kept = false;
    try {
        if (!m_playPrefix || !m_quietEnvironment)
            throw std::runtime_error("no play prefix");
        const QString prefix = m_playPrefix();
        const QMap<QString, QString> environment = m_quietEnvironment(prefix);
        const QString wineserver = EngineManager::wineCXWineserver();
        const QString wine = EngineManager::wineCXWine();
        startPersistentServer(wineserver, environment);
        co_await runCommand(wine, environment);
        if (!serverRuns()) {
            // Another server held the prefix, so the kept one ended at once: mostly the server of
            // a preparation that has just run Wine, which ends a few seconds after its last
            // client. Once it is gone the kept one can start; a server that stays (Steam or a
            // game runs on it) leaves the warm-up without a kept server.
            if (co_await waitForOtherServer(wineserver, environment)) {
                startPersistentServer(wineserver, environment);
                co_await runCommand(wine, environment);
            }
        }
        kept = serverRuns();
    } catch (...) {
        // Without a data root there is nothing to warm; the warm-up still ends.
    }
    // Ready says that a kept server runs; a warm-up that could not keep one leaves the prefix cold.
    setState(kept ? State::ready : State::cold);
    if (kept) {
        m_lastPreheat = QDateTime::currentDateTimeUtc();
        emit lastPreheatChanged();
    }
    m_isPreheating = false;
}

QCoro::Task<> WinePreheater::runCommand(const QString& wine, const QMap<QString, QString>& environment)
{
    const QStringList command {QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("exit")};
    // Output and errors go nowhere; a run past its limit is ended and counts like any other.
    const std::optional<ProcessRunner::Environment> runEnvironment = environment;
    const std::optional<double> limit = kCommandLimitSeconds;
    try {
        QCoro::Task<int> run = ProcessRunner::run(wine, command, runEnvironment, std::nullopt, std::nullopt, limit);
        co_await std::move(run);
    } catch (...) {
    }
}

QCoro::Task<bool> WinePreheater::waitForOtherServer(
    const QString& wineserver, const QMap<QString, QString>& environment)
{
    // `wineserver -w` returns when the prefix's server has ended.
    const std::optional<ProcessRunner::Environment> runEnvironment = environment;
    const std::optional<double> limit = kOtherServerLimitSeconds;
    try {
        QCoro::Task<int> wait = ProcessRunner::run(
            wineserver, {QStringLiteral("-w")}, runEnvironment, std::nullopt, std::nullopt, limit);
        co_return co_await std::move(wait) == 0;
    } catch (...) {
        co_return false;
    }
}

bool WinePreheater::serverRuns() const
{
    return m_serverProcess && m_serverProcess->isRunning();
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
    const qint64 serverPID = m_serverProcess->pid();
    if (!m_playPrefix)
        co_return;
    try {
        const QString prefix = m_playPrefix();
        QSet<qint32> programs = co_await WineProcessQuery::ids(anyProcessPattern, prefix);
        programs.remove(qint32(serverPID));
        programs.remove(qint32(QCoreApplication::applicationPid()));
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
