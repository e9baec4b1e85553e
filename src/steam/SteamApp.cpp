#include "steam/SteamApp.h"

#include "engine/EngineManager.h"
#include "engine/ProcessRunner.h"
#include "engine/QuillfernError.h"
#include "engine/WineProcessQuery.h"
#include "planning/PerfSettings.h"
#include "platform/JsonCoding.h"
#include "platform/LogLines.h"
#include "platform/NativePath.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/StatusLineScope.h"
#include "platform/Timing.h"
#include "platform/WineProfile.h"
#include "remote/RemoteRequest.h"
#include "steam/SteamClientRepair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using NativePath::itemExists;
using NativePath::nativePath;
using NativePath::reason;

// Earlier prefixes that may hold a client to adopt, in the order they are searched.
const QStringList legacyPrefixes
    = {QStringLiteral("SteamCX"), QStringLiteral("Main"), QStringLiteral("SteamApp"), QStringLiteral("SteamHost")};
// What an adopted client leaves behind (compared in lower case): the games are reached through the
// library link, and accounts, settings and logs belong to the earlier installation.
const QStringList notAdopted
    = {QStringLiteral("steamapps"), QStringLiteral("userdata"), QStringLiteral("config"), QStringLiteral("logs")};

// Steam's installer fetches the client itself and may take minutes on a slow line.
constexpr double kInstallerLimitSeconds = 600;
// Without data moving for this long the installer's download counts as broken.
constexpr double kDownloadIdleSeconds = 60;
// How much of the connection log's new part is searched for the login, from its end.
constexpr qint64 kLoginLogBudget = 4LL * 1024 * 1024;
constexpr double kShutdownCommandLimitSeconds = 15;
constexpr int kShutdownPasses = 20;
constexpr double kShutdownPauseSeconds = 1;
constexpr double kLoginPollSeconds = 2;
// How much of the connection log's beginning tells a log started anew from the one the wait began
// with: Steam begins every log with a time-stamped line.
constexpr qint64 kLogHeadBytes = 256;

std::optional<QUrl> g_installerAddressForTesting;

const QString steamInPrefix = QStringLiteral("/drive_c/Program Files (x86)/Steam");

bool isLink(const QString& path)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(nativePath(path), ec));
}

// Whether the folder can be listed, and if so whether it holds anything.
std::optional<bool> isEmptyFolder(const QString& path)
{
    std::error_code ec;
    fs::directory_iterator listing(nativePath(path), ec);
    if (ec)
        return std::nullopt;
    return listing == fs::directory_iterator();
}

// The number of appmanifest_ entries of a folder; none when it cannot be listed.
std::optional<int> manifestCount(const QString& folder)
{
    std::error_code ec;
    fs::directory_iterator listing(nativePath(folder), ec);
    if (ec)
        return std::nullopt;
    int count = 0;
    for (const fs::directory_iterator end; listing != end; listing.increment(ec)) {
        if (QFile::decodeName(listing->path().filename().c_str()).startsWith(QLatin1String("appmanifest_")))
            ++count;
    }
    if (ec)
        return std::nullopt;
    return count;
}

