// The start of the client and the watch for its window (the rest of SteamApp is in SteamApp.cpp).
#include "steam/SteamApp.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "engine/WineProcessQuery.h"
#include "platform/Defaults.h"
#include "platform/SystemTools.h"
#include "platform/OutsideFile.h"
#include "platform/StatusLineScope.h"
#include "platform/Timing.h"
#include "platform/ToolPool.h"
#include "platform/WindowList.h"
#include "steam/StartupProgress.h"
#include "steam/SteamBootstrapLog.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include <signal.h>

namespace {

using Clock = StartupProgress::Clock;

// The watch's limits, in seconds of the system (scaled by Timing in tests).
constexpr double kOverallLimitSeconds = 1200;
constexpr double kStallLimitSeconds = 240;
constexpr double kWindowLimitSeconds = 60; // from the first sight of a web helper
constexpr int kGonePasses = 30;
constexpr double kPassPauseSeconds = 1;
constexpr double kRepairPauseSeconds = 2;
constexpr double kReadyPauseSeconds = 0.9;
// Up to this many seconds a first start shows the plain start text; after it, the update text.
constexpr qint64 kUpdateTextAfterSeconds = 11;
// The smallest window that counts as Steam's: its splash and helper windows are smaller.
constexpr int kSmallestWidth = 120;
constexpr int kSmallestHeight = 90;
// How often the stopped client is looked for before the repeat gives up on it.
constexpr int kStopPauses = 5;
constexpr double kStopPauseSeconds = 1;

std::chrono::milliseconds since(Clock::time_point moment)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - moment);
}

// Whole seconds of the system since `moment`: real seconds, unless a test shrinks time.
qint64 systemSecondsSince(Clock::time_point moment)
{
    return qint64(double(since(moment).count()) / (Timing::scale() * 1000.0));
}

// What Steam appended to its log after `offset` bytes (the whole log when it is shorter, as it
// was started anew), at most the last few megabytes of it; none when the log is not a regular
// file or cannot be read. Never waits on a pipe in the log's place.
std::optional<QByteArray> logSince(const QString& path, qint64 offset)
{
    constexpr qint64 kBudget = 8LL * 1024 * 1024;
    std::optional<OutsideFile::Bytes> read = OutsideFile::from(path, offset, kBudget);
    if (read && read->fileSize < offset)
        read = OutsideFile::from(path, 0, kBudget);
    if (!read)
        return std::nullopt;
    return read->bytes;
}

void terminate(const QSet<qint32>& pids)
{
    for (const qint32 pid : pids) {
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    }
}

