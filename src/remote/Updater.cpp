#include "remote/Updater.h"

#include "platform/Defaults.h"
#include "platform/FileHash.h"
#include "platform/JsonCoding.h"
#include "platform/Workspace.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "remote/NumericText.h"
#include "remote/RemoteRequest.h"
#include "remote/WebAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace {

const QString kLastCheckKey = QStringLiteral("update.lastCheck");
const QString kSkippedKey = QStringLiteral("update.skippedBuild");
constexpr double kCheckTimeoutSeconds = 12;
// The release feed describes one release in a few hundred bytes.
constexpr qint64 kFeedMaximumBytes = 256 * 1024;
// Without progress for this long the image's transfer counts as broken.
constexpr double kDownloadTimeoutSeconds = 60;

// A whole decimal number: an optional sign, digits only, within 64 bits.
std::optional<qint64> wholeNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// The version becomes part of file names; it may hold nothing that leads elsewhere.
bool isSafeVersion(const QString& version)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z._+-]+$"));
    return pattern.match(version).hasMatch();
}

struct Digest {
    QString hex; // 64 lower-case hex digits
    QString error;
};

// Blocks while it reads the whole file: runs off the main thread.
Digest sha256Hex(const QString& path)
{
    QString reason;
    const std::optional<QByteArray> digest = FileHash::sha256(path, &reason);
    if (!digest)
        return {{}, QStringLiteral("Die geladene Datei kann nicht gelesen werden: %1").arg(reason)};
    return {QString::fromLatin1(digest->toHex()), {}};
}

QString downloadsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!folder.isEmpty())
        return QDir::cleanPath(folder);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/Downloads"));
}

struct Placed {
    QString path;
    QString error;
};

// Moves the verified image into the Downloads folder under the first free name. Blocks while a
// move between file systems copies the image: runs off the main thread.
Placed moveToDownloads(const QString& file, const QString& version)
{
    const QString folder = downloadsFolder();
    if (!QDir().mkpath(folder))
        return {{}, QStringLiteral("Der Download-Ordner „%1“ kann nicht angelegt werden.").arg(folder)};
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? QStringLiteral("Quillfern-%1.dmg").arg(version)
                                    : QStringLiteral("Quillfern-%1-%2.dmg").arg(version).arg(n);
        const QString candidate = QDir(folder).filePath(name);
        // Whatever the name holds, the image goes into this folder and nowhere else.
        if (QFileInfo(candidate).absolutePath() != QFileInfo(folder).absoluteFilePath())
            return {{}, QStringLiteral("Der Dateiname „%1“ liegt nicht im Download-Ordner.").arg(name)};
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
            continue;
        QFile source(file);
        if (source.rename(candidate))
            return {candidate, {}};
        // Taken between the look and the move: try the next name.
        if (QFileInfo::exists(candidate))
            continue;
        return {{},
            QStringLiteral("Die Datei kann nicht in den Download-Ordner gelegt werden: %1").arg(source.errorString())};
    }
}

QString temporaryPath(const QString& version)
{
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("Quillfern-%1-%2.dmg").arg(version, JsonCoding::uuidText(QUuid::createUuid())));
}

} // namespace

Updater& Updater::shared()
{
    static Updater instance;
    return instance;
}