// Runs `work` on `pool` and hands its error back to the awaiting coroutine's thread.
QCoro::Task<> onWorker(QThreadPool* pool, std::function<void()> work)
{
    QFuture<std::exception_ptr> future = QtConcurrent::run(pool, [work = std::move(work)]() -> std::exception_ptr {
        try {
            work();
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
    const std::exception_ptr error = co_await future;
    if (error)
        std::rethrow_exception(error);
}

// Whether `path` (absolute, lexically normal) lies inside `folder` or is it.
bool isWithin(const fs::path& path, const fs::path& folder)
{
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != fs::path("..");
}

// Copies one entry of an earlier prefix's client into the adoption's work folder. The earlier
// prefix is never changed, so nothing copied may lead back into it: a link that leads into the
// earlier prefix (an absolute link, or a relative one that climbs out of the client) is replaced
// by a copy of what it leads to; a relative link that stays inside the client is kept, as it
// leads into the copy; a link that leads elsewhere is kept as it is. Only folders, regular files
// and links are copied: a pipe or device fails the copy without being opened.
void copyClientEntry(const fs::path& from, const fs::path& to, const fs::path& client, const fs::path& prefix,
    bool following = false, int depth = 0)
{
    std::error_code ec;
    const fs::file_status status = following ? fs::status(from, ec) : fs::symlink_status(from, ec);
    if (ec)
        throw fs::filesystem_error("copy", from, to, ec);
    if (depth > 64)
        throw fs::filesystem_error("copy", from, to, std::make_error_code(std::errc::too_many_symbolic_link_levels));
    if (fs::is_symlink(status)) {
        const fs::path target = fs::read_symlink(from, ec);
        if (ec)
            throw fs::filesystem_error("copy", from, to, ec);
        const fs::path resolved = (target.is_absolute() ? target : from.parent_path() / target).lexically_normal();
        if (!isWithin(resolved, prefix) || (target.is_relative() && isWithin(resolved, client))) {
            fs::create_symlink(target, to, ec);
            if (ec)
                throw fs::filesystem_error("copy", from, to, ec);
            return;
        }
        if (!fs::exists(fs::status(from, ec)))
            return; // leads nowhere: there is nothing of the earlier prefix to take
        copyClientEntry(from, to, client, prefix, true, depth + 1);
        return;
    }
    if (fs::is_directory(status)) {
        fs::create_directory(to, ec);
        if (ec)
            throw fs::filesystem_error("copy", from, to, ec);
        fs::directory_iterator listing(from, ec);
        if (ec)
            throw fs::filesystem_error("copy", from, to, ec);
        for (const fs::directory_iterator end; listing != end; listing.increment(ec)) {
            const fs::path name = listing->path().filename();
            copyClientEntry(listing->path(), to / name, client, prefix, following, depth + 1);
        }
        if (ec)
            throw fs::filesystem_error("copy", from, to, ec);
        return;
    }
    if (!fs::is_regular_file(status))
        throw fs::filesystem_error("copy", from, to, std::make_error_code(std::errc::not_supported));
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec)
        throw fs::filesystem_error("copy", from, to, ec);
}

// The adoption's file work: the source client is copied into a work folder beside the Steam
// folder, given the starter, and only then takes the Steam folder's place, so that the play prefix
// never holds half a client. A replaced client is set aside, never deleted.
void adoptClient(const QString& source, const QString& steamFolder, const std::optional<QByteArray>& starter)
{
    const QString parent = QFileInfo(steamFolder).path();
    const QString work = parent + QStringLiteral("/Steam-incoming-") + JsonCoding::uuidText(QUuid::createUuid());
    std::error_code ec;
    fs::create_directories(nativePath(work), ec);
    if (ec)
        throw PlatformError(QStringLiteral("„%1“ kann nicht angelegt werden: %2").arg(work, reason(ec)));

    struct RemoveWork {
        QString path;
        ~RemoveWork()
        {
            std::error_code ignored;
            if (itemExists(path))
                fs::remove_all(nativePath(path), ignored);
        }
    } cleanup {work};

    fs::directory_iterator listing(nativePath(source), ec);
    if (ec)
        throw PlatformError(QStringLiteral("„%1“ kann nicht gelesen werden: %2").arg(source, reason(ec)));
    for (const fs::directory_iterator end; listing != end; listing.increment(ec)) {
        const QString name = QFile::decodeName(listing->path().filename().c_str());
        if (name.startsWith(QLatin1Char('.')) || notAdopted.contains(name.toLower())
            || name.startsWith(QLatin1String("config-before-quillfern"))
            || QFileInfo(name).suffix().toLower() == QLatin1String("old"))
            continue;
        const QString target = work + QLatin1Char('/') + name;
        try {
            const fs::path client = nativePath(QDir::cleanPath(source));
            const fs::path prefix = nativePath(QDir::cleanPath(source.chopped(steamInPrefix.size())));
            copyClientEntry(listing->path(), nativePath(target), client, prefix);
        } catch (const fs::filesystem_error& error) {
            throw PlatformError(QStringLiteral("„%1“ kann nicht nach „%2“ kopiert werden: %3")
                                    .arg(source + QLatin1Char('/') + name, target, reason(error.code())));
        }
    }
    if (ec)
        throw PlatformError(QStringLiteral("„%1“ kann nicht gelesen werden: %2").arg(source, reason(ec)));

    if (starter)
        SteamClientRepair::installStarter(work, *starter);

    std::optional<QString> aside;
    if (itemExists(steamFolder)) {
        aside = parent + QStringLiteral("/Steam-before-migration-") + JsonCoding::uuidText(QUuid::createUuid());
        fs::rename(nativePath(steamFolder), nativePath(*aside), ec);
        if (ec)
            throw PlatformError(QStringLiteral("„%1“ konnte nicht nach „%2“ verschoben werden: %3")
                                    .arg(steamFolder, *aside, reason(ec)));
    }
    fs::rename(nativePath(work), nativePath(steamFolder), ec);
    if (ec)
        throw PlatformError(
            QStringLiteral("„%1“ konnte nicht nach „%2“ verschoben werden: %3").arg(work, steamFolder, reason(ec)));

    // The replaced client's games stay where Steam and the library look for them: its steamapps
    // (a folder of installed games, or the link to a shared library) moves into the adopted client,
    // which brings none of its own. Until then they are safe in the set-aside client.
    if (aside) {
        const QString games = *aside + QStringLiteral("/steamapps");
        const QString kept = steamFolder + QStringLiteral("/steamapps");
        if (itemExists(games) && !itemExists(kept)) {
            fs::rename(nativePath(games), nativePath(kept), ec);
            if (ec)
                throw PlatformError(
                    QStringLiteral("Die installierten Spiele in „%1“ konnten nicht nach „%2“ verschoben werden: %3")
                        .arg(games, kept, reason(ec)));
        }
    }
}

// The reset's removals: the web helper's cache of every Windows user of the prefix, then the
// client's update state. Every failure is passed over.
void removeClientState(const QString& prefix, const QStringList& files)
{
    const QString users = prefix + QStringLiteral("/drive_c/users");
    const QStringList names
        = QDir(users).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::error_code ec;
    for (const QString& user : names)
        fs::remove_all(
            nativePath(users + QLatin1Char('/') + user + QStringLiteral("/AppData/Local/Steam/htmlcache")), ec);
    for (const QString& file : files)
        fs::remove(nativePath(file), ec);
}

} // namespace

SteamApp::SteamApp()
{
    m_worker.setMaxThreadCount(1);
}

SteamApp& SteamApp::shared()
{
    static SteamApp instance;
    return instance;
}

void SteamApp::setActivity(const QString& activity)
{
    if (m_activity == activity && m_activity.isNull() == activity.isNull())
        return;
    m_activity = activity;
    emit activityChanged();
}

QStringList SteamApp::dataRoots()
{
    QStringList roots;
    if (const auto root = Paths::dataRoot())
        roots.append(*root);
    if (const auto legacy = Paths::legacyDataRoot())
        roots.append(*legacy);
    return roots;
}

QString SteamApp::playPrefix()
{
    // The same place as BottleManager::bottlesDir(), but a question creates no folder: the
    // operations that write there prepare the play prefix first.
    return EngineManager::requireQuillfernDirectory() + QStringLiteral("/Bottles/SteamGames");
}

QString SteamApp::steamFolder()
{
    return playPrefix() + steamInPrefix;
}

QString SteamApp::steamExe()
{
    return steamFolder() + QStringLiteral("/steam.exe");
}

QString SteamApp::connectionLog()
{
    return steamFolder() + QStringLiteral("/logs/connection_log.txt");
}

QString SteamApp::bootstrapLog()
{
    return steamFolder() + QStringLiteral("/logs/bootstrap_log.txt");
}

QString SteamApp::steamApps()
{
    return steamFolder() + QStringLiteral("/steamapps");
}

QString SteamApp::webHelperFolder()
{
    return steamFolder() + QStringLiteral("/bin/cef/cef.win64");
}

QString SteamApp::steamConfig()
{
    return steamFolder() + QStringLiteral("/steam.cfg");
}

QString SteamApp::crashMarker()
{
    return steamFolder() + QStringLiteral("/.crash");
}

QString SteamApp::installedMarker()
{
    return steamFolder() + QStringLiteral("/package/steam_client_win32.installed");
}

QString SteamApp::setupExe()
{
    return playPrefix() + QStringLiteral("/drive_c/SteamSetup.exe");
}

QString SteamApp::htmlCache()
{
    return playPrefix() + QStringLiteral("/drive_c/users/") + WineProfile::userName()
        + QStringLiteral("/AppData/Local/Steam/htmlcache");
}

bool SteamApp::isInstalled()
{
    QString exe;
    try {
        exe = steamExe();
    } catch (const QuillfernError&) {
        return false;
    }
    std::error_code ec;
    return fs::exists(fs::symlink_status(nativePath(exe), ec));
}

std::optional<QString> SteamApp::sharedLibrary(const QStringList& dataRoots)
{
    std::optional<QString> best;
    int bestCount = 0;
    for (const QString& root : dataRoots) {
        const QString bottles = root + QStringLiteral("/Bottles");
        QStringList names = QDir(bottles).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        std::sort(names.begin(), names.end());
        for (const QString& name : names) {
            const QString candidate = bottles + QLatin1Char('/') + name + steamInPrefix + QStringLiteral("/steamapps");
            // A link is some prefix's view of a library that is counted where it really lies.
            if (isLink(candidate))
                continue;
            const std::optional<int> count = manifestCount(candidate);
            if (count && *count > bestCount) {
                best = candidate;
                bestCount = *count;
            }
        }
    }
    return best;
}

void SteamApp::linkSharedLibrary()
{
    QString folder;
    try {
        folder = steamFolder();
    } catch (const QuillfernError&) {
        return;
    }
    linkSharedLibrary(dataRoots(), folder);
}

void SteamApp::linkSharedLibrary(const QStringList& dataRoots, const QString& steamFolder)
{
    const std::optional<QString> shared = sharedLibrary(dataRoots);
    if (!shared || isLink(steamFolder))
        return;
    const QString library = steamFolder + QStringLiteral("/steamapps");
    std::error_code ec;
    if (isLink(library)) {
        const QString stored = QFile::decodeName(fs::read_symlink(nativePath(library), ec).c_str());
        if (ec)
            return;
        const QString destination = QDir::cleanPath(QDir(steamFolder).absoluteFilePath(stored));
        if (destination == QDir::cleanPath(*shared) || QFileInfo::exists(destination))
            return;
    } else {
        // A steamapps that holds anything may hold a download in progress: never replaced.
        const std::optional<bool> empty = isEmptyFolder(library);
        if (empty && !*empty)
            return;
    }
    // remove() deletes a file, a link or an empty folder only, never a folder with contents.
    fs::remove(nativePath(library), ec);
    fs::create_symlink(nativePath(*shared), nativePath(library), ec);
}

qint64 SteamApp::fileSize(const QString& path)
{
    // The client's logs are ours to follow wherever a link leads; a missing one has 0 bytes.
    return OutsideFile::size(path, OutsideFile::Links::follow).value_or(0);
}

QString SteamApp::logTail(const QString& name, int lines)
{
    return LogLines::tail(name, lines).value_or(QString());
}

QCoro::Task<bool> SteamApp::processRunning(QString pattern)
{
    QString prefix;
    try {
        prefix = playPrefix();
    } catch (const QuillfernError&) {
        co_return false;
    }
    const QSet<qint32> ids = co_await WineProcessQuery::ids(pattern, prefix);
    co_return !ids.isEmpty();
}

SteamApp::Environment SteamApp::environment() const
{
    return environment(m_pendingGraphics);
}

QString SteamApp::graphicsSignatureWith(const Environment& pending) const
{
    return graphicsSignature(environment(pending));
}

SteamApp::Environment SteamApp::environment(const Environment& pending) const
{
    Environment environment = BottleManager::baseEnvironment(playPrefix());
    environment.insert(QStringLiteral("ROSETTA_ADVERTISE_AVX"), QStringLiteral("1"));
    // Not the backend setting: whenever D3DMetal is installed, the client selects it.
    if (EngineManager::isD3DMetalAvailable()) {
        environment.insert(QStringLiteral("CX_ACTIVE_GRAPHICS_BACKEND"), QStringLiteral("d3dmetal"));
        environment.insert(QStringLiteral("CX_APPLEGPTK_LIBD3DSHARED_PATH"),
            EngineManager::wineCXExternalDirectory() + QStringLiteral("/libd3dshared.dylib"));
    }
    PerfSettings::applyGraphicsEnvironment(environment, std::nullopt);
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

SteamApp::Environment SteamApp::graphicsPart(const Environment& environment)
{
    Environment part;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        const QString& name = it.key();
        if (name.startsWith(QLatin1String("D3DM_")) || name.startsWith(QLatin1String("MVK_CONFIG_"))
            || name == QLatin1String("MTL_HUD_ENABLED") || name == QLatin1String("ROSETTA_ADVERTISE_AVX"))
            part.insert(name, it.value());
    }
    return part;
}

QString SteamApp::graphicsSignature(const Environment& environment)
{
    QStringList pairs;
    const Environment part = graphicsPart(environment);
    for (auto it = part.cbegin(); it != part.cend(); ++it)
        pairs.append(it.key() + QLatin1Char('=') + it.value());
    // Whole pairs, so "D3DM_A=…" comes before "D3DM_A_B=…".
    std::sort(pairs.begin(), pairs.end());
    return pairs.join(QLatin1Char(';'));
}

QUrl SteamApp::installerAddress()
{
    if (g_installerAddressForTesting)
        return *g_installerAddressForTesting;
    return QUrl(QStringLiteral("https://" QUILLFERN_STEAM_CONTENT_HOST "/client/installer/SteamSetup.exe"));
}

void SteamApp::setInstallerAddressForTesting(const std::optional<QUrl>& address)
{
    g_installerAddressForTesting = address;
}

const std::optional<QByteArray>& SteamApp::webhelperStarter()
{
    if (!m_webhelperStarter) {
        QFile file(Paths::resourcesDirectory() + QStringLiteral("/helperstub.exe"));
        std::optional<QByteArray> bytes;
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray read = file.readAll();
            if (file.error() == QFileDevice::NoError && !read.isEmpty())
                bytes = std::move(read);
        }
        m_webhelperStarter = std::move(bytes);
    }
    return *m_webhelperStarter;
}

