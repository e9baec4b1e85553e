#include "doctor/Repairs.h"

#include "doctor/FixJournal.h"
#include "engine/EngineManager.h"
#include "engine/ProcessRunner.h"
#include "engine/QuillfernError.h"
#include "engine/Rosetta.h"
#include "engine/SystemTuning.h"
#include "engine/WineProcessQuery.h"
#include "planning/CrashSentry.h"
#include "platform/Defaults.h"
#include "platform/DetachedProcess.h"
#include "platform/Format.h"
#include "platform/NativePath.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"
#include "platform/ToolPool.h"
#include "prefix/BottleManager.h"
#include "prefix/ShaderCache.h"
#include "steam/GameLibrary.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"
#include "steam/SteamApp.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <csignal>
#include <filesystem>
#include <system_error>
#include <vector>

namespace Repairs {

QCoro::Task<> installRosetta(QString quillfernDir)
{
    const QString logs = quillfernDir + QStringLiteral("/Logs");
    QDir().mkpath(logs); // a failure shows as the log's own error when the install starts
    auto install = Rosetta::install(logs + QStringLiteral("/rosetta.log"));
    co_await install;
}

QCoro::Task<> reinstallEngine()
{
    EngineManager& engines = EngineManager::shared();
    auto reinstall = engines.reinstallEngine();
    co_await reinstall;
    if (const std::optional<QuillfernError>& error = engines.lastError())
        throw *error;
}

QCoro::Task<> createPrefix()
{
    auto ensure = BottleManager::shared().ensurePlayHost();
    co_await ensure;
}

QCoro::Task<> raiseOpenFileLimit()
{
    SystemTuning::raiseOpenFileLimit();
    co_return;
}

QCoro::Task<> removeQuarantine(QStringList entries)
{
    if (entries.isEmpty())
        co_return;
    // Only the entries the finding named: the mark stays where the user or another program put it
    // elsewhere in the data root. The entries are absolute paths, so none reads as an option.
    QStringList arguments {QStringLiteral("-dr"), QStringLiteral("com.apple.quarantine")};
    arguments += entries;
    auto clearing = ProcessRunner::run(SystemTools::path(QStringLiteral("xattr")), arguments, std::nullopt,
        std::nullopt, std::nullopt, quarantineTimeLimit);
    co_await clearing; // the status is of no interest: the diagnosis that follows tells
}

QCoro::Task<> transplantD3DMetal()
{
    auto transplant = EngineManager::shared().transplantD3DMetal();
    co_await transplant;
}

QCoro::Task<> replaceBridge()
{
    BottleManager::shared().repairMetalFXBridge();
    co_return;
}

QCoro::Task<> shutDownSteam()
{
    auto shutdown = SteamApp::shared().shutdown();
    co_await shutdown;
}

QCoro::Task<> endOrphanedWebhelpers(QString prefix)
{
    // Asked again instead of trusting the examination: a client started since then owns the
    // helpers, and ending them would break it.
    auto clientQuery = WineProcessQuery::ids(SteamApp::clientPattern, prefix);
    const QSet<qint32> clients = co_await clientQuery;
    if (!clients.isEmpty())
        throw QuillfernError(
            QStringLiteral("Steam läuft inzwischen wieder — die Webhelper gehören dazu und bleiben unangetastet."));

    // Only helpers that hold a file inside the play prefix: the native client's helper carries the
    // same name, and so may any process of the user's. Each is known by its id together with its
    // start time, so a number the system hands to a new process meanwhile is never signalled.
    auto helperQuery = WineProcessQuery::ids(SteamApp::webHelperPattern, prefix);
    const QSet<qint32> helperIds = co_await helperQuery;
    std::vector<DetachedProcess> helpers;
    for (const qint32 id : helperIds)
        helpers.push_back(DetachedProcess::adopt(id));
    if (helpers.empty())
        co_return;

    for (const DetachedProcess& helper : helpers)
        helper.sendSignal(SIGTERM);
    auto grace = Timing::sleep(webhelperGraceSeconds);
    co_await grace;
    for (const DetachedProcess& helper : helpers) {
        if (helper.isRunning())
            helper.sendSignal(SIGKILL);
    }
}

QCoro::Task<> stopWineServer(QString prefix)
{
    // Built anew: the data root may have changed since the examination.
    const QString wineserver = EngineManager::wineCXWineserver();
    ProcessRunner::Environment environment;
    environment.insert(QStringLiteral("WINEPREFIX"), prefix);
    const QStringList arguments {QStringLiteral("-k")};
    auto stop = ProcessRunner::run(wineserver, arguments, environment, std::nullopt, std::nullopt, wineServerTimeLimit);
    co_await stop; // the status is of no interest: the diagnosis that follows tells
}

QCoro::Task<> unlockWebhelper()
{
    SteamApp::shared().installWebhelperStarter();
    co_return;
}

QCoro::Task<> installFonts(QString prefix)
{
    BottleManager::installFonts(prefix);
    co_return;
}

QCoro::Task<> removeStaleCaches(QList<SteamGame> games)
{
    // The fingerprints are read now, not at the examination: a game scanned since then keeps its
    // cache.
    QSet<QString> known;
    const GameLibrary::Fingerprints& fingerprints = GameLibrary::shared().fingerprints();
    for (const SteamGame& game : std::as_const(games)) {
        const auto fingerprint = fingerprints.constFind(game.appID);
        if (fingerprint != fingerprints.cend() && fingerprint->executablePath)
            known.insert(QFileInfo(*fingerprint->executablePath).fileName());
    }
    // Measuring and deleting walk whole caches: off the main thread. remove_all deletes a link
    // itself, never what it points to.
    QFuture<void> removal = ToolPool::run([known] {
        for (const ShaderCache::StaleEntry& entry : ShaderCache::staleDirectories(known)) {
            std::error_code ec;
            std::filesystem::remove_all(NativePath::nativePath(entry.url), ec);
        }
    });
    co_await removal;
}

QCoro::Task<> adoptCache(Probe::OrphanedCache cache)
{
    const double megabytes = ShaderCache::adopt(cache.oldPath, cache.newName);
    if (megabytes <= 0)
        co_return; // a cache of the new name was there already: nothing moved
    const std::optional<QString> root = ShaderCache::root();
    const QString destination = root.value_or(QString()) + QLatin1Char('/') + cache.newName;
    FixJournal::shared().record(FixJournal::Moved {cache.oldPath, destination},
        QStringLiteral("cache-orphan-") + cache.game,
        QStringLiteral("%1 MB Shader-Zwischenspeicher von %2 nach %3 verschoben")
            .arg(Format::fixed(megabytes, 0), cache.oldName, cache.newName));
}

QCoro::Task<> removeArgument(Probe::BadArgument argument)
{
    const QString harmful = argument.argument.toLower();
    QStringList kept;
    for (const QString& stored : GameSettings::extraArguments(argument.appID)) {
        if (stored.toLower() != harmful)
            kept.append(stored);
    }
    const QString key = GamePreferences::key(argument.appID, QStringLiteral("args"));
    // The earlier value with its type, so that undo writes back exactly what was stored.
    const std::optional<QVariant> previous = Defaults::shared().value(key);
    GameSettings::setExtraArguments(kept.join(QLatin1Char(' ')), argument.appID);
    FixJournal::shared().record(FixJournal::Setting::of(key, previous), QStringLiteral("args-") + argument.appID,
        argument.name + QStringLiteral(": ") + argument.argument + QStringLiteral(" entfernt"));
    co_return;
}

QCoro::Task<> liftCrashBlock(Probe::CrashBlock block)
{
    CrashSentry::unblock(block.key, block.appID);
    co_return;
}

} // namespace Repairs
