// The Microsoft runtimes a game brings along, installed once per game and play prefix.
#include "prefix/GameLauncher.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/FileWorkPool.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <QCoro/QCoroFuture>

namespace {

// Finds the runtime installers in a game's folder by file name and runs them one after the other
// in the play prefix. ensureRedists drives it: it looks for the marker first, has
// runtimeInstallers walk the folder on a worker, awaits each run and writes the marker last. This
// filter picks the files: "VC_redist.x64.exe" passes in lower case, "vcredist_x86.exe" fails for
// want of "x64".
bool isRuntimeInstaller(const QString& fileName)
{
    const QString name = fileName.toLower();
    return name.endsWith(QLatin1String(".exe")) && name.contains(QLatin1String("x64"))
        && (name.contains(QLatin1String("vcredist")) || name.contains(QLatin1String("vc_redist")));
}

} // namespace

namespace GameLauncher {

QString runtimeMarker(const QString& appID)
{
    return BottleManager::playHost() + QStringLiteral("/drive_c/.quillfern-redist-") + appID;
}

QStringList runtimeInstallers(const QString& installDir, int limit)
{
    QStringList found;
    if (installDir.isEmpty())
        return found;
    QDirIterator walk(
        installDir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The limit is tested before the walk moves on, so a full list ends it without reading the
    // rest of a large game folder.
    while (found.size() < limit && walk.hasNext()) {
        const QString path = walk.next();
        if (isRuntimeInstaller(walk.fileName()))
            found.append(path);
    }
    return found;
}

QCoro::Task<> ensureRedists(SteamGame game)
{
    QString marker;
    QString wine;
    try {
        marker = runtimeMarker(game.appID);
        wine = EngineManager::wineCXWine();
    } catch (const QuillfernError&) {
        co_return;
    }
    if (QFileInfo::exists(marker))
        co_return;

    const QString installDir = game.installDir;
    // The lambda holds its own copy of the path, as it runs on another thread.
    QFuture<QStringList> walk = FileWorkPool::run([installDir] { return runtimeInstallers(installDir); });
    const QStringList installers = co_await walk;

    BottleManager& bottles = BottleManager::shared();
    const QString prefix = BottleManager::playHost();
    const QString log = QStringLiteral("redist-") + game.appID;
    for (const QString& installer : installers) {
        try {
            const QStringList arguments {
                installer, QStringLiteral("/install"), QStringLiteral("/quiet"), QStringLiteral("/norestart")};
            auto run = bottles.run(wine, arguments, BottleManager::cxEnvironment(prefix, std::nullopt), log,
                std::nullopt, runtimeInstallerLimitSeconds);
            // The exit status is dropped; awaiting here keeps two installers from running at once.
            co_await run;
        } catch (...) {
            // An installer that failed, or was ended after its time, does not hold up the game: it
            // starts without that runtime, and the next one still runs.
        }
    }
    // Written even when nothing was found or an installer failed, so later launches skip the walk;
    // if it cannot be created, the next launch repeats everything.
    QFile file(marker);
    if (file.open(QIODevice::WriteOnly))
        file.close();
}

} // namespace GameLauncher
