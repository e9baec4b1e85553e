/*
 * Sets up .NET Framework 4.8 in a Wine prefix that does not have it yet. ensureDotNetFramework()
 * asks the detection first and then goes through the prefix's one shared flight, whose work is
 * setUp(). That prepares the environment, runs installDotNetSteps() and either records the success
 * or restores the Windows version before passing the failure on. The steps get each installer from
 * fetch(), which hands out a file only when its SHA-256 matches, and judge each installer by what
 * the prefix holds afterwards.
 */
#include "programs/DotNetSetup.h"

#include "doctor/FixJournal.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/FileHash.h"
#include "platform/FileWorkPool.h"
#include "platform/LogLines.h"
#include "platform/PlatformError.h"
#include "platform/SharedFlight.h"
#include "programs/DotNetDetection.h"
#include "programs/ProgramPrefix.h"
#include "remote/RemoteRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QUuid>

#include <QCoro/QCoroFuture>

#include <functional>
#include <memory>

namespace {

using DotNetSetup::Activity;
using DotNetSetup::Environment;

// The release the 4.8 installer leaves behind; the values written afterwards say 533325.
constexpr qint64 kInstalledRelease = 528040;
constexpr int kLogTailLines = 40;
// Without data moving for this long the download counts as broken.
constexpr double kTransferTimeoutSeconds = 60;

// runInstaller() writes this log and installFailure() reads its tail, so both must use the same
// name.
const QString& logName()
{
    static const QString name = QStringLiteral("dotnet");
    return name;
}

const QString& guide()
{
    static const QString id = QStringLiteral("windows-dotnet");
    return id;
}

// Carries either the hash or the exception that prevented it. As a plain value it lets fetch()
// decide: an unreadable cached file only leads to a new download, an unreadable fresh one is an
// error.
struct Digest {
    QString hex;
    std::exception_ptr error;
};

// Hashes on the file worker pool, so the awaiting thread stays free while a large installer is
// read.
QCoro::Task<Digest> digestOf(QString path)
{
    QFuture<Digest> hashing = FileWorkPool::run([path] {
        try {
            return Digest {DotNetSetup::sha256(path), nullptr};
        } catch (...) {
            return Digest {QString(), std::current_exception()};
        }
    });
    co_return co_await hashing;
}

// A Wine command whose output the set-up does not look at.
QCoro::Task<> wine(QStringList arguments, Environment environment)
{
    co_await DotNetDetection::wineOutput(std::move(arguments), std::move(environment), DotNetSetup::commandTimeLimit);
}

// Runs an installer with the game engine's Wine into the log "dotnet". Its exit status says nothing
// the prefix would not say better, so it is not looked at. Returns the time-out's text when the
// installer had to be stopped; throws when it cannot be started or its log cannot be created.
QCoro::Task<std::optional<QString>> runInstaller(QString installer, QStringList arguments, Environment environment)
{
    EngineManager::logsDirectory();
    const QString program = EngineManager::wineCXWine();
    arguments.prepend(installer);
    std::optional<Environment> exactEnvironment = std::move(environment);
    std::optional<QString> log = EngineManager::logFile(logName());
    std::optional<QString> noWorkingDirectory;
    std::optional<double> limit = DotNetSetup::installerTimeLimit;
    try {
        co_await ProcessRunner::run(program, arguments, exactEnvironment, log, noWorkingDirectory, limit);
    } catch (const ProcessRunner::Timeout& timeout) {
        // Not a failure yet: the caller checks the prefix first, and this text is used only when
        // that check fails. An installer that hung after finishing its work therefore still
        // counts.
        co_return timeout.description();
    }
    co_return std::nullopt;
}

// Puts the time-out's text, if there is one, above the last lines of the installer log. With an
// empty log the time-out stands alone, without a trailing line break.
QuillfernError installFailure(const QString& message, const std::optional<QString>& timedOut)
{
    QString details = LogLines::cleanLogTail(logName(), kLogTailLines);
    if (timedOut)
        details = details.isEmpty() ? *timedOut : *timedOut + QLatin1Char('\n') + details;
    return QuillfernError(message, details, logName(), guide());
}

// The activity is held by reference across every wait, so it must live until the set-up ends. Its
// text at the start is put back on success and on failure alike.
QCoro::Task<> setUp(QString prefix, Environment baseEnvironment, Activity& activity)
{
    const std::optional<QString> callersText = activity.activity();
    DotNetSetup::ensureTempDirectory(prefix);
    Environment environment = std::move(baseEnvironment);
    environment.insert(QStringLiteral("MVK_CONFIG_LOG_LEVEL"), QStringLiteral("1"));
    // insert() replaces any overrides the caller's environment carried under this name. "fusion=b"
    // makes Wine use its builtin fusion.dll.
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("fusion=b"));

