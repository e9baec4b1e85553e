#include "steam/ArtworkStore.h"

#include "engine/EngineManager.h"
#include "platform/AfterPictures.h"
#include "platform/ReduceMotion.h"
#include "platform/DocumentFile.h"
#include "platform/FileWorkPool.h"
#include "platform/ItemReplacement.h"
#include "remote/Consent.h"
#include "remote/RemoteConfig.h"
#include "remote/RemoteRequest.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <utility>

namespace {

// Requests wait this long for data to move before the candidate counts as failed.
constexpr double kTimeoutSeconds = 8;
// The largest answer taken for one picture. Steam's pictures take a few megabytes at most; the
// whole answer is held in memory until it is decoded.
constexpr qint64 kMaximumBytes = 32LL * 1024 * 1024;

std::optional<QString> g_defaultBaseForTesting;

// A picture as the server sent it, or a null image when the bytes are no image Qt can read.
QImage decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

QImage decodeFile(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

std::optional<QDateTime> modificationDate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    const QDateTime date = info.lastModified().toUTC();
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool isSteamAppID(const QString& appID)
{
    if (appID.isEmpty())
        return false;
    for (const QChar c : appID) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

namespace Artwork {

const QList<ArtworkKind>& allKinds()
{
    static const QList<ArtworkKind> kinds {
        ArtworkKind::portrait, ArtworkKind::hero, ArtworkKind::logo, ArtworkKind::header};
    return kinds;
}

QString toString(ArtworkKind kind)
{
    switch (kind) {
    case ArtworkKind::portrait:
        return QStringLiteral("portrait");
    case ArtworkKind::hero:
        return QStringLiteral("hero");
    case ArtworkKind::logo:
        return QStringLiteral("logo");
    case ArtworkKind::header:
        return QStringLiteral("header");
    }
    Q_UNREACHABLE();
}

std::optional<ArtworkKind> kindFromString(const QString& text)
{
    for (const ArtworkKind kind : allKinds()) {
        if (toString(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QStringList candidates(ArtworkKind kind)
{
    switch (kind) {
    case ArtworkKind::portrait:
        return {QStringLiteral("library_600x900_2x.jpg"), QStringLiteral("library_600x900.jpg"),
            QStringLiteral("header.jpg")};
    case ArtworkKind::hero:
        return {QStringLiteral("library_hero_2x.jpg"), QStringLiteral("library_hero.jpg"),
            QStringLiteral("page_bg_generated_v6b.jpg")};
    case ArtworkKind::logo:
        return {QStringLiteral("logo_2x.png"), QStringLiteral("logo.png")};
    case ArtworkKind::header:
        return {QStringLiteral("header.jpg")};
    }
    Q_UNREACHABLE();
}

} // namespace Artwork

ArtworkStore::ArtworkStore() = default;

ArtworkStore& ArtworkStore::shared()
{
    static ArtworkStore instance;
    return instance;
}

QString ArtworkStore::key(const QString& appID, ArtworkKind kind)
{
    return appID + QLatin1Char('|') + Artwork::toString(kind);
}

std::optional<QImage> ArtworkStore::image(const QString& appID, ArtworkKind kind) const
{
    const auto found = m_images.constFind(key(appID, kind));
    if (found == m_images.constEnd())
        return std::nullopt;
    return *found;
}

bool ArtworkStore::isFetching(const QString& appID, ArtworkKind kind) const
{
    return m_inFlight.contains(key(appID, kind));
}

bool ArtworkStore::isLoading(const QString& appID, ArtworkKind kind) const
{
    const QString pictureKey = key(appID, kind);
    return m_inFlight.contains(pictureKey) || m_loading.contains(pictureKey);
}

bool ArtworkStore::isEnabled() const
{
    if (!Consent::shared().gameArtworkEnabled())
        return false;
    return RemoteConfig::shared().values().featureOn(&AppConfig::Features::spielbilder);
}

void ArtworkStore::request(const QString& appID, ArtworkKind kind)
{
    // The app id becomes part of an address on the content server: only Steam's numeric ids go
    // there.
    if (!isSteamAppID(appID))
        return;
    const QString pictureKey = key(appID, kind);
    if (m_inFlight.contains(pictureKey))
        return;

    const std::optional<QString> file = cacheFile(appID, kind);
    const std::optional<QDateTime> date = file ? modificationDate(*file) : std::nullopt;

    if (date && !m_images.contains(pictureKey) && !m_loading.contains(pictureKey))
        loadCached(appID, kind, *file);

    if (date && date->secsTo(QDateTime::currentDateTimeUtc()) < freshSeconds) {
        m_known.insert(pictureKey);
        return;
    }
    // A stale file is revalidated whatever this run already knows; a missing one is fetched once.
    if (!date && m_known.contains(pictureKey))
        return;
    if (!isEnabled() || Consent::shared().acceptedLegalVersion() < requiredLegalVersion)
        return;

    m_inFlight.insert(pictureKey);
    m_waitingFetches.append({appID, kind, base(), date});
    // The picture that shows the new tiles is painted before their requests cost the main thread.
    if (m_waitingFetches.size() == 1)
        AfterPictures::run(this, [this] { startWaitingFetches(); });
}

void ArtworkStore::startWaitingFetches()
{
    const QList<WaitingFetch> waiting = std::exchange(m_waitingFetches, {});
    for (const WaitingFetch& fetch : waiting)
        fetchAndApply(fetch.appID, fetch.kind, fetch.base, fetch.since);
}

QCoro::Task<> ArtworkStore::loadCached(QString appID, ArtworkKind kind, QString file)
{
    const QString pictureKey = key(appID, kind);
    const quint64 token = ++m_loadTokens;
    m_loading.insert(pictureKey, token);

    QFuture<QImage> decoding = FileWorkPool::run(&decodeFile, file);
    const QImage image = co_await decoding;

    // Forgotten by clearCache meanwhile: the picture belongs to a cache that no longer exists.
    if (m_loading.value(pictureKey) != token)
        co_return;
    m_loading.remove(pictureKey);
    // A picture the server sent meanwhile is newer than the cached one, and the file now holds it:
    // a failed decoding of the old bytes must not remove it.
    if (m_images.contains(pictureKey)) {
        if (!m_inFlight.contains(pictureKey))
            emit loadingEnded(appID, kind);
        co_return;
    }
    if (image.isNull()) {
        forgetDamaged(appID, kind, file);
        co_return;
    }
    put(appID, kind, image, false);
}

void ArtworkStore::forgetDamaged(const QString& appID, ArtworkKind kind, const QString& file)
{
    const QString pictureKey = key(appID, kind);
    // A fetch under way looks after the file itself: it checks a copy the server confirms and
    // fetches a damaged one whole, and it may already have written the server's new picture, which
    // the old bytes' failed decoding must not remove.
    if (m_inFlight.contains(pictureKey))
        return;
    ItemReplacement::removeFile(file);
    m_known.remove(pictureKey);
    request(appID, kind);
}

QCoro::Task<> ArtworkStore::fetchAndApply(QString appID, ArtworkKind kind, QString base, std::optional<QDateTime> since)
{
    const QString pictureKey = key(appID, kind);
    const FetchResult result = co_await fetch(appID, kind, base, since);
    const std::optional<QString> file = cacheFile(appID, kind);

    std::optional<QImage> fetched;
    switch (result.outcome) {
    case FetchResult::Outcome::data: {
        // Decoded before anything is written: bytes that are no picture never reach the cache.
        const QByteArray bytes = result.data;
        QFuture<QImage> decoding = FileWorkPool::run([bytes, file] {
            QImage image = decode(bytes);
            if (!image.isNull() && file)
                DocumentFile::write(*file, bytes); // a cache that cannot be written only costs a refetch
            return image;
        });
        const QImage image = co_await decoding;
        if (!image.isNull())
            fetched = image;
        break;
    }
    case FetchResult::Outcome::notModified: {
        // The server confirmed the cached copy: fresh for another 14 days. The picture shown stays.
        // Only a copy that still decodes is confirmed; a damaged or vanished one is fetched whole,
        // or the date the server renews would keep it forever.
        bool intact = false;
        if (file) {
            const QString path = *file;
            QFuture<bool> checking = FileWorkPool::run([path] { return !decodeFile(path).isNull(); });
            intact = co_await checking;
        }
        if (!intact) {
            if (file)
                ItemReplacement::removeFile(*file);
            if (since) {
                co_await fetchAndApply(appID, kind, base, std::nullopt);
                co_return;
            }
            break;
        }
        QFile cached(*file);
        if (cached.open(QIODevice::ReadOnly))
            cached.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        break;
    }
    case FetchResult::Outcome::failed:
        break;
    }

    // The key leaves the flight only once its file is in place, so a request in between cannot
    // see the old file and fetch again.
    m_inFlight.remove(pictureKey);
    m_known.insert(pictureKey);
    if (fetched)
        put(appID, kind, *fetched, !ReduceMotion::isOn());
    else if (!m_loading.contains(pictureKey))
        emit loadingEnded(appID, kind);
}

void ArtworkStore::put(const QString& appID, ArtworkKind kind, const QImage& image, bool animated)
{
    m_images.insert(key(appID, kind), image);
    emit imageChanged(appID, kind, animated);
}

QCoro::Task<ArtworkStore::FetchResult> ArtworkStore::fetch(
    QString appID, ArtworkKind kind, QString base, std::optional<QDateTime> since)
{
    RemoteRequest::Options options;
    options.timeoutSeconds = kTimeoutSeconds;
    options.maximumBytes = kMaximumBytes;
    options.userAgent = QStringLiteral("Quillfern");
    if (since)
        options.headers.append({QByteArrayLiteral("If-Modified-Since"), httpDate(*since).toLatin1()});

    for (const QString& name : Artwork::candidates(kind)) {
        const QUrl url(base + QLatin1Char('/') + appID + QLatin1Char('/') + name, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty())
            continue;
        // The content network may hand a picture over to another of its hosts.
        options.redirectHosts = RemoteConfig::allowedDownloadHosts();
        options.redirectHosts.insert(url.host());
        const RemoteRequest::Answer answer = co_await RemoteRequest::get(url, options);
        FetchResult result;
        if (answer.status == 304) {
            result.outcome = FetchResult::Outcome::notModified;
            co_return result;
        }
        if (answer.status == 200 && !answer.body.isEmpty()) {
            result.outcome = FetchResult::Outcome::data;
            result.data = answer.body;
            co_return result;
        }
    }
    co_return FetchResult {};
}

QString ArtworkStore::httpDate(const QDateTime& date)
{
    return QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

void ArtworkStore::clearCache()
{
    if (const std::optional<QString> folder = directory())
        QDir(*folder).removeRecursively();
    m_images.clear();
    m_known.clear();
    m_loading.clear();
    emit imagesCleared();
}

double ArtworkStore::cacheSizeMB() const
{
    const std::optional<QString> folder = directory();
    if (!folder)
        return 0;
    qint64 total = 0;
    const QFileInfoList entries
        = QDir(*folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        total += entry.size();
    return static_cast<double>(total) / 1048576.0;
}

std::optional<QString> ArtworkStore::directory()
{
    const std::optional<QString> root = EngineManager::quillfernDirectory();
    if (!root)
        return std::nullopt;
    const QString folder = *root + QStringLiteral("/Artwork");
    QDir().mkpath(folder); // a folder that cannot be made shows up as files that cannot be read
    return folder;
}

std::optional<QString> ArtworkStore::cacheFile(const QString& appID, ArtworkKind kind)
{
    const std::optional<QString> folder = directory();
    if (!folder)
        return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash(appID.toUtf8(), QCryptographicHash::Sha256);
    const QString name = QString::fromLatin1(digest.left(8).toHex()) + QLatin1Char('-') + Artwork::toString(kind)
        + QStringLiteral(".img");
    return *folder + QLatin1Char('/') + name;
}

QString ArtworkStore::base()
{
    const AppConfig& config = RemoteConfig::shared().values();
    if (config.spielbilder && config.spielbilder->basis && !config.spielbilder->basis->isEmpty())
        return *config.spielbilder->basis;
    if (g_defaultBaseForTesting)
        return *g_defaultBaseForTesting;
    return QStringLiteral("https://" QUILLFERN_STEAM_CONTENT_HOST "/steam/apps");
}

void ArtworkStore::setDefaultBaseForTesting(const std::optional<QString>& base)
{
    g_defaultBaseForTesting = base;
}
