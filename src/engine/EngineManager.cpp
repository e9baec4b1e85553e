#include "engine/EngineManager.h"

#include "engine/EngineCompletion.h"
#include "engine/EngineDownload.h"
#include "engine/EngineUnpacking.h"
#include "engine/ProcessRunner.h"
#include "engine/QuillfernError.h"
#include "engine/Rosetta.h"
#include "platform/ItemReplacement.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include <unistd.h>

namespace {

// What a killed download of an engine archive leaves beside it: the downloader's temporary
// ("<archive>." and six letters or digits, as the atomic file writer names it when the file
// system has no unnamed files) and the writer's own temporaries. Only plain files of this user;
// the archive's names belong to the set-up alone, so nothing else is named so.
void removeDownloadLeftovers(const QString& archive)
{
    ItemReplacement::removeOwnTemporaries(archive);
    const QFileInfo document(archive);
    const QString prefix = document.fileName() + QLatin1Char('.');
    const QDir folder = document.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        const QStringView rest = QStringView(name).sliced(prefix.size());
        if (std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); })
            && QFileInfo(folder.filePath(name)).ownerId() == ::geteuid())
            ItemReplacement::removeFile(folder.filePath(name));
    }
}


// Presence of an engine file: false without a data root, and a link counts only when its target
// exists.
bool present(QString (*path)())
{
    try {
        return QFileInfo::exists(path());
    } catch (const QuillfernError&) {
        return false;
    }
}

} // namespace

EngineManager::EngineManager()
{
    m_engineWorker.setMaxThreadCount(1);
    refreshStatus();
}

EngineManager::~EngineManager()
{
    m_engineWorker.waitForDone();
}

EngineManager& EngineManager::shared()
{
    static EngineManager instance;
    return instance;
}

// Published state

void EngineManager::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    emit isWorkingChanged();
}

void EngineManager::setProgress(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (m_progress == fraction)
        return;
    m_progress = fraction;
    emit progressChanged();
}

void EngineManager::setStatusMessage(const QString& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    emit statusMessageChanged();
}