    std::exception_ptr failure;
    try {
        co_await DotNetSetup::installDotNetSteps(prefix, environment, activity);
    } catch (...) {
        // C++ allows no co_await inside a catch block, so the exception is kept and the clean-up
        // that has to wait for Wine follows outside it.
        failure = std::current_exception();
    }
    if (failure) {
        // The installers want older Windows versions; programs after them expect Windows 10.
        QStringList win10 {QStringLiteral("winecfg"), QStringLiteral("-v"), QStringLiteral("win10")};
        // wineOutput() never throws, so a winecfg that fails here cannot take the place of the
        // original failure.
        co_await wine(std::move(win10), environment);
        activity.setActivity(callersText);
        std::rethrow_exception(failure);
    }

    // Reached only when no step threw; after a failure the prefix stays unmarked and a later call
    // tries again.
    DotNetDetection::markReady(prefix);
    const FixJournal::Setting marker {QStringLiteral("dotnet-framework"), std::nullopt, std::nullopt};
    FixJournal::shared().record(marker, QStringLiteral("dotnet-framework"),
        QStringLiteral(".NET Framework 4.8 im Windows-Prefix eingerichtet"));
    activity.setActivity(callersText);
}

// Two set-ups of one prefix would run two installers in it at once and both put their files under
// the same names; a later caller waits for the running one instead.
std::shared_ptr<SharedFlight<void>> flightFor(const QString& prefix)
{
    static QMap<QString, std::shared_ptr<SharedFlight<void>>> flights;
    // The cleaned path is the key, so "/data/prefix" and "/data/prefix/" share one flight. Entries
    // are kept for the life of the process.
    std::shared_ptr<SharedFlight<void>>& flight = flights[QDir::cleanPath(prefix)];
    if (!flight)
        flight = std::make_shared<SharedFlight<void>>();
    return flight;
}

} // namespace

