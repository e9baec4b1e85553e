// The command line of a direct start and the hand-over of a started game to measurement.
#include "prefix/GameLauncher.h"

#include "planning/BenchmarkStore.h"
#include "planning/OverlayPanel.h"
#include "planning/PerfSettings.h"
#include "planning/PerformanceMonitor.h"
#include "planning/ProcessPriority.h"
#include "steam/GameFingerprint.h"
#include "steam/GameHistory.h"

#include <QFileInfo>

namespace GameLauncher {

QStringList directCommandLine(
    const QString& executable, const GameFingerprint& fingerprint, const QStringList& arguments)
{
    const QFileInfo info(executable);
    QStringList commandLine {info.absoluteFilePath()};
    // An Unreal shipping build is told its project by its first argument.
    if (fingerprint.unrealProject && info.fileName().endsWith(QLatin1String("-Win64-Shipping.exe")))
        commandLine.append(*fingerprint.unrealProject);
    return commandLine + arguments;
}

void beginPlaySession(
    const TranslationPlan& plan, const SteamGame& game, const GameFingerprint& fingerprint, const QString& executable)
{
    // First: starting the monitor ends the watch of an earlier game, which gives the background
    // helpers their priority back and hides the overlay; what follows must come after that.
    PerformanceMonitor::shared().start(QFileInfo(executable).fileName(), game.appID, plan.frameTarget.fps);
    try {
        BenchmarkStore::shared().beginSession(game, plan, fingerprint, BottleManager::playHost());
    } catch (...) {
        // Without a data root there is no session to measure into.
    }
    GameHistory::begin(game.appID);
    if (PerfSettings::yieldBackgroundProcesses())
        ProcessPriority::yieldBackgroundProcesses();
    if (PerfSettings::overlayStyle() == OverlayStyle::quillfern)
        OverlayPanel::shared().show();
    else
        OverlayPanel::shared().hide();
}

} // namespace GameLauncher
