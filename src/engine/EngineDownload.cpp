#include "engine/EngineDownload.h"

#include "platform/BuildPaths.h"

#include "engine/QuillfernError.h"
#include "platform/FileHash.h"
#include "platform/PlatformError.h"
#include "platform/Timing.h"
#include "platform/TransferTimeout.h"
#include "remote/RemoteConfig.h"
#include "remote/RemoteRequest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <memory>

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

// The reply holds at most this much unread data; the network slows down rather than the memory
// filling up when writing falls behind.
constexpr qint64 kReadBuffer = 4 * 1024 * 1024;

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

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Whether the answer so far may be written to the file: no HTTP status (a file:// address) or one
// from 200 to 299.
std::optional<int> rejectedStatus(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    const int code = status.toInt();
    if (code >= 200 && code <= 299)
        return std::nullopt;
    return code;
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
    // The archive grows in an unnamed file in the destination's folder; only commit() gives it the
    // destination's name, in one step, so no half archive is ever found there.
    auto file = std::make_unique<QSaveFile>(destination);
    if (!file->open(QIODevice::WriteOnly))
        throw PlatformError(
            QStringLiteral("„%1“ kann nicht angelegt werden: %2").arg(destination, file->errorString()));

    // Nothing of an earlier attempt (connections, cookies, redirects) is reused. The manager and
    // the reply go with deleteLater(): this coroutine resumes inside the reply's finished signal.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    manager->setAutoDeleteReplies(false);
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", RemoteRequest::userAgent().toUtf8());
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Release hosts hand the file over to their file hosts, so redirects are followed, but each
    // hop is checked below: https on an allowed download host, whatever address the chain began at.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);
    request.setSslConfiguration(RemoteRequest::sslConfiguration());

    std::unique_ptr<QNetworkReply, DeleteLater> reply(manager->get(request));
    QNetworkReply* raw = reply.get();
    raw->setReadBufferSize(kReadBuffer);
    TransferTimeout::watch(raw, Timing::scaled(kTransferTimeoutSeconds));

    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::optional<QString> writeError;
    bool redirectRefused = false;
    // Aborting from inside one of the reply's own signals would resume this coroutine there.
    auto stop = [raw] { QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection); };
    QObject::connect(raw, &QNetworkReply::redirected, raw, [&](const QUrl& target) {
        if (RemoteRequest::allowsRedirect(target, RemoteConfig::allowedDownloadHosts())) {
            emit raw->redirectAllowed();
        } else {
            // Not followed: nothing is sent to that address.
            redirectRefused = true;
            stop();
        }
    });
    // Moves what has arrived into the file; an error page is never written.
    auto drain = [&] {
        if (writeError || rejectedStatus(raw))
            return;
        while (raw->bytesAvailable() > 0) {
            const QByteArray chunk = raw->read(kReadBuffer);
            if (sha256)
                hash.addData(chunk);
            if (file->write(chunk) != chunk.size()) {
                writeError
                    = QStringLiteral("„%1“ kann nicht geschrieben werden: %2").arg(destination, file->errorString());
                stop();
                return;
            }
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] {
        if (rejectedStatus(raw)) {
            stop(); // the error page is of no use; the status alone decides
            return;
        }
        drain();
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [&](qint64 received, qint64) {
        // Measured against the announced length only: without one there is nothing to measure
        // against (the network stack reports the received bytes as the total when it ends).
        bool announced = false;
        const qint64 expected = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        if (announced && expected > 0 && !rejectedStatus(raw))
            onProgress(static_cast<double>(received) / static_cast<double>(expected));
    });

    co_await raw;
    // This attempt's connection is never used again: close it now rather than leave it idle.
    manager->clearConnectionCache();

    if (redirectRefused)
        throw QuillfernError(QStringLiteral("Der Server hat auf eine nicht erlaubte Adresse umgeleitet."), std::nullopt,
            std::nullopt, QStringLiteral("engine-download"));
    if (const auto status = rejectedStatus(raw))
        throw QuillfernError(rejectionMessage(*status), std::nullopt, std::nullopt, QStringLiteral("engine-download"));
    if (!writeError && raw->error() == QNetworkReply::NoError)
        drain();
    if (writeError)
        throw PlatformError(*writeError);
    if (raw->error() != QNetworkReply::NoError)
        throw PlatformError(raw->errorString());

    if (sha256 && hash.result() != *sha256)
        throw DigestMismatch();

    // commit() flushes the archive to the disk before it takes the destination's name; that wait
    // belongs off the main thread.
    QSaveFile* saved = file.get();
    QFuture<bool> commit = QtConcurrent::run([saved] { return saved->commit(); });
    const bool committed = co_await commit;
    if (!committed)
        throw PlatformError(
            QStringLiteral("„%1“ kann nicht abgelegt werden: %2").arg(destination, file->errorString()));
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