void SteamApp::installWebhelperStarter()
{
    const std::optional<QByteArray>& starter = webhelperStarter();
    if (!starter)
        return;
    SteamClientRepair::installStarter(steamFolder(), *starter);
}

QCoro::Task<bool> SteamApp::migrateLegacyClient()
{
    std::optional<QString> source;
    for (const QString& root : dataRoots()) {
        for (const QString& name : legacyPrefixes) {
            const QString candidate = root + QStringLiteral("/Bottles/") + name + steamInPrefix;
            if (itemExists(candidate + QStringLiteral("/steam.exe"))) {
                source = candidate;
                break;
            }
        }
        if (source)
            break;
    }
    if (!source)
        co_return false;

    setActivity(QStringLiteral("Vorhandener Steam-Client wird übernommen…"));
    const QString from = *source;
    const QString into = steamFolder();
    const std::optional<QByteArray> starter = webhelperStarter();
    // A client is a few hundred megabytes of files: copied off the main thread.
    std::function<void()> work = [from, into, starter] { adoptClient(from, into, starter); };
    co_await onWorker(&m_worker, std::move(work));
    co_return true;
}

QCoro::Task<> SteamApp::install()
{
    const StatusLineScope scope(*this);
    co_await BottleManager::shared().ensurePlayHost();

    if (isInstalled()) {
        installWebhelperStarter();
        linkSharedLibrary();
        co_return;
    }
    const bool adopted = co_await migrateLegacyClient();
    if (adopted) {
        installWebhelperStarter();
        linkSharedLibrary();
        co_return;
    }

    setActivity(QStringLiteral("Steam wird heruntergeladen…"));
    const QUrl address = installerAddress();
    const QString setup = setupExe();
    // The download grows under a name of its own beside its place, so a broken one never stands
    // where the installer is run from.
    const QString partial = playPrefix() + QStringLiteral("/drive_c/.SteamSetup-")
        + JsonCoding::uuidText(QUuid::createUuid()) + QStringLiteral(".part");
    RemoteRequest::Options options;
    options.timeoutSeconds = kDownloadIdleSeconds;
    options.redirectDomains = {address.host()};
    options.anySuccessStatus = true; // any 2xx answer is the installer
    auto download = RemoteRequest::download(address, partial, options);
    const RemoteRequest::Answer answer = co_await download;
    if (answer.status == 0)
        throw QuillfernError(answer.errorText);
    if (!answer.ok()) {
        QFile::remove(partial);
        throw QuillfernError(QStringLiteral("Valves Server hat den Steam-Download abgelehnt. Später erneut versuchen "
                                            "— oder vorerst ohne Steam weiter."),
            address.toString(), std::nullopt, QStringLiteral("steam-login"));
    }

    QFile::remove(setup);
    std::error_code ec;
    fs::rename(nativePath(partial), nativePath(setup), ec);
    if (ec) {
        QFile::remove(partial);
        throw PlatformError(
            QStringLiteral("„%1“ konnte nicht nach „%2“ verschoben werden: %3").arg(partial, setup, reason(ec)));
    }

    setActivity(QStringLiteral("Steam wird installiert…"));
    const QString logName = QStringLiteral("steamapp-setup");
    const QString wine = EngineManager::wineCXWine();
    const QStringList arguments {QStringLiteral("C:\\SteamSetup.exe"), QStringLiteral("/S")};
    const std::optional<Environment> childEnvironment = environment();
    const std::optional<QString> log = EngineManager::logFile(logName);
    const std::optional<double> limit = kInstallerLimitSeconds;
    auto run = ProcessRunner::run(wine, arguments, childEnvironment, log, std::nullopt, limit);
    const int status = co_await run;

    const auto failure = [&logName](const QString& message) {
        const QString tail = logTail(logName, 40);
        return QuillfernError(message, tail.isEmpty() ? std::nullopt : std::optional<QString>(tail), logName);
    };
    if (status != 0)
        throw failure(QStringLiteral("Steam-Installation fehlgeschlagen (%1).").arg(status));
    if (!isInstalled())
        throw failure(QStringLiteral("Steam-Installation fehlgeschlagen."));
    // The starter follows at the client's first start, once Steam has placed its own helper.
    linkSharedLibrary();
}

