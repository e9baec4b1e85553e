#include "engine/EngineDownload.h"

#include "platform/BuildPaths.h"

#include "engine/QuillfernError.h"
#include "platform/FileHash.h"
#include "platform/PlatformError.h"
#include "platform/HttpTransport.h"
#include "platform/NetworkLibrary.h"
#include "platform/Timing.h"
#include "remote/RemoteConfig.h"
#include "remote/RemoteRequest.h"

#include <QMutex>
#include <QMutexLocker>

#include <QCoro/QCoroFuture>

namespace {

// The build's own engine archives and their checksums (settings of the build). A build whose
// sources are empty has no built-in source: every set-up then depends on the remote configuration.
const char* const kStagingSource = BuildPaths::stagingSource;
const char* const kStagingSha256 = BuildPaths::stagingSha256;
const char* const kWineCXSource = BuildPaths::wineCXSource;
const char* const kWineCXSha256 = BuildPaths::wineCXSha256;

// Without progress for this long a transfer counts as broken; the same idle limit a platform
// download session applies by default.
constexpr double kTransferTimeoutSeconds = 60;

// More hops than a release host and its file host need; a longer chain counts as a broken transfer.
constexpr int kMaximumRedirects = 5;

// A pin that is set but is no SHA-256 in hex matches nothing: a mistyped setting must not switch
// the check off.
std::optional<QByteArray> pin(const char* hex)
{
    const QByteArray text = QByteArray(hex).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray digest = QByteArray::fromHex(text);
    if (text.size() != 64 || digest.size() != 32 || digest.toHex() != text.toLower())
        return QByteArray("not a SHA-256");
    return digest;
}

struct Fallbacks {
    QMutex mutex;
    std::optional<EngineDownload::Source> staging;
    std::optional<EngineDownload::Source> wineCX;
};

Fallbacks& testFallbacks()
{
    static Fallbacks instance;
    return instance;
}

EngineDownload::Source chosen(
    std::optional<AppConfig::Source> AppConfig::Engine::*key, const EngineDownload::Source& fallback)
{
    const QUrl url = RemoteConfig::snapshot().url(key, fallback.url);
    if (url == fallback.url)
        return fallback;
    return {url, std::nullopt};
}

} // namespace

namespace EngineDownload {

Source stagingFallbackURL()
{
    {
        Fallbacks& f = testFallbacks();
        QMutexLocker lock(&f.mutex);
        if (f.staging)
            return *f.staging;
    }
    static const Source source {QUrl(QString::fromUtf8(kStagingSource)), pin(kStagingSha256)};
    return source;
}

Source wineCXFallbackURL()
{
    {
        Fallbacks& f = testFallbacks();
        QMutexLocker lock(&f.mutex);
        if (f.wineCX)
            return *f.wineCX;
    }
    static const Source source {QUrl(QString::fromUtf8(kWineCXSource)), pin(kWineCXSha256)};
    return source;
}

Source stagingSource()
{
    return chosen(&AppConfig::Engine::staging, stagingFallbackURL());
}

Source wineCXSource()
{
    return chosen(&AppConfig::Engine::winecx, wineCXFallbackURL());
}

DigestMismatch::DigestMismatch()
    : QuillfernError(QStringLiteral("Die geladene Datei ist nicht das erwartete Archiv (die Prüfsumme stimmt nicht)."),
        std::nullopt, std::nullopt, QStringLiteral("engine-download"))
{
}

QString rejectionMessage(int status)
{
    return QStringLiteral("Der Server hat den Download abgelehnt (HTTP %1).").arg(status);
}

QCoro::Task<> fetch(
    QUrl url, QString destination, std::optional<QByteArray> sha256, std::function<void(double)> onProgress)
{
    if (const QFuture<void> preparation = NetworkLibrary::preparation(); !preparation.isFinished())
        co_await preparation;
    HttpTransport* transport = NetworkLibrary::transport();
    if (!transport)
        throw PlatformError(NetworkLibrary::failure());

    HttpTransport::Download download;
    download.url = url;
    download.destination = destination;
    download.sha256 = sha256;
    download.headers = {{"User-Agent", RemoteRequest::userAgent().toUtf8()}};
    // Release hosts hand the file over to their file hosts, so redirects are followed, but each
    // hop is checked: https on an allowed download host, whatever address the chain began at.
    download.allowRedirect = [](const QUrl& target) {
        return RemoteRequest::allowsRedirect(target, RemoteConfig::allowedDownloadHosts());
    };
    download.maximumRedirects = kMaximumRedirects;
    download.idleLimit = Timing::scaled(kTransferTimeoutSeconds);
    download.onProgress = std::move(onProgress);
    auto transfer = transport->download(std::move(download));
    const HttpTransport::DownloadResult result = co_await std::move(transfer);

    using Outcome = HttpTransport::DownloadResult::Outcome;
    switch (result.outcome) {
    case Outcome::done:
        co_return;
    case Outcome::cannotCreate:
        throw PlatformError(QStringLiteral("„%1“ kann nicht angelegt werden: %2").arg(destination, result.text));
    case Outcome::redirectRefused:
        throw QuillfernError(QStringLiteral("Der Server hat auf eine nicht erlaubte Adresse umgeleitet."), std::nullopt,
            std::nullopt, QStringLiteral("engine-download"));
    case Outcome::rejected:
        throw QuillfernError(
            rejectionMessage(result.status), std::nullopt, std::nullopt, QStringLiteral("engine-download"));
    case Outcome::writeFailed:
        throw PlatformError(QStringLiteral("„%1“ kann nicht geschrieben werden: %2").arg(destination, result.text));
    case Outcome::broken:
        throw PlatformError(result.text);
    case Outcome::digestMismatch:
        throw DigestMismatch();
    case Outcome::cannotCommit:
        throw PlatformError(QStringLiteral("„%1“ kann nicht abgelegt werden: %2").arg(destination, result.text));
    }
    throw PlatformError(QStringLiteral("„%1“ konnte nicht geladen werden.").arg(destination));
}

bool fileMatches(const QString& path, const QByteArray& sha256)
{
    const std::optional<QByteArray> digest = FileHash::sha256(path);
    return digest && *digest == sha256;
}

void setFallbacksForTesting(std::optional<Source> staging, std::optional<Source> wineCX)
{
    Fallbacks& f = testFallbacks();
    QMutexLocker lock(&f.mutex);
    f.staging = std::move(staging);
    f.wineCX = std::move(wineCX);
}

} // namespace EngineDownload