namespace DotNetSetup {

QCoro::Task<> ensureDotNetFramework(QString prefix, Environment baseEnvironment, Activity& activity)
{
    const bool present = co_await DotNetDetection::hasDotNetFramework(prefix);
    if (present)
        co_return;
    const std::shared_ptr<SharedFlight<void>> flight = flightFor(prefix);
    Activity* status = &activity;
    // Prefix and environment are copied into the work, but the status object is held by pointer
    // and has to outlive the run.
    std::function<QCoro::Task<>()> work
        = [prefix, baseEnvironment, status] { return setUp(prefix, baseEnvironment, *status); };
    co_await flight->run(std::move(work));
}

void ensureTempDirectory(const QString& prefix)
{
    // The one %TEMP% of the prefix, where program starts and the installer diagnosis look too.
    ProgramPrefix::ensureTempDirectory(prefix);
}

QCoro::Task<> installDotNetSteps(QString prefix, Environment environment, Activity& activity)
{
    // Each installer is skipped when the prefix already shows its result, so a set-up that broke
    // off during 4.8 does not repeat 4.0.
    if (!DotNetDetection::hasNativeMscoree(prefix)) {
        const QString installer = co_await fetch(RuntimePackage::dotNet40(), activity);
        activity.setActivity(QStringLiteral(".NET Framework 4.0 wird eingerichtet (1 von 2)…"));
        QStringList winxp64 {QStringLiteral("winecfg"), QStringLiteral("-v"), QStringLiteral("winxp64")};
        co_await wine(std::move(winxp64), environment);
        QStringList arguments {QStringLiteral("/q"), QStringLiteral("/norestart")};
        const std::optional<QString> timedOut = co_await runInstaller(installer, std::move(arguments), environment);
        // Wine's own mscoree.dll stays in place unless the installer really put Windows' there.
        if (!DotNetDetection::hasNativeMscoree(prefix))
            throw installFailure(QStringLiteral(".NET Framework 4.0 ließ sich nicht einrichten."), timedOut);
        // Deleted only after the check. After a failure the installer stays in the downloads
        // folder, where fetch() can use it again.
        QFile::remove(installer);
    }

    // Makes Wine load the Windows mscoree.dll instead of its own. "/f" overwrites an existing
    // value without asking; a question would leave the command waiting for an answer.
    QStringList nativeMscoree {QStringLiteral("reg"), QStringLiteral("add"),
        QStringLiteral("HKCU\\Software\\Wine\\DllOverrides"), QStringLiteral("/v"), QStringLiteral("mscoree"),
        QStringLiteral("/d"), QStringLiteral("native"), QStringLiteral("/f")};
    co_await wine(std::move(nativeMscoree), environment);

    // Asked through Wine, not read from system.reg, because Wine writes that file only some time
    // after a change.
    const std::optional<qint64> release = co_await DotNetDetection::queryDotNetRelease(environment, DotNetSetup::commandTimeLimit);
    // A prefix at 528040 passes here although the detection, which wants 533320, still calls it
    // incomplete. A run that stopped before the values below were written thus only has to write
    // them, without the 4.8 installer.
    if (!release || *release < kInstalledRelease) {
        const QString installer = co_await fetch(RuntimePackage::dotNet48(), activity);
        activity.setActivity(
            QStringLiteral(".NET Framework 4.8 wird eingerichtet (2 von 2) — dauert etwa zwei Minuten…"));
        QStringList win7 {QStringLiteral("winecfg"), QStringLiteral("-v"), QStringLiteral("win7")};
        co_await wine(std::move(win7), environment);
        QStringList arguments {QStringLiteral("/sfxlang:1027"), QStringLiteral("/q"), QStringLiteral("/norestart")};
        const std::optional<QString> timedOut = co_await runInstaller(installer, std::move(arguments), environment);
        const std::optional<qint64> installed = co_await DotNetDetection::queryDotNetRelease(environment, DotNetSetup::commandTimeLimit);
        if (!installed || *installed < kInstalledRelease)
            throw installFailure(QStringLiteral(".NET Framework 4.8 ließ sich nicht einrichten."), timedOut);
        QFile::remove(installer);
    }

    // Also runs when both installers were skipped, since an earlier run that broke off may have
    // left an older Windows version set.
    QStringList win10 {QStringLiteral("winecfg"), QStringLiteral("-v"), QStringLiteral("win10")};
    co_await wine(std::move(win10), environment);

    // Programs look in the 64-bit view, 32-bit programs in Wow6432Node; both must say 4.8.
    const QStringList views {QString(), QStringLiteral("Wow6432Node\\")};
    for (const QString& view : views) {
        const QString key = QStringLiteral("HKLM\\SOFTWARE\\") + view
            + QStringLiteral("Microsoft\\NET Framework Setup\\NDP\\v4\\Full");
        // 533325 lies above the detection's minimum of 533320; the 528040 left by the installer
        // would not, and each later check of the files would start the set-up again.
        QStringList releaseValue {QStringLiteral("reg"), QStringLiteral("add"), key, QStringLiteral("/v"),
            QStringLiteral("Release"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"),
            QStringLiteral("533325"), QStringLiteral("/f")};
        co_await wine(std::move(releaseValue), environment);
        // Without a type `reg add` writes a string.
        QStringList versionValue {QStringLiteral("reg"), QStringLiteral("add"), key, QStringLiteral("/v"),
            QStringLiteral("Version"), QStringLiteral("/d"), QStringLiteral("4.8.09032"), QStringLiteral("/f")};
        co_await wine(std::move(versionValue), environment);
    }
}

// Returns the path of an installer whose digest matched, either one already in the downloads
// folder or a fresh download. Throws when the download, the digest check or the final move fails.
QCoro::Task<QString> fetch(RuntimePackage package, Activity& activity)
{
    const QString downloads = EngineManager::requireQuillfernDirectory() + QStringLiteral("/Downloads");
    QDir().mkpath(downloads);
    const QString destination = downloads + QLatin1Char('/') + package.file;

    if (QFileInfo::exists(destination)) {
        const Digest cached = co_await digestOf(destination);
        // A damaged or unreadable copy is no error here; it is simply downloaded again.
        if (!cached.error && cached.hex == package.sha256)
            co_return destination;
    }

    activity.setActivity(
        QStringLiteral("%1 wird von Microsoft geladen (%2 MB)…").arg(package.name).arg(package.megabytes));

    // The download grows under a name of its own and gets the installer's name only once its digest
    // matched: no file under that name is ever anything but the vendor's.
    const QString partial = downloads + QStringLiteral("/.") + package.file + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");
    RemoteRequest::Options options;
    options.timeoutSeconds = kTransferTimeoutSeconds;
    options.redirectDomains = {package.url.host()};
    const RemoteRequest::Answer answer = co_await RemoteRequest::download(package.url, partial, options);
    if (!answer.ok()) {
        QFile::remove(partial);
        // A status such as 404 gives a fixed message with the guide; status 0 passes on the
        // request's own error text.
        if (answer.status != 0)
            throw QuillfernError(
                package.name + QStringLiteral(" ließ sich nicht herunterladen."), std::nullopt, std::nullopt, guide());
        throw QuillfernError(answer.errorText);
    }

    // QFile::rename() does not replace an existing file, so an old copy has to go before the move
    // below.
    QFile::remove(destination);
    const Digest digest = co_await digestOf(partial);
    if (digest.error || digest.hex != package.sha256) {
        QFile::remove(partial);
        if (digest.error)
            std::rethrow_exception(digest.error);
        throw QuillfernError(
            package.name + QStringLiteral(" kam nicht unverändert an und wurde aus Sicherheitsgründen verworfen."),
            std::nullopt, std::nullopt, guide());
    }
    // Both names are in the same folder, so this is a rename within one file system and the
    // installer appears complete.
    QFile moved(partial);
    if (!moved.rename(destination)) {
        const QString reason = moved.errorString();
        QFile::remove(partial);
        throw PlatformError(QStringLiteral("„%1“ kann nicht abgelegt werden: %2").arg(destination, reason));
    }
    co_return destination;
}

// Gives lower-case hex, and fetch() compares it case-sensitively, so a package's digest must be
// written in lower case too.
QString sha256(const QString& path)
{
    QString reason;
    const std::optional<QByteArray> digest = FileHash::sha256(path, &reason);
    if (!digest)
        throw PlatformError(QStringLiteral("„%1“ kann nicht gelesen werden: %2").arg(path, reason));
    return QString::fromLatin1(digest->toHex());
}

} // namespace DotNetSetup