QCoro::Task<> SteamApp::shutdownClient()
{
    try {
        const QString wine = EngineManager::wineCXWine();
        const QStringList arguments {steamExeWin, QStringLiteral("-shutdown")};
        const std::optional<Environment> childEnvironment = environment();
        const std::optional<QString> log = EngineManager::logFile(QStringLiteral("steamapp-shutdown"));
        const std::optional<double> limit = kShutdownCommandLimitSeconds;
        auto run = ProcessRunner::run(wine, arguments, childEnvironment, log, std::nullopt, limit);
        co_await run;
    } catch (...) {
        // A command that cannot start or hangs leaves the client to end by itself: the passes
        // below still wait for it.
    }

    for (int pass = 1;; ++pass) {
        auto clientQuery = processRunning(clientPattern);
        bool running = co_await clientQuery;
        // The web helpers outlive the client by a moment; asked only once the client is gone.
        if (!running) {
            auto helperQuery = processRunning(webHelperPattern);
            running = co_await helperQuery;
        }
        auto pause = Timing::sleep(kShutdownPauseSeconds);
        co_await pause;
        if (!running || pass == kShutdownPasses)
            break;
    }
}

QCoro::Task<> SteamApp::shutdown()
{
    const StatusLineScope scope(*this);
    setActivity(QStringLiteral("Steam wird beendet…"));
    co_await shutdownClient();
    auto query = processRunning(clientPattern);
    const bool running = co_await query;
    if (running)
        throw QuillfernError(QStringLiteral("Steam ließ sich nicht beenden. Beende es über das Steam-Menü („Steam → "
                                            "Beenden“) und versuch es erneut."));
}