void Updater::setState(const State& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

std::optional<QDateTime> Updater::lastCheck() const
{
    return Defaults::shared().date(kLastCheckKey);
}

bool Updater::isNewer(const Release& release)
{
    // Whole-number builds decide alone; the versions then play no part.
    if (const auto releaseBuild = wholeNumber(release.build)) {
        if (const auto ownBuild = wholeNumber(AppInfo::build()))
            return *ownBuild < *releaseBuild;
    }
    return NumericText::compare(release.version, AppInfo::version()) > 0;
}

QCoro::Task<> Updater::check(bool userInitiated)
{
    setState(State::checking());

    const QUrl address = AppInfo::serverRoot().resolved(QUrl(QStringLiteral("appcast.json")));
    RemoteRequest::Options options;
    options.timeoutSeconds = kCheckTimeoutSeconds;
    options.maximumBytes = kFeedMaximumBytes;
    const RemoteRequest::Answer answer = co_await RemoteRequest::get(address, options);

    std::optional<Release> release;
    QString failure;
    if (answer.status == 0)
        failure = answer.errorText;
    else if (!answer.ok())
        failure = QStringLiteral("Der Server hat ungültig geantwortet (HTTP %1).").arg(answer.status);
    else if (!(release = Release::fromJson(answer.body)))
        failure = QStringLiteral("Die Beschreibung der neuen Version ist fehlerhaft.");

    if (!release) {
        setState(userInitiated
                ? State::failed(QStringLiteral("Die Aktualisierungsprüfung ist fehlgeschlagen: ") + failure)
                : State::idle());
        co_return;
    }

    Defaults& defaults = Defaults::shared();
    defaults.setDate(kLastCheckKey, QDateTime::currentDateTimeUtc());
    if (!isNewer(*release)) {
        setState(State::upToDate());
        co_return;
    }
    // The user's own check offers a skipped release again.
    if (!userInitiated && defaults.string(kSkippedKey) == release->build) {
        setState(State::idle());
        co_return;
    }
    setState(State::available(*release));
}

QCoro::Task<> Updater::checkInBackground()
{
    // Before the current legal texts are accepted nothing goes to the network on its own.
    const Consent& consent = Consent::shared();
    if (consent.acceptedLegalVersion() < Consent::currentLegalVersion || !consent.updateCheckEnabled())
        co_return;
    const auto last = lastCheck();
    if (last) {
        // A date ahead of the clock (the clock was set back) counts as due, not as fresh: it
        // would otherwise hold back every check until the clock caught up.
        const qint64 elapsedMs = last->msecsTo(QDateTime::currentDateTimeUtc());
        if (elapsedMs >= 0 && elapsedMs <= interval * 1000)
            co_return;
    }
    co_await check(false);
}

void Updater::skip(const Release& release)
{
    Defaults::shared().setString(kSkippedKey, release.build);
    setState(State::idle());
}

void Updater::download(const Release& release)
{
    setState(State::downloading(0));
    // A second press while the image is on its way joins that download: its end sets the state.
    if (m_downloading)
        return;
    // Runs on by itself; the task's end is told through the state.
    runDownload(release);
}

QCoro::Task<> Updater::runDownload(Release release)
{
    m_downloading = true;
    QString temporary;
    QString failure;
    QString placed;

    if (!WebAddress::isOnWebHost(release.url)) {
        failure = QStringLiteral(
            "Die Aktualisierung verweist auf eine unerwartete Adresse und wurde aus Sicherheitsgründen abgelehnt.");
    } else if (!isSafeVersion(release.version)) {
        failure = QStringLiteral(
            "Die Aktualisierung trägt eine ungültige Versionsangabe und wurde aus Sicherheitsgründen abgelehnt.");
    } else {
        temporary = temporaryPath(release.version);
        RemoteRequest::Options options;
        options.timeoutSeconds = kDownloadTimeoutSeconds;
        // Redirects stay with the maker's web host and the hosts under it, as the address itself.
        options.redirectDomains = {AppInfo::webHost()};
        const QUrl address(release.url);
        const RemoteRequest::Answer answer = co_await RemoteRequest::download(address, temporary, options);
        if (answer.status == 0)
            failure = answer.errorText;
        else if (!answer.ok())
            failure = QStringLiteral("Der Download ist fehlgeschlagen.");
    }

    if (failure.isEmpty()) {
        const QString file = temporary;
        QFuture<Digest> hashing = QtConcurrent::run([file] { return sha256Hex(file); });
        const Digest digest = co_await hashing;
        const QString expected = release.sha256.toLower();
        if (!digest.error.isEmpty())
            failure = digest.error;
        else if (digest.hex != expected)
            failure = QStringLiteral("Die heruntergeladene Datei stimmt nicht mit der veröffentlichten Prüfsumme "
                                     "überein und wurde deshalb verworfen.");
    }

    if (failure.isEmpty()) {
        const QString file = temporary;
        const QString version = release.version;
        QFuture<Placed> moving = QtConcurrent::run([file, version] { return moveToDownloads(file, version); });
        const Placed result = co_await moving;
        if (result.error.isEmpty())
            placed = result.path;
        else
            failure = result.error;
    }

    m_downloading = false;
    if (!failure.isEmpty()) {
        // Nothing of a failed download stays behind.
        if (!temporary.isEmpty())
            QFile::remove(temporary);
        setState(State::failed(failure));
        co_return;
    }
    setState(State::ready(placed));
    // Shown, not opened: the user decides what to do with the image.
    Workspace::shared().revealFile(placed);
}

void Updater::reloadForTesting()
{
    setState(State::idle());
}
