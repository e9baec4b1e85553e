#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// The store pictures of a game. The name of each kind is its raw value: it is part of a
// picture's key and of its cache file's name, so it never changes.
enum class ArtworkKind {
    portrait, // the cover of a library tile
    hero, // the wide background of the featured game
    logo,
    header, // the small wide picture
};

Q_DECLARE_METATYPE(ArtworkKind)

namespace Artwork {

// The four kinds in their fixed order.
const QList<ArtworkKind>& allKinds();
QString toString(ArtworkKind kind);
// The kind whose name is exactly this text.
std::optional<ArtworkKind> kindFromString(const QString& text);
// The file names on the content server that can give a picture of this kind, best first.
QStringList candidates(ArtworkKind kind);

} // namespace Artwork

// Steam's store pictures of the games, for the library's tiles and banner. Fetched from Steam's
// public content server (or the artwork base of the remote configuration) only while the user has
// accepted the legal texts, allows artwork and the remote configuration does not switch it off.
// Each picture is cached under "<data root>/Artwork" exactly as the server sent it; a cached file
// counts as fresh for 14 days after the server last confirmed it, and is then revalidated with a
// conditional request. At most one fetch per picture runs at a time. Nothing here reports a
// failure: whatever was shown stays.
//
// Main thread only. Decoding and writing pictures run on a small worker pool of the store's own;
// only bytes that decoded as an image are ever written to the cache. The fetches asked for in one
// turn of the event loop start together after it, behind the window's pending picture: a page
// that builds many tiles at once shows them before their requests are sent.
class ArtworkStore : public QObject
{
    Q_OBJECT

public:
    // How long the server's confirmation of a cached picture holds.
    static constexpr qint64 freshSeconds = 1209600;
    // The legal texts' version that must be accepted before anything is fetched.
    static constexpr int requiredLegalVersion = 4;

    static ArtworkStore& shared();

    // The picture ready for display; absent while none is loaded. No file or network access.
    std::optional<QImage> image(const QString& appID, ArtworkKind kind) const;

    // Shows the cached picture (decoded in the background, then imageChanged without animation)
    // and, when it is missing or older than 14 days and fetching is allowed, fetches it in the
    // background. Does nothing for an app id that is not a Steam app id (digits only), nor while
    // the picture's fetch runs. A picture without a cache file whose fetch failed is not asked
    // for again in this run until clearCache.
    void request(const QString& appID, ArtworkKind kind);

    // The picture's fetch runs.
    bool isFetching(const QString& appID, ArtworkKind kind) const;
    // The picture may still come: its cache file is being read or its fetch runs. Once neither
    // runs and no picture is published, none will come in this run unless it is asked for again.
    bool isLoading(const QString& appID, ArtworkKind kind) const;

    // Removes the cache folder and forgets every picture (imagesCleared); fetches under way end
    // normally and may bring their picture back.
    void clearCache();

    // The size of the cache folder's files in mebibytes; 0 when it cannot be listed.
    double cacheSizeMB() const;

    // Fetching is allowed by the user's artwork consent and by the remote configuration's
    // "spielbilder" switch.
    bool isEnabled() const;

    // "<app id>|<kind>", the key of a picture.
    static QString key(const QString& appID, ArtworkKind kind);

    // Tests: the base used when the remote configuration names none (absent: the build's content
    // server).
    static void setDefaultBaseForTesting(const std::optional<QString>& base);

signals:
    // A picture was put in or replaced. `animated`: the view lets it appear with the design
    // system's appearance animation; false for pictures from the cache and whenever the desktop
    // asks for reduced motion.
    void imageChanged(const QString& appID, ArtworkKind kind, bool animated);
    // Every picture was dropped.
    void imagesCleared();
    // Loading the picture ended without a new one (nothing cached, nothing to fetch or the fetch
    // failed, a cached file that is no picture): a view stops showing that one is on its way.
    void loadingEnded(const QString& appID, ArtworkKind kind);

private:
    struct FetchResult {
        enum class Outcome { data, notModified, failed };
        Outcome outcome = Outcome::failed;
        QByteArray data;
    };

    ArtworkStore();

    static std::optional<QString> directory();
    static std::optional<QString> cacheFile(const QString& appID, ArtworkKind kind);
    static QString base();
    static QCoro::Task<FetchResult> fetch(
        QString appID, ArtworkKind kind, QString base, std::optional<QDateTime> since);
    static QString httpDate(const QDateTime& date);

    QCoro::Task<> loadCached(QString appID, ArtworkKind kind, QString file);
    // A cached file that does not decode is no cache hit: it goes, and the picture is fetched anew.
    void forgetDamaged(const QString& appID, ArtworkKind kind, const QString& file);
    QCoro::Task<> fetchAndApply(QString appID, ArtworkKind kind, QString base, std::optional<QDateTime> since);
    void startWaitingFetches();
    void put(const QString& appID, ArtworkKind kind, const QImage& image, bool animated);

    QHash<QString, QImage> m_images;
    QSet<QString> m_known;
    QSet<QString> m_inFlight;
    // Cache files being decoded, each with the token of its load; clearCache forgets them so that
    // a load started before it publishes nothing.
    QHash<QString, quint64> m_loading;
    quint64 m_loadTokens = 0;
    // Fetches asked for in this turn (already counted in m_inFlight), to be started after it.
    struct WaitingFetch {
        QString appID;
        ArtworkKind kind;
        QString base;
        std::optional<QDateTime> since;
    };
    QList<WaitingFetch> m_waitingFetches;
};
