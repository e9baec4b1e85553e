// BottleManager's game launch and the process starts it is made of (the rest of BottleManager is in
// BottleManager.cpp; the steps that work on their own are in GameLauncher).
#include "prefix/BottleManager.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "engine/WineProcessQuery.h"
#include "planning/AntiCheat.h"
#include "planning/AudioOutput.h"
#include "planning/CrashSentry.h"
#include "planning/LaunchPlanContext.h"
#include "planning/PerformanceMonitor.h"
#include "planning/SelfTuning.h"
#include "platform/ExtendedRegex.h"
#include "platform/LogLines.h"
#include "platform/NativePath.h"
#include "platform/StatusLineScope.h"
#include "platform/Timing.h"
#include "prefix/GameLauncher.h"
#include "steam/GameFingerprint.h"
#include "steam/GameLibrary.h"
#include "steam/GameSettings.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

// The start of a game counts once its process shows: this many looks, this far apart.
constexpr int kStartPolls = 16;
constexpr double kStartPollSeconds = 0.5;
// Lines of the game's log shown with a failed start.
constexpr int kFailureLogLines = 40;

QString gameLog(const QString& appID)
{
    return QStringLiteral("game-") + appID;
}

// Tells the game which Steam app it is when Steam did not start it. A failure is passed over: the
// game may still find its id in the environment.
void writeSteamAppID(const QString& executable, const QString& appID)
{
    QSaveFile file(QFileInfo(executable).absolutePath() + QStringLiteral("/steam_appid.txt"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(appID.toUtf8());
    file.commit();
}

} // namespace

QCoro::Task<> BottleManager::launchGame(SteamGame game)
{
    const QString& name = game.name;
    const QString& appID = game.appID;
    // Whatever way the launch is left, its status line goes with it.
    const StatusLineScope clear(*this);

    setActivity(name + QStringLiteral(" wird untersucht…"));
    auto preparation = ensurePlayHost();
    co_await preparation;
    GameLibrary::MainExecutableRule rule = &BottleManager::mainExecutable;
    auto examination = GameLibrary::shared().fingerprint(game, std::move(rule));
    const GameFingerprint fingerprint = co_await examination;

    if (fingerprint.anticheat) {
        if (const std::optional<AntiCheat> system = resolveAntiCheat(*fingerprint.anticheat);
            system && stopsLaunch(*system))
            throw QuillfernError(name + QStringLiteral(" startet mit ") + displayName(*system)
                    + QStringLiteral(" nicht auf diesem Weg."),
                why(*system), std::nullopt, QStringLiteral("anticheat"));
    }
    if (!fingerprint.executablePath)
        throw QuillfernError(QStringLiteral("Keine ausführbare Datei in ") + name + QStringLiteral(" gefunden."),
            std::nullopt, std::nullopt, QStringLiteral("spiel-startet-nicht"));
    const QString executable = QFileInfo(*fingerprint.executablePath).absoluteFilePath();

    if (const std::optional<Experiment> experiment = SelfTuning::prepare(appID, fingerprint))
        setActivity(QStringLiteral("Quillfern probiert: ") + experiment->label + QStringLiteral("…"));

    // The plan is made with the sound output of this moment: a changed output, or the first Play
    // after the app started, must not be planned with an older answer or none.
    QFuture<std::optional<AudioOutput::Device>> soundReading = AudioOutput::read();
    const std::optional<AudioOutput::Device> soundOutput = co_await soundReading;
    const TranslationPlan plan = LaunchPlanContext::buildPlan(game, fingerprint, soundOutput);
    m_lastPlan = plan;
    emit lastPlanChanged();

    setActivity(name + QStringLiteral(" wird vorbereitet…"));
    const QString prefix = playHost();
    GameLauncher::applyConfigWrites(plan, game, prefix);
    GameLauncher::installNGXBridge(fingerprint, executable, plan);
    GameLauncher::migrateShaderCacheIfRenamed(executable);
    PerformanceMonitor::shared().captureIdleBaseline();
    auto runtimes = GameLauncher::ensureRedists(game);
    co_await runtimes;

    const QStringList arguments = plan.arguments + GameSettings::extraArguments(appID);
    CrashSentry::recordAttempt(appID, CrashSentry::activeSwitches(plan));

    // Steam passes no arguments of ours on to a game it starts, so a game with any is started
    // directly while the client runs beside it.
    if (GameSettings::launchViaSteam(appID)) {
        auto steam = GameLauncher::ensureSteamLoggedIn(game, plan, !arguments.isEmpty());
        co_await steam;
    }
    const QString wine = EngineManager::wineCXWine();

    if (arguments.isEmpty() && GameSettings::launchViaSteam(appID)) {
        setActivity(name + QStringLiteral(" wird über Steam gestartet…"));
        const QStringList request {steamExeWin, QStringLiteral("-applaunch"), appID};
        launchDetached(wine, request, GameLauncher::environment(plan, appID), gameLog(appID), std::nullopt);
        GameLauncher::beginPlaySession(plan, game, fingerprint, executable);
        // Steam starts the game when it gets to it; nothing here can tell whether it came up.
        co_return;
    }

    writeSteamAppID(executable, appID);
    const QStringList commandLine = GameLauncher::directCommandLine(executable, fingerprint, arguments);
    Environment environment = GameLauncher::environment(plan, appID);
    environment.insert(QStringLiteral("SteamAppId"), appID);
    environment.insert(QStringLiteral("SteamGameId"), appID);
    setActivity(name + QStringLiteral(" wird gestartet…"));
    launchDetached(wine, commandLine, environment, gameLog(appID), std::nullopt);
    GameLauncher::beginPlaySession(plan, game, fingerprint, executable);
    setActivity(name + QStringLiteral(" startet…"));

    // The name is matched literally: a game's file name must not change what the pattern finds.
    const QString pattern = ExtendedRegex::escape(QFileInfo(commandLine.first()).fileName());
    for (int poll = 0; poll < kStartPolls; ++poll) {
        auto pause = Timing::sleep(kStartPollSeconds);
        co_await pause;
        auto query = WineProcessQuery::ids(pattern, prefix);
        const QSet<qint32> found = co_await query;
        if (!found.isEmpty()) {
            CrashSentry::recordSuccess(appID);
            co_return;
        }
    }

    QString message = name + QStringLiteral(" ließ sich nicht starten.");
    if (const std::optional<CrashSentry::Switch> blocked = CrashSentry::recordFailure(appID))
        message += QStringLiteral(" Quillfern hat „") + blocked->title
            + QStringLiteral("“ für dieses Spiel abgeschaltet — versuch es gleich noch einmal.");
    throw QuillfernError(
        message, logTail(gameLog(appID), kFailureLogLines), gameLog(appID), QStringLiteral("spiel-startet-nicht"));
}

DetachedProcess BottleManager::launchDetached(const QString& executable, const QStringList& arguments,
    const Environment& environment, const QString& log, const std::optional<QString>& workingDirectory)
{
    EngineManager::logsDirectory();
    const QString logPath = EngineManager::logFile(log);
    // A folder that is gone is no reason not to start: the child starts in the app's folder then.
    const std::optional<QString> folder
        = workingDirectory && NativePath::itemExists(*workingDirectory) ? workingDirectory : std::nullopt;
    const DetachedProcess started = DetachedProcess::startLogged(executable, arguments, environment, logPath, folder);
    m_runningProcesses.removeIf([](const DetachedProcess& process) { return !process.isRunning(); });
    m_runningProcesses.append(started);
    return started;
}

QCoro::Task<int> BottleManager::run(QString executable, QStringList arguments, Environment environment, QString log,
    std::optional<QString> workingDirectory, std::optional<double> limitSeconds)
{
    EngineManager::logsDirectory();
    const std::optional<QString> logPath = EngineManager::logFile(log);
    const std::optional<Environment> childEnvironment = std::move(environment);
    auto running = ProcessRunner::run(executable, arguments, childEnvironment, logPath, workingDirectory, limitSeconds);
    const int status = co_await running;
    co_return status;
}

std::optional<QString> BottleManager::logTail(const QString& name, int lines)
{
    return LogLines::tail(name, lines);
}