QCoro::Task<> SteamApp::reset()
{
    const StatusLineScope scope(*this);
    setActivity(QStringLiteral("Steam wird zurückgesetzt…"));
    co_await shutdown();
    installWebhelperStarter();

    const QString prefix = playPrefix();
    const QStringList files {steamConfig(), crashMarker(), installedMarker()};
    // The web helper's cache can hold many thousands of files.
    std::function<void()> removal = [prefix, files] { removeClientState(prefix, files); };
    co_await onWorker(&m_worker, std::move(removal));

    co_await install();
    co_await launch();
}

SteamApp::LoginLogMark SteamApp::markLoginLog()
{
    LoginLogMark mark;
    QString log;
    try {
        log = connectionLog();
    } catch (const QuillfernError&) {
        // Without a data root there is no log to see a login in.
        return mark;
    }
    mark.offset = log.isEmpty() ? 0 : fileSize(log);
    if (mark.offset > 0) {
        if (const auto head = OutsideFile::head(log, std::min(mark.offset, kLogHeadBytes)))
            mark.head = head->bytes;
    }
    return mark;
}

QCoro::Task<bool> SteamApp::waitForLogin(double timeoutSeconds, std::optional<LoginLogMark> since)
{
    QElapsedTimer clock;
    clock.start();
    const std::chrono::milliseconds limit = Timing::scaled(timeoutSeconds);

    QString log;
    try {
        log = connectionLog();
    } catch (const QuillfernError&) {
        // Without a data root there is no log to see a login in; the wait still runs its time.
    }
    // Only what the client writes from the mark on counts: an earlier run's login is no login.
    const LoginLogMark mark = since ? *since : markLoginLog();
    const qint64 offset = mark.offset;
    const QByteArray& head = mark.head;

    for (;;) {
        if (clock.elapsed() >= limit.count())
            co_return false;

        // A log shorter than before, or one that begins differently, was started anew after the
        // call and counts whole; otherwise only what was appended counts. Only a regular file is
        // read, from its end within a budget: a pipe in its place never holds up the window.
        QByteArray fresh;
        if (!log.isEmpty()) {
            const auto start = OutsideFile::head(log, head.size());
            const bool sameLog = start && start->fileSize >= offset && start->bytes == head;
            if (const auto read = OutsideFile::from(log, sameLog ? offset : 0, kLoginLogBudget))
                fresh = read->bytes;
        }
        // Bytes that are no UTF-8 are no login line.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(fresh);
        if (!decoder.hasError() && text.contains(QLatin1String("Logged On")))
            co_return true;

        setActivity(QStringLiteral("Steam meldet sich an…"));
        auto pause = Timing::sleep(kLoginPollSeconds);
        co_await pause;
    }
}