void EngineManager::setLastError(std::optional<QuillfernError> error)
{
    if (!m_lastError && !error)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

void EngineManager::setEngineReady(bool ready)
{
    if (m_isEngineReady == ready)
        return;
    m_isEngineReady = ready;
    emit isEngineReadyChanged();
}

// Set-up

QCoro::Task<> EngineManager::setupEngine()
{
    if (m_isWorking)
        co_return;
    setWorking(true);
    auto setup = performSetup();
    co_await setup;
}

QCoro::Task<> EngineManager::reinstallEngine()
{
    if (m_isWorking)
        co_return;
    // Raised before the engines go, so that no set-up starts on half-deleted trees meanwhile; the
    // set-up below would raise it at once anyway.
    setWorking(true);
    if (quillfernDirectory()) {
        // The kept game-engine archive, the D3DMetal stash and GPTK-Wine stay.
        const QString staging = stagingBundle();
        const QString wineCX = wineCXFolder();
        auto removal = engineFileWork([staging, wineCX] {
            EngineUnpacking::remove(staging);
            EngineUnpacking::remove(wineCX);
        });
        co_await removal;
    }
    refreshStatus();
    auto setup = performSetup();
    co_await setup;
}

QCoro::Task<> EngineManager::performSetup()
{
    std::exception_ptr failure;
    try {
        const QString root = requireQuillfernDirectory();
        if (!QDir().mkpath(root))
            throw PlatformError(QStringLiteral("Der Datenordner „%1“ konnte nicht angelegt werden.").arg(root));
        // A run killed while it unpacked or downloaded leaves a partial engine tree or archive
        // behind. Only a set-up unpacks and downloads here, and only one runs at a time.
        auto sweep = engineFileWork([root] {
            EngineUnpacking::removeStaleTemporaryFolders(root);
            removeDownloadLeftovers(root + QStringLiteral("/wine-staging.tar.xz"));
            removeDownloadLeftovers(root + QStringLiteral("/winecx.tar.gz"));
        });
        co_await sweep;

        auto rosettaCheck = Rosetta::check();
        if (!co_await rosettaCheck) {
            setStatusMessage(QStringLiteral("Rosetta wird installiert…"));
            setProgress(0);
            auto rosetta = Rosetta::install(logFile(QStringLiteral("rosetta")));
            co_await rosetta;
        }

        // Only what does not start is fetched again.
        auto stagingRuns = runs(stagingWine());
        if (!co_await stagingRuns) {
            auto install = installStagingWine();
            co_await install;
        }
        auto wineCXRuns = runs(wineCXWine());
        if (!co_await wineCXRuns) {
            auto install = installWineCX();
            co_await install;
        }

        auto quarantine = removeQuarantine();
        co_await quarantine;
        try {
            auto completion = prepareWineCX();
            co_await completion;
        } catch (...) {
            // Without D3DMetal the completion waits for the next refresh; the engines run anyway.
        }
        refreshStatus();

        const std::pair<QString, QString> engines[] = {
            {QStringLiteral("Steam-Engine"), stagingWine()},
            {QStringLiteral("Spiele-Engine"), wineCXWine()},
        };
        for (const auto& [name, wine] : engines) {
            auto works = runs(wine);
            if (!co_await works)
                throw QuillfernError(QStringLiteral("Die %1 wurde geladen, startet aber nicht.").arg(name), wine,
                    std::nullopt, QStringLiteral("umgebung-kaputt"));
        }

        // The Steam engine's archive is needed only between its download and its unpacking; one a
        // killed run left behind goes with the set-up that no longer needs it.
        ItemReplacement::removeFile(root + QStringLiteral("/wine-staging.tar.xz"));

        setLastError(std::nullopt);
        setStatusMessage(
            m_isEngineReady ? QString() : QStringLiteral("Fehler: Engine wurde nicht korrekt installiert."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // progress keeps its last value, so the bar shows where it stopped.
        QuillfernError error = QuillfernError::from(failure);
        setStatusMessage(QStringLiteral("Fehler: ") + error.message);
        setLastError(std::move(error));
    }
    setWorking(false);
    refreshStatus();
}

QCoro::Task<> EngineManager::installStagingWine()
{
    setStatusMessage(QStringLiteral("Steam-Engine wird geladen (~180 MB)…"));
    setProgress(0);
    const QString root = requireQuillfernDirectory();
    const QString archive = root + QStringLiteral("/wine-staging.tar.xz");
    const EngineDownload::Source source = EngineDownload::stagingSource();
    auto fetch = download(source.url, archive, source.sha256);
    co_await fetch;

    setStatusMessage(QStringLiteral("Steam-Engine wird entpackt…"));
    setProgress(0);
    auto unpack = extract(archive, root, QStringLiteral("Steam-Engine"));
    co_await unpack;
    QFile::remove(archive); // only needed once; a leftover is fetched anew next time anyway
}

QCoro::Task<> EngineManager::installWineCX()
{
    setStatusMessage(QStringLiteral("Spiele-Engine wird geladen (~140 MB)…"));
    setProgress(0);
    const QString archive = requireQuillfernDirectory() + QStringLiteral("/winecx.tar.gz");
    const EngineDownload::Source source = EngineDownload::wineCXSource();
    bool kept = QFileInfo::exists(archive);
    if (kept && source.sha256) {
        // A kept archive runs code as much as a fresh one: it must still be the build's archive.
        // One that is not goes, and is fetched again.
        QFuture<bool> check = QtConcurrent::run(&EngineDownload::fileMatches, archive, *source.sha256);
        if (!co_await check) {
            QFile::remove(archive);
            kept = false;
        }
    }
    if (!kept) {
        auto fetch = download(source.url, archive, source.sha256);
        co_await fetch;
    }

    setStatusMessage(QStringLiteral("Spiele-Engine wird entpackt…"));
    setProgress(0);
    auto unpack = extract(archive, wineCXFolder(), QStringLiteral("Spiele-Engine"));
    co_await unpack;
    // The archive stays for later reinstallations.
}

// Download and unpacking

QCoro::Task<> EngineManager::download(QUrl url, QString destination, std::optional<QByteArray> sha256)
{
    constexpr int attempts = 3;
    QString lastFailure;
    int mismatches = 0;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        try {
            auto transfer
                = EngineDownload::fetch(url, destination, sha256, [this](double fraction) { setProgress(fraction); });
            co_await transfer;
            co_return;
        } catch (const EngineDownload::DigestMismatch& mismatch) {
            lastFailure = mismatch.message;
            ++mismatches;
        } catch (...) {
            lastFailure = QuillfernError::from(std::current_exception()).message;
        }
        if (attempt < attempts) {
            // progress stays where the broken attempt left it.
            const int next = attempt + 1;
            setStatusMessage(QStringLiteral("Verbindung unterbrochen — neuer Versuch (%1 von 3)…").arg(next));
            auto pause = Timing::sleep(next * 3.0);
            co_await pause;
        }
    }
    const QString details = lastFailure + QLatin1Char('\n') + url.toString(QUrl::FullyEncoded);
    // Three whole files that were not the expected archive: the connection is not to blame.
    if (mismatches == attempts)
        throw QuillfernError(QStringLiteral("Die geladene Datei war dreimal nicht das erwartete Archiv. Die "
                                            "Download-Quelle liefert gerade eine falsche Datei — versuche es "
                                            "später erneut."),
            details, std::nullopt, QStringLiteral("engine-download"));
    throw QuillfernError(
        QStringLiteral("Der Download ist dreimal abgebrochen. Prüfe die Internetverbindung und versuche "
                       "es erneut — Quillfern macht dort weiter, wo es aufgehört hat."),
        details, std::nullopt, QStringLiteral("engine-download"));
}

QCoro::Task<> EngineManager::extract(QString archive, QString into, QString name)
{
    const QString root = requireQuillfernDirectory();
    const QString temporary = root + QLatin1Char('/') + EngineUnpacking::temporaryFolderName();
    if (!QDir().mkpath(temporary))
        throw PlatformError(QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(temporary));

    std::exception_ptr failure;
    try {
        // tar tells xz from gzip itself. Ownership stays with the user whoever runs this.
        const QStringList arguments {
            QStringLiteral("-xf"), archive, QStringLiteral("-C"), temporary, QStringLiteral("--no-same-owner")};
        auto tar = ProcessRunner::run(
            SystemTools::path(QStringLiteral("tar")), arguments, std::nullopt, logFile(QStringLiteral("entpacken")));
        const int status = co_await tar;
        if (status != 0) {
            QFile::remove(archive); // so that the next set-up fetches it anew
            throw QuillfernError(QStringLiteral("Die %1 ließ sich nicht entpacken — der Download war vermutlich "
                                                "unvollständig. Einfach erneut versuchen, Quillfern lädt sie neu.")
                                     .arg(name),
                QStringLiteral("tar-Exitcode %1").arg(status), QStringLiteral("entpacken"),
                QStringLiteral("engine-download"));
        }

        auto unsafe = std::make_shared<std::optional<QString>>();
        auto placing = engineFileWork([temporary, into, root, unsafe] {
            EngineUnpacking::makeFolder(into);
            *unsafe = EngineUnpacking::unsafeEntry(temporary, into, root);
            if (!*unsafe)
                EngineUnpacking::place(temporary, into);
        });
        if (const std::exception_ptr placed = co_await placing)
            std::rethrow_exception(placed);
        if (*unsafe) {
            QFile::remove(archive);
            throw QuillfernError(QStringLiteral("Die %1 ließ sich nicht sicher entpacken — das Archiv enthält etwas, "
                                                "das nicht in den Datenordner gehört. Einfach erneut versuchen, "
                                                "Quillfern lädt sie neu.")
                                     .arg(name),
                **unsafe, std::nullopt, QStringLiteral("engine-download"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    auto cleanup = engineFileWork([temporary] { EngineUnpacking::remove(temporary); });
    co_await cleanup;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> EngineManager::removeQuarantine()
{
    QStringList candidates;
    try {
        candidates = {wineCXFolder(), stagingBundle(), toolkitEngineFolder(), d3dMetalStashDirectory()};
    } catch (const QuillfernError&) {
        co_return; // no data root, nothing to clear
    }
    QStringList existing;
    for (const QString& entry : std::as_const(candidates)) {
        if (QFileInfo::exists(entry))
            existing.append(entry);
    }
    if (existing.isEmpty())
        co_return;

    // Recursive, acting on links themselves. It walks whole engine trees, so it runs on the engine
    // worker, after and before any other work on those trees.
    QStringList arguments {QStringLiteral("-drs"), QStringLiteral("com.apple.quarantine")};
    arguments += existing;
    const QString xattr = SystemTools::path(QStringLiteral("xattr"));
    auto clearing = engineFileWork([xattr, arguments] {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(xattr, arguments);
        if (process.waitForStarted(-1))
            process.waitForFinished(-1); // its status is of no interest: the engine test below tells
    });
    co_await clearing;
}

// Readiness

void EngineManager::refreshStatus()
{
    queueCompletion();
    setEngineReady(present(&EngineManager::stagingWine) && isWineCXReady());
}

bool EngineManager::isWineCXReady()
{
    return present(&EngineManager::wineCXWine);
}

QCoro::Task<bool> EngineManager::runs(QString wine)
{
    const QFileInfo info(wine);
    if (!info.isFile() || !info.isExecutable())
        co_return false;
    const QStringList arguments {QStringLiteral("--version")};
    try {
        // Made outside the co_await expression: GCC 12 can destroy temporaries with destructors
        // inside one twice.
        auto run = ProcessRunner::run(wine, arguments, std::nullopt, std::nullopt, std::nullopt, 15.0);
        const int status = co_await run;
        co_return status == 0;
    } catch (...) {
        // A launch failure or a time-out (the runner has terminated the child) both mean "does not work".
        co_return false;
    }
}

bool EngineManager::isD3DMetalAvailable()
{
    // A question of presence: without a data root there is nothing, and nothing is created.
    if (!Paths::existingDataRoot())
        return false;
    try {
        return QFileInfo::exists(wineCXExternalDirectory() + QStringLiteral("/libd3dshared.dylib"));
    } catch (const QuillfernError&) {
        return false;
    }
}

// Completion and transplant

QCoro::Task<> EngineManager::prepareWineCX()
{
    if (!quillfernDirectory())
        co_return; // no data root, so no game engine to complete
    const auto layout = EngineCompletion::Layout::current();
    // Queued outside the co_await expression: GCC 12 can destroy temporaries with destructors
    // inside one twice.
    const auto job = engineFileWork([layout] { EngineCompletion::complete(layout); });
    if (const std::exception_ptr failure = co_await job)
        std::rethrow_exception(failure);
}

QCoro::Task<> EngineManager::transplantD3DMetal()
{
    const auto layout = EngineCompletion::Layout::current();
    const auto job = engineFileWork([layout] { EngineCompletion::transplant(layout); });
    if (const std::exception_ptr failure = co_await job)
        std::rethrow_exception(failure);
}

QFuture<std::exception_ptr> EngineManager::engineFileWork(std::function<void()> work)
{
    return QtConcurrent::run(&m_engineWorker, [work = std::move(work)]() -> std::exception_ptr {
        try {
            work();
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
}

void EngineManager::queueCompletion()
{
    if (m_queuedCompletions.load() > 0 || !quillfernDirectory())
        return;
    const auto layout = EngineCompletion::Layout::current();
    ++m_queuedCompletions;
    m_engineWorker.start([this, layout] {
        --m_queuedCompletions;
        try {
            EngineCompletion::complete(layout);
        } catch (...) {
            // A refresh only tries; a missing D3DMetal source is retried at the next refresh.
        }
    });
}

// Paths

QString EngineManager::stagingBundle()
{
    return requireQuillfernDirectory() + QStringLiteral("/Wine Staging.app");
}

QString EngineManager::stagingWineDirectory()
{
    return stagingBundle() + QStringLiteral("/Contents/Resources/wine");
}

QString EngineManager::stagingWine()
{
    return stagingWineDirectory() + QStringLiteral("/bin/wine");
}

QString EngineManager::stagingLibDirectory()
{
    return stagingWineDirectory() + QStringLiteral("/lib");
}

QString EngineManager::wineCXFolder()
{
    return requireQuillfernDirectory() + QStringLiteral("/WineCX");
}

QString EngineManager::wineCXBundle()
{
    // The version in the name is fixed; no other version is looked for.
    return wineCXFolder() + QStringLiteral("/Wine Crossover 26.1.0.app");
}

QString EngineManager::wineCXInfoPlist()
{
    return wineCXBundle() + QStringLiteral("/Contents/Info.plist");
}

QString EngineManager::wineCXWineDirectory()
{
    return wineCXBundle() + QStringLiteral("/Contents/Resources/wine");
}

QString EngineManager::wineCXWine()
{
    return wineCXWineDirectory() + QStringLiteral("/bin/wine");
}

QString EngineManager::wineCXWineserver()
{
    return wineCXWineDirectory() + QStringLiteral("/bin/wineserver");
}

QString EngineManager::wineCXLibDirectory()
{
    return wineCXWineDirectory() + QStringLiteral("/lib");
}

QString EngineManager::wineCXExternalDirectory()
{
    return wineCXLibDirectory() + QStringLiteral("/external");
}

QString EngineManager::wineCXWindowsDirectory()
{
    return wineCXLibDirectory() + QStringLiteral("/wine/x86_64-windows");
}

QString EngineManager::wineCXUnixDirectory()
{
    return wineCXLibDirectory() + QStringLiteral("/wine/x86_64-unix");
}

QString EngineManager::d3dMetalStashDirectory()
{
    return requireQuillfernDirectory() + QStringLiteral("/D3DMetal-4.0");
}

QString EngineManager::toolkitEngineFolder()
{
    return requireQuillfernDirectory() + QStringLiteral("/GPTK-Wine");
}

QString EngineManager::toolkitWineDirectory()
{
    return toolkitEngineFolder() + QStringLiteral("/Game Porting Toolkit.app/Contents/Resources/wine");
}

// Data root

std::optional<QString> EngineManager::quillfernDirectory()
{
    return Paths::dataRoot();
}

QString EngineManager::requireQuillfernDirectory()
{
    if (auto root = quillfernDirectory())
        return *root;
    throw QuillfernError(QStringLiteral("Der Datenordner von Quillfern ist nicht erreichbar."),
        QStringLiteral("Der Ordner für Programmdaten des Benutzers konnte nicht bestimmt oder angelegt werden."));
}

std::optional<QString> EngineManager::logsDirectory()
{
    return Paths::logsDirectory();
}

QString EngineManager::logFile(const QString& name)
{
    const auto logs = logsDirectory();
    if (!logs)
        requireQuillfernDirectory(); // throws
    return *logs + QLatin1Char('/') + name + QStringLiteral(".log");
}