// The command lines of the processes, as `ps -o command= -p <ids>` prints them; none when ps
// cannot be run or does not end in time.
std::optional<QString> commandLines(const QString& ps, const QStringList& ids, std::chrono::milliseconds limit)
{
    QProcess process;
    process.setProgram(ps);
    process.setArguments(
        {QStringLiteral("-o"), QStringLiteral("command="), QStringLiteral("-p"), ids.join(QLatin1Char(','))});
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(int(limit.count())))
        return std::nullopt;
    if (!process.waitForFinished(int(limit.count())) && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QStringList SteamApp::launchArguments()
{
    QStringList arguments {steamExeWin, QStringLiteral("-no-cef-sandbox"), QStringLiteral("-cef-disable-gpu"),
        QStringLiteral("-cef-disable-gpu-compositing")};
    // Without its web helper Steam has to fetch and lay out its files first; once the helper is
    // there, verifying and repairing them on every start only costs time.
    if (QFileInfo::exists(webHelperFolder() + QStringLiteral("/steamwebhelper.exe")))
        arguments << QStringLiteral("-noverifyfiles") << QStringLiteral("-norepairfiles");
    return arguments;
}

void SteamApp::launchDetached(const QStringList& arguments, const QString& logName)
{
    EngineManager::logsDirectory();
    const QString log = EngineManager::logFile(logName);
    const DetachedProcess started
        = DetachedProcess::startLogged(EngineManager::wineCXWine(), arguments, environment(), log, steamFolder());
    m_runningProcesses.removeIf([](const DetachedProcess& process) { return !process.isRunning(); });
    m_runningProcesses.append(started);
}

QCoro::Task<> SteamApp::launch()
{
    std::function<QCoro::Task<>()> work = [this] { return launchShared(); };
    auto flight = m_launchFlight.run(std::move(work));
    co_await flight;
}

QCoro::Task<> SteamApp::launchShared()
{
    // Only the call that made the start clears the line; the ones that join leave it alone.
    const StatusLineScope clear(*this);
    auto attempt = launchOnce();
    co_await attempt;
}

QCoro::Task<> SteamApp::launchOnce()
{
    auto preparation = BottleManager::shared().ensurePlayHost();
    co_await preparation;
    if (!isInstalled())
        throw QuillfernError(QStringLiteral("Steam ist nicht installiert. Bitte zuerst installieren."));
    linkSharedLibrary();
    installWebhelperStarter();

    auto clientQuery = processRunning(clientPattern);
    const bool wasRunning = co_await clientQuery;
    const QString log = bootstrapLog();
    // What Steam wrote before this start; only what follows tells about this start.
    const qint64 offset = fileSize(log);
    // The log a failed watch points at: the running client's own, "steamapp", also when this start
    // only handed its command line over (that short process writes "steamapp-activate").
    const QString logName = QStringLiteral("steamapp");
    if (wasRunning) {
        // A second start in the same prefix hands its command line to the running client, which
        // comes to the front. Its environment cannot change any more: the signature stays.
        launchDetached(launchArguments(), QStringLiteral("steamapp-activate"));
    } else {
        setActivity(QStringLiteral("Steam wird gestartet…"));
        launchDetached(launchArguments(), logName);
        // Stored before the watch: the client runs with this environment even when the watch fails.
        Defaults::shared().setString(graphicsSignatureKey, graphicsSignature(environment()));
    }

    std::exception_ptr watchError;
    try {
        auto watch = waitForUI(offset, logName);
        co_await watch;
        co_return;
    } catch (...) {
        watchError = std::current_exception();
    }

    // Steam that gave up its own update download resumes it with what it fetched when it is
    // started once more; only a fresh start that stopped for exactly that reason is repeated.
    if (wasRunning)
        std::rethrow_exception(watchError);
    const std::optional<QByteArray> bytes = logSince(log, offset);
    if (!bytes || !SteamBootstrapLog::hasFatalDownloadError(*bytes, 0))
        std::rethrow_exception(watchError);
    auto helperQuery = processRunning(webHelperPattern);
    const bool helperRuns = co_await helperQuery;
    if (helperRuns)
        std::rethrow_exception(watchError);

    setActivity(QStringLiteral("Steam setzt das heruntergeladene Update fort…"));
    const QString prefix = playPrefix();
    auto toStop = WineProcessQuery::ids(clientPattern, prefix);
    const QSet<qint32> stopping = co_await toStop;
    terminate(stopping);
    for (int pause = 0; pause < kStopPauses; ++pause) {
        auto left = WineProcessQuery::ids(clientPattern, prefix);
        const QSet<qint32> running = co_await left;
        if (running.isEmpty())
            break;
        auto wait = Timing::sleep(kStopPauseSeconds);
        co_await wait;
    }
    auto stillQuery = processRunning(clientPattern);
    const bool stillRuns = co_await stillQuery;
    if (stillRuns)
        std::rethrow_exception(watchError);

    const qint64 retryOffset = fileSize(log);
    const QString retryLog = QStringLiteral("steamapp-retry");
    launchDetached(launchArguments(), retryLog);
    auto retryWatch = waitForUI(retryOffset, retryLog);
    co_await retryWatch;
}

QCoro::Task<> SteamApp::waitForUI(qint64 bootstrapOffset, QString logName)
{
    const QString prefix = playPrefix();
    const QString log = bootstrapLog();
    const Clock::time_point began = Clock::now();
    StartupProgress progress(began, fileSize(log));
    std::optional<Clock::time_point> helperFirstSeen;
    qint64 previousSize = fileSize(log);
    int goneCount = 0;
    bool clientSeen = false;
    bool repaired = false;

    // The details show what the process of this very start printed, whichever log that is.
    const auto failure
        = [&logName](const QString& message, bool namesLog, const std::optional<QString>& guide = std::nullopt) {
              const QString tail = logTail(logName, 40);
              return QuillfernError(message, tail.isEmpty() ? std::nullopt : std::optional<QString>(tail),
                  namesLog ? std::optional<QString>(logName) : std::nullopt, guide);
          };
    const auto notInTime = [&failure] {
        return failure(QStringLiteral("Steam hat sich nicht rechtzeitig geöffnet. Versuch es erneut oder nutze „Steam "
                                      "neu aufsetzen“."),
            true);
    };

    for (;;) {
        if (since(progress.started) >= Timing::scaled(kOverallLimitSeconds))
            throw notInTime();
        if (since(progress.lastProgress) >= Timing::scaled(kStallLimitSeconds))
            throw notInTime();
        progress.note(fileSize(log), Clock::now());

        auto helperQuery = WineProcessQuery::ids(webHelperPattern, prefix);
        const QSet<qint32> helpers = co_await helperQuery;
        if (!helpers.isEmpty()) {
            bool lacksFlag = false;
            if (!repaired) {
                auto check = webhelperLacksInProcessGPU(helpers);
                lacksFlag = co_await check;
            }
            if (lacksFlag) {
                // Helpers started without the starter in front of them (Steam replaced it with an
                // update) draw through a GPU process and leave Steam's window blank. With the
                // starter back in place, Steam starts the helpers it lost again through it.
                setActivity(QStringLiteral("Steam wird für macOS angepasst…"));
                try {
                    installWebhelperStarter();
                } catch (...) {
                    // The helpers are ended all the same; the watch goes on either way.
                }
                terminate(helpers);
                helperFirstSeen.reset();
                auto pause = Timing::sleep(kRepairPauseSeconds);
                co_await pause;
                repaired = true;
                continue;
            }
            if (!helperFirstSeen)
                helperFirstSeen = Clock::now();
            auto clientIds = WineProcessQuery::ids(clientPattern, prefix);
            const QSet<qint32> clients = co_await clientIds;
            if (hasVisibleSteamWindow(helpers | clients)) {
                setActivity(QStringLiteral("Steam ist bereit."));
                auto pause = Timing::sleep(kReadyPauseSeconds);
                co_await pause;
                co_return;
            }
            if (since(*helperFirstSeen) > Timing::scaled(kWindowLimitSeconds))
                throw failure(QStringLiteral("Steam läuft, aber sein Fenster ist nicht erschienen. Versuch „Steam neu "
                                             "aufsetzen“ in Quillfern."),
                    true);
            setActivity(QStringLiteral("Steam-Fenster wird geöffnet…"));
            auto pause = Timing::sleep(kPassPauseSeconds);
            co_await pause;
            continue;
        }

        // No web helper yet: Steam's updater is at work, or the client gave up.
        if (const std::optional<QByteArray> bytes = logSince(log, bootstrapOffset);
            bytes && SteamBootstrapLog::hasFatalDownloadError(*bytes, 0))
            throw failure(QStringLiteral("Steam hat seinen Update-Download abgebrochen. Die geladenen Dateien bleiben "
                                         "für einen erneuten Start erhalten."),
                false, QStringLiteral("steam-login"));
        const qint64 current = fileSize(log);
        auto clientQuery = processRunning(clientPattern);
        const bool running = co_await clientQuery;
        if (running) {
            goneCount = 0;
            clientSeen = true;
        } else if (clientSeen) {
            // The updater replaces the client's process while it writes on; a client that is gone
            // while the log stands still has ended.
            if (previousSize >= current) {
                if (++goneCount >= kGonePasses)
                    throw failure(
                        QStringLiteral("Steam wurde unerwartet beendet, bevor die Oberfläche geladen war."), true);
            } else {
                goneCount = 0;
            }
        }
        previousSize = current;

        const qint64 elapsed = systemSecondsSince(began);
        if (elapsed > kUpdateTextAfterSeconds)
            setActivity(QStringLiteral("Steam aktualisiert sich beim ersten Start. Der Download läuft weiter · %1s")
                            .arg(elapsed));
        else
            setActivity(QStringLiteral("Steam wird gestartet…"));
        auto pause = Timing::sleep(kPassPauseSeconds);
        co_await pause;
    }
}

QCoro::Task<bool> SteamApp::webhelperLacksInProcessGPU(QSet<qint32> pids)
{
    if (pids.isEmpty())
        co_return false;
    QStringList ids;
    for (const qint32 pid : pids)
        ids.append(QString::number(pid));
    const QString ps = SystemTools::path(QStringLiteral("ps"));
    const auto limit = Timing::cutOff(WineProcessQuery::toolTimeLimit);
    QFuture<std::optional<QString>> listed = ToolPool::run([ps, ids, limit] { return commandLines(ps, ids, limit); });
    const std::optional<QString> text = co_await listed;
    if (!text || !text->contains(QLatin1String("-nocrashdialog")))
        co_return false;
    co_return !text->contains(QLatin1String("--in-process-gpu"));
}

bool SteamApp::hasVisibleSteamWindow(const QSet<qint32>& pids)
{
    for (const WindowList::Window& window : WindowList::onScreen()) {
        if (pids.contains(window.ownerPid) && window.bounds.width() >= kSmallestWidth
            && window.bounds.height() >= kSmallestHeight)
            return true;
    }
    return false;
}
