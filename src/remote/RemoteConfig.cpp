#include "remote/RemoteConfig.h"

#include "platform/Defaults.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "remote/RemoteRequest.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

const QString kCacheKey = QStringLiteral("config.cache");
const QString kCacheDateKey = QStringLiteral("config.cacheDate");
constexpr double kTimeoutSeconds = 10;
// The configuration is a few kilobytes; an answer far beyond is no configuration, and it would be
// kept in the settings file.
constexpr qint64 kMaximumBytes = 1024 * 1024;

// The snapshot: the only configuration state shared between threads. The lock is held for one
// copy of the document and nothing else.
struct Snapshot {
    QMutex lock;
    AppConfig storage = AppConfig::builtIn();
};

Snapshot& snapshotState()
{
    static Snapshot instance;
    return instance;
}

} // namespace

RemoteConfig::RemoteConfig()
{
    restore();
}

RemoteConfig& RemoteConfig::shared()
{
    static RemoteConfig instance;
    return instance;
}

void RemoteConfig::restore()
{
    setValues(AppConfig::builtIn());
    setLastLoaded(std::nullopt);

    Defaults& defaults = Defaults::shared();
    const auto cached = defaults.data(kCacheKey);
    if (!cached)
        return;
    // A cache that does not decode stays stored until the next accepted answer replaces it.
    const auto decoded = AppConfig::fromJson(*cached);
    if (!decoded)
        return;
    // Sanitised again at every start: the allowed hosts may have changed since it was stored.
    setValues(decoded->sanitised());
    setLastLoaded(defaults.date(kCacheDateKey));
}

void RemoteConfig::reloadForTesting()
{
    restore();
}

void RemoteConfig::setValues(const AppConfig& values)
{
    m_values = values;
    {
        Snapshot& s = snapshotState();
        QMutexLocker lock(&s.lock);
        s.storage = values;
    }
    // Observers hear of the change once the snapshot holds it too, so whatever they read agrees.
    emit valuesChanged();
}

void RemoteConfig::setLastLoaded(const std::optional<QDateTime>& date)
{
    if (m_lastLoaded == date)
        return;
    m_lastLoaded = date;
    emit lastLoadedChanged();
}

QCoro::Task<> RemoteConfig::refresh(bool force)
{
    // Before the current legal texts are accepted nothing goes to the network.
    if (Consent::shared().acceptedLegalVersion() < Consent::currentLegalVersion)
        co_return;

    if (!force && m_lastLoaded) {
        // A stored time in the future (the clock was set back) does not count as fresh; it would
        // otherwise hold back every refresh until the clock caught up.
        const qint64 elapsed = m_lastLoaded->secsTo(QDateTime::currentDateTimeUtc());
        if (elapsed >= 0 && elapsed < maxAge)
            co_return;
    }

    // The launch and the main window both refresh at start: one download serves both.
    std::function<QCoro::Task<>()> work = [this] { return fetch(); };
    co_await m_fetch.run(work);
}

QCoro::Task<> RemoteConfig::fetch()
{
    const QUrl address = AppInfo::serverRoot().resolved(QUrl(QStringLiteral("config.json")));
    RemoteRequest::Options options;
    options.timeoutSeconds = kTimeoutSeconds;
    options.maximumBytes = kMaximumBytes;
    const RemoteRequest::Answer answer = co_await RemoteRequest::get(address, options);
    if (!answer.ok())
        co_return;
    const auto decoded = AppConfig::fromJson(answer.body);
    if (!decoded)
        co_return;

    const QDateTime now = QDateTime::currentDateTimeUtc();
    setValues(decoded->sanitised());
    setLastLoaded(now);
    // The exact answer, not the sanitised document: the next start sanitises it by its own rules.
    Defaults& defaults = Defaults::shared();
    defaults.setData(kCacheKey, answer.body);
    defaults.setDate(kCacheDateKey, now);
}

AppConfig RemoteConfig::snapshot()
{
    Snapshot& s = snapshotState();
    QMutexLocker lock(&s.lock);
    return s.storage;
}

QSet<QString> RemoteConfig::allowedDownloadHosts()
{
    // The fixed hosts are settings of the build; the maker's web host follows the server root.
    static const QSet<QString> fixed = {
        QStringLiteral("github.com"),
        QStringLiteral("objects.githubusercontent.com"),
        QStringLiteral("cdn.akamai.steamstatic.com"),
        QStringLiteral("cdn.cloudflare.steamstatic.com"),
        QStringLiteral("steamcdn-a.akamaihd.net"),
    };
    QSet<QString> hosts = fixed;
    hosts.insert(AppInfo::webHost().toLower());
    return hosts;
}
