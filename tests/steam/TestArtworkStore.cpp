/*
 * Tests the shared artwork store against local servers with prepared replies and against its cache
 * folder on disk. A test typically sets the reply for one app id, writes a cache file if it needs
 * one, calls request() and waits for imageChanged or for the end of isFetching(). Then it compares
 * the picture, the signals, the logged requests and the cached bytes. Store, consent,
 * configuration and defaults are shared by the tests, so init() brings them back to a permitting
 * state with an empty cache. To show that nothing was requested, a test calls settle() before it
 * counts.
 */
#include "remote/HttpsFixture.h"

#include "engine/EngineManager.h"
#include "platform/ReduceMotion.h"
#include "platform/Defaults.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "remote/RemoteConfig.h"
#include "steam/ArtworkStore.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QSignalSpy>

#include <algorithm>

using Reply = TestSupport::TestServer::Reply;

// The servers live as long as this object, and init() resets neither their replies nor their
// request logs. Each test or row therefore works with app ids of its own, and a new one needs an
// id that is not used yet; otherwise its request counts would include those of another test.
class TestArtworkStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void kindsAndTheirNames();
    void candidatesAreTriedInOrder_data();
    void candidatesAreTriedInOrder();
    void freshCacheIsShownWithoutAsking();
    void staleCopyIsRevalidated_data();
    void staleCopyIsRevalidated();
    void damagedCacheIsNoCacheHit_data();
    void damagedCacheIsNoCacheHit();
    void aSlowDamagedCopyLeavesTheRenewedOneAlone();
    void nonImageIsNeitherShownNorWritten_data();
    void nonImageIsNeitherShownNorWritten();
    void nothingIsFetchedWithoutPermission_data();
    void nothingIsFetchedWithoutPermission();
    void onlySteamAppIDsAreRequested_data();
    void onlySteamAppIDsAreRequested();
    void remoteBaseIsUsed();
    void concurrentRequestsMakeOneFetch();
    void failedPictureWaitsForClearCache();
    void clearCacheEmptiesFolderAndImages();

private:
    static QByteArray picture(const QColor& color, const char* format = "PNG");
    // One pixel is enough, because picture() fills the whole image with a single colour.
    static QColor colorOf(const QImage& image) { return image.pixelColor(0, 0); }
    static QString cacheFile(const QString& appID, const QString& kind);
    static void writeCacheFile(const QString& path, const QByteArray& bytes, const QDateTime& modified);
    // Contains the port of the running server, so it is of use only after initTestCase() has
    // started it.
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_https.server().port()); }
    // With an empty file name this gives a prefix such as "/steam/apps/10/". Its closing slash
    // keeps the requests for app 100 out of those for app 10.
    QString path(const QString& appID, const QString& file) const
    {
        return QStringLiteral("/steam/apps/%1/%2").arg(appID, file);
    }
    int requestsFor(const QString& appID) const;
    // The imageChanged signals a spy saw for this app id.
    static QList<QVariantList> changesFor(const QSignalSpy& spy, const QString& appID);
    void useConfig(const QByteArray& document);
    // Lets a fetch for another picture run to its end: requests sent before it have been seen.
    void settle();

    HttpsFixture m_https;
    // Serves only the row with a base over plain http. requestsFor() counts its requests as well,
    // so a fetch that went there would be noticed.
    TestSupport::TestServer m_plainHttp;
    // Raised before each use, so the first settling fetch asks for app 900001. The range lies far
    // above the ids of the tests, and no id comes twice, so neither a cached picture nor an
    // earlier failure can answer for the server.
    int m_sentinel = 900000;
};

// PNG keeps the colour exactly, so tests can compare it with the Qt constant. JPEG is lossy; a
// test that uses it has to compare with the decoded bytes instead.
QByteArray TestArtworkStore::picture(const QColor& color, const char* format)
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The name consists of the first 8 bytes of the SHA-256 of the app id, written as 16 hex digits,
// then a hyphen, the kind and ".img". For a portrait that makes 16 + 1 + 8 + 4 = 29 characters.
QString TestArtworkStore::cacheFile(const QString& appID, const QString& kind)
{
    // Spelled out here, not taken from the store: files of earlier runs must keep being found.
    const QByteArray digest = QCryptographicHash::hash(appID.toUtf8(), QCryptographicHash::Sha256);
    return *EngineManager::quillfernDirectory() + QStringLiteral("/Artwork/")
        + QString::fromLatin1(digest.left(8).toHex()) + QLatin1Char('-') + kind + QStringLiteral(".img");
}

// Creates the folder if needed, replaces an existing file and gives it the wanted age, since the
// store judges a copy by its modification time. A failed check marks the test as failed but
// returns only from this helper, not from its caller.
void TestArtworkStore::writeCacheFile(const QString& path, const QByteArray& bytes, const QDateTime& modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    QVERIFY(file.flush()); // the date is set after the last write
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

int TestArtworkStore::requestsFor(const QString& appID) const
{
    // The slashes on both sides make the id match as a whole path segment: "/90/" does not occur
    // in a path for app 1090. The base in front of it does not matter, so requests below another
    // base count too.
    const QString prefix = QStringLiteral("/%1/").arg(appID);
    int n = 0;
    for (const auto& request : m_https.server().requests())
        n += request.path.contains(prefix) ? 1 : 0;
    for (const auto& request : m_plainHttp.requests())
        n += request.path.contains(prefix) ? 1 : 0;
    return n;
}

// The store is shared, so a spy also records the pictures of settle() and late ones of earlier
// rows. Tests that may see such signals count through this filter and not through the size of the
// spy.
QList<QVariantList> TestArtworkStore::changesFor(const QSignalSpy& spy, const QString& appID)
{
    QList<QVariantList> found;
    for (const QVariantList& arguments : spy) {
        if (arguments.at(0).toString() == appID)
            found << arguments;
    }
    return found;
}

// Puts the document where RemoteConfig keeps its cached copy, so no server has to deliver it; an
// empty document removes that copy. Without the reload the running process would go on with the
// earlier configuration.
void TestArtworkStore::useConfig(const QByteArray& document)
{
    if (document.isEmpty())
        Defaults::shared().remove(QStringLiteral("config.cache"));
    else
        Defaults::shared().setData(QStringLiteral("config.cache"), document);
    RemoteConfig::shared().reloadForTesting();
}

// Fetches a picture under a fresh id and waits until it is there. This needs permission, the https
// base and a working server, so a test that took one of these away must restore it before the
// call. It adds exactly one request and one imageChanged signal, because a header has a single
// candidate.
void TestArtworkStore::settle()
{
    ArtworkStore& store = ArtworkStore::shared();
    const QString appID = QString::number(++m_sentinel);
    m_https.server().setReply(path(appID, QStringLiteral("header.jpg")), HttpsFixture::reply(200, picture(Qt::gray)));
    store.request(appID, ArtworkKind::header);
    QVERIFY(store.isFetching(appID, ArtworkKind::header));
    QTRY_VERIFY(!store.isFetching(appID, ArtworkKind::header));
    QVERIFY(store.image(appID, ArtworkKind::header));
}

// The servers must run before the first origin() call, because the port becomes part of both
// addresses set below.
void TestArtworkStore::initTestCase()
{
    QVERIFY(m_https.start());
    QVERIFY(m_plainHttp.port() > 0);
    // The local server stands in for the maker's web server (so a remote artwork base on it is
    // allowed) and for Steam's content server.
    AppInfo::setServerRootForTesting(origin() + QLatin1Char('/'));
    ArtworkStore::setDefaultBaseForTesting(origin() + QStringLiteral("/steam/apps"));
}

void TestArtworkStore::cleanupTestCase()
{
    ArtworkStore::setDefaultBaseForTesting(std::nullopt);
    ReduceMotion::setForTesting(std::nullopt);
}

// Runs before every test function and every data row. It undoes what a test may have left behind,
// such as a plain http base, a refused consent or a remote switch. Clearing the cache also makes
// the store forget pictures that failed earlier.
void TestArtworkStore::init()
{
    ArtworkStore::setDefaultBaseForTesting(origin() + QStringLiteral("/steam/apps"));
    ReduceMotion::setForTesting(false);
    useConfig({});
    Consent& consent = Consent::shared();
    consent.acceptLegal();
    consent.setGameArtworkEnabled(true);
    ArtworkStore::shared().clearCache();
}

void TestArtworkStore::kindsAndTheirNames()
{
    const QList<ArtworkKind> expected {
        ArtworkKind::portrait, ArtworkKind::hero, ArtworkKind::logo, ArtworkKind::header};
    // The order of the list is part of the comparison, not only its content.
    QCOMPARE(Artwork::allKinds(), expected);
    for (const ArtworkKind kind : expected)
        QVERIFY(Artwork::kindFromString(Artwork::toString(kind)) == kind);
    QCOMPARE(Artwork::toString(ArtworkKind::hero), QStringLiteral("hero"));
    // Names are matched exactly: another case, a trailing blank or an empty text gives no kind.
    QVERIFY(!Artwork::kindFromString(QStringLiteral("Portrait")));
    QVERIFY(!Artwork::kindFromString(QStringLiteral("portrait ")));
    QVERIFY(!Artwork::kindFromString(QString()));
    QCOMPARE(ArtworkStore::key(QStringLiteral("570"), ArtworkKind::hero), QStringLiteral("570|hero"));
}

// Each row needs as many replies as the kind has candidates: three for portrait and hero, two for
// logo, one for header. The expected requests end with the candidate that is served, so their
// number is `served` + 1.
void TestArtworkStore::candidatesAreTriedInOrder_data()
{
    QTest::addColumn<QString>("appID");
    QTest::addColumn<ArtworkKind>("kind");
    QTest::addColumn<QList<Reply>>("replies"); // one per candidate, in order
    QTest::addColumn<QStringList>("expectedRequests");
    QTest::addColumn<int>("served"); // index of the reply whose picture is shown
    QTest::addColumn<bool>("reduceMotion");

    const Reply notFound = HttpsFixture::reply(404, "nicht da", "text/plain");
    const Reply red = HttpsFixture::reply(200, picture(Qt::red), "image/png");
    const Reply green = HttpsFixture::reply(200, picture(Qt::green), "image/png");
    const Reply blue = HttpsFixture::reply(200, picture(Qt::blue, "JPG"), "image/jpeg");

    QTest::newRow("portrait falls back through two 404s to header.jpg")
        << "10" << ArtworkKind::portrait << QList<Reply> {notFound, notFound, blue}
        << QStringList {"library_600x900_2x.jpg", "library_600x900.jpg", "header.jpg"} << 2 << false;
    QTest::newRow("a 200 with an empty body fails that candidate")
        << "20" << ArtworkKind::portrait << QList<Reply> {HttpsFixture::reply(200, {}), green, red}
        << QStringList {"library_600x900_2x.jpg", "library_600x900.jpg"} << 1 << false;
    // All three replies are good pictures, but only the first is red. If the store went on after a
    // success, the colour or the list of requests would show it.
    QTest::newRow("the first hero answers") << "30" << ArtworkKind::hero << QList<Reply> {red, green, green}
                                            << QStringList {"library_hero_2x.jpg"} << 0 << false;
    QTest::newRow("logo falls back over a server error")
        << "40" << ArtworkKind::logo << QList<Reply> {HttpsFixture::reply(500, "kaputt"), green}
        << QStringList {"logo_2x.png", "logo.png"} << 1 << false;
    QTest::newRow("under reduced motion the picture appears without animation")
        << "50" << ArtworkKind::header << QList<Reply> {red} << QStringList {"header.jpg"} << 0 << true;
}

void TestArtworkStore::candidatesAreTriedInOrder()
{
    QFETCH(QString, appID);
    QFETCH(ArtworkKind, kind);
    QFETCH(QList<Reply>, replies);
    QFETCH(QStringList, expectedRequests);
    QFETCH(int, served);
    QFETCH(bool, reduceMotion);

    const QStringList candidates = Artwork::candidates(kind);
    // Guards the table against a changed candidate list; the loop below uses one index for both
    // lists.
    QCOMPARE(replies.size(), candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i)
        m_https.server().setReply(path(appID, candidates[i]), replies[i]);
    ReduceMotion::setForTesting(reduceMotion);

    ArtworkStore& store = ArtworkStore::shared();
    QSignalSpy changed(&store, &ArtworkStore::imageChanged);
    store.request(appID, kind);
    // True directly after the call: the fetch is marked before any network event can be handled,
    // as those need the event loop that wait() runs.
    QVERIFY(store.isFetching(appID, kind));
    QVERIFY(changed.wait());
    QVERIFY(!store.isFetching(appID, kind));

    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toString(), appID);
    QCOMPARE(changed[0][1].value<ArtworkKind>(), kind);
    // The third argument says whether the picture should appear with an animation. A fetched
    // picture does so unless reduced motion is on.
    QCOMPARE(changed[0][2].toBool(), !reduceMotion);

    // The body is decoded here as well, because the blue JPEG need not give back pure blue.
    const QImage expected = QImage::fromData(replies[served].body);
    const auto shown = store.image(appID, kind);
    QVERIFY(shown);
    QCOMPARE(colorOf(*shown), colorOf(expected));

    QStringList seen;
    for (const auto& request : m_https.server().requests()) {
        if (!request.path.startsWith(path(appID, {})))
            continue;
        seen << request.path.section(QLatin1Char('/'), -1);
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Quillfern"));
        // There was no cached copy, so there is no date to ask about; the condition may be sent
        // only when a stale copy exists.
        QVERIFY(!request.headers.contains("if-modified-since"));
        QVERIFY(!request.headers.contains("cookie"));
    }
    QCOMPARE(seen, expectedRequests);

    // The cache keeps the bytes exactly as the server sent them.
    QFile cached(cacheFile(appID, Artwork::toString(kind)));
    QVERIFY(cached.open(QIODevice::ReadOnly));
    QCOMPARE(cached.readAll(), replies[served].body);
}

void TestArtworkStore::freshCacheIsShownWithoutAsking()
{
    const QString appID = QStringLiteral("60");
    const QString file = cacheFile(appID, QStringLiteral("portrait"));
    // 13 days still count as fresh, while nothingIsFetchedWithoutPermission() treats 15 days as
    // stale. The two values enclose the store's limit, so a changed limit may concern both tests.
    writeCacheFile(file, picture(Qt::magenta), QDateTime::currentDateTimeUtc().addDays(-13));
    // This red picture must never appear. It is there so that a wrong fetch would succeed and show
    // itself by its colour.
    m_https.server().setReply(
        path(appID, QStringLiteral("library_600x900_2x.jpg")), HttpsFixture::reply(200, picture(Qt::red)));

    ArtworkStore& store = ArtworkStore::shared();
    QSignalSpy changed(&store, &ArtworkStore::imageChanged);
    store.request(appID, ArtworkKind::portrait);
    QVERIFY(!store.isFetching(appID, ArtworkKind::portrait));
    QTRY_COMPARE(changed.size(), 1); // decoded in the background, or at once when quick
    QCOMPARE(changed[0][2].toBool(), false); // from the cache: no animation
    QCOMPARE(colorOf(*store.image(appID, ArtworkKind::portrait)), QColor(Qt::magenta));

    // A second request for a picture already in memory must neither fetch nor signal again, which
    // the counts after settle() confirm.
    store.request(appID, ArtworkKind::portrait);
    QVERIFY(!store.isFetching(appID, ArtworkKind::portrait));
    settle();
    QCOMPARE(requestsFor(appID), 0);
    QCOMPARE(changesFor(changed, appID).size(), 1);
}

void TestArtworkStore::staleCopyIsRevalidated_data()
{
    QTest::addColumn<QString>("appID");
    QTest::addColumn<bool>("modified");

    QTest::newRow("304 renews the date and keeps the picture") << "70" << false;
    QTest::newRow("200 replaces file and picture") << "71" << true;
}

void TestArtworkStore::staleCopyIsRevalidated()
{
    QFETCH(QString, appID);
    QFETCH(bool, modified);

    const QString file = cacheFile(appID, QStringLiteral("portrait"));
    const QByteArray old = picture(Qt::yellow);
    // A fixed date in UTC, so that the header expected below can be written out in full. It is
    // also far past the age limit.
    const QDateTime confirmed(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    writeCacheFile(file, old, confirmed);
    const QByteArray renewed = picture(Qt::cyan);
    m_https.server().setReply(path(appID, QStringLiteral("library_600x900_2x.jpg")),
        modified ? HttpsFixture::reply(200, renewed, "image/jpeg") : HttpsFixture::reply(304, {}, "image/jpeg"));

    ArtworkStore& store = ArtworkStore::shared();
    QSignalSpy changed(&store, &ArtworkStore::imageChanged);
    // The second of slack allows for a file system that stores times less finely than the clock.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    store.request(appID, ArtworkKind::portrait);
    QVERIFY(store.isFetching(appID, ArtworkKind::portrait));
    // The stale copy is shown at once, while the server is asked.
    QTRY_VERIFY(store.image(appID, ArtworkKind::portrait));
    QTRY_VERIFY(!store.isFetching(appID, ArtworkKind::portrait));
    // With a 304 only the stale copy is announced. With a 200 there are two signals, first for the
    // yellow copy and then for the cyan one.
    QTRY_COMPARE(changesFor(changed, appID).size(), modified ? 2 : 1);

    const auto requests = m_https.server().requests();
    QStringList asked;
    for (const auto& request : requests) {
        if (!request.path.startsWith(path(appID, {})))
            continue;
        asked << request.path.section(QLatin1Char('/'), -1);
        QCOMPARE(request.headers.value("if-modified-since"), QByteArray("Sun, 06 Nov 1994 08:49:37 GMT"));
    }
    // A 304 ends the fetch: later candidates are not tried.
    QCOMPARE(asked, QStringList {QStringLiteral("library_600x900_2x.jpg")});

    QCOMPARE(colorOf(*store.image(appID, ArtworkKind::portrait)), QColor(modified ? Qt::cyan : Qt::yellow));
    QFile cached(file);
    QVERIFY(cached.open(QIODevice::ReadOnly));
    QCOMPARE(cached.readAll(), modified ? renewed : old);
    // Holds for the 304 too: its file was dated 1994 and its bytes stay the same, so only a
    // renewed date lets it pass as fresh in the request at the end.
    QVERIFY(QFileInfo(file).lastModified() >= before);
    if (modified)
        QCOMPARE(changed.last()[2].toBool(), true);

    // Confirmed or replaced, the copy is fresh again.
    store.request(appID, ArtworkKind::portrait);
    QVERIFY(!store.isFetching(appID, ArtworkKind::portrait));
}

// `statuses` lists the answers to successive requests, so its length is also the number of
// requests the row expects. The stale copy needs two, a conditional one answered by 304 and then
// one for the whole picture; the fresh copy is too young to be revalidated and needs only the
// second kind.
void TestArtworkStore::damagedCacheIsNoCacheHit_data()
{
    QTest::addColumn<QString>("appID");
    QTest::addColumn<int>("daysOld");
    QTest::addColumn<QList<int>>("statuses");

    // The server confirms the date it was asked about; the damaged bytes must not live on by it.
    QTest::newRow("a stale damaged copy is not confirmed by a 304") << "74" << 30 << QList<int> {304, 200};
    QTest::newRow("a fresh damaged copy is fetched anew") << "75" << 1 << QList<int> {200};
}

void TestArtworkStore::damagedCacheIsNoCacheHit()
{
    QFETCH(QString, appID);
    QFETCH(int, daysOld);
    QFETCH(QList<int>, statuses);

    const QString file = cacheFile(appID, QStringLiteral("portrait"));
    QByteArray damaged = picture(Qt::yellow);
    // A third of the file no longer decodes, yet the file exists and has a valid date. The damage
    // shows only when the picture is read.
    damaged.truncate(damaged.size() / 3);
    writeCacheFile(file, damaged, QDateTime::currentDateTimeUtc().addDays(-daysOld));
    const QByteArray renewed = picture(Qt::cyan);
    QList<Reply> replies;
    for (const int status : statuses)
        replies << HttpsFixture::reply(status, status == 200 ? renewed : QByteArray(), "image/jpeg");
    m_https.server().setReplies(path(appID, QStringLiteral("library_600x900_2x.jpg")), replies);

    ArtworkStore& store = ArtworkStore::shared();
    store.request(appID, ArtworkKind::portrait);
    QTRY_VERIFY(store.image(appID, ArtworkKind::portrait));
    QTRY_VERIFY(!store.isFetching(appID, ArtworkKind::portrait));
    // The damaged copy was yellow, so cyan can only come from the server.
    QCOMPARE(colorOf(*store.image(appID, ArtworkKind::portrait)), QColor(Qt::cyan));
    QFile cached(file);
    QVERIFY(cached.open(QIODevice::ReadOnly));
    QCOMPARE(cached.readAll(), renewed);
    QCOMPARE(requestsFor(appID), statuses.size());
    // The whole picture was asked for without a condition (the last request for this game: a fetch
    // of an earlier row may still reach the server meanwhile).
    const QString gamePath = QStringLiteral("/%1/").arg(appID);
    const auto requests = m_https.server().requests();
    // Searches from the newest request backwards, so that in the row with two requests the
    // conditional first one is not examined.
    const auto last = std::find_if(requests.crbegin(), requests.crend(),
        [&](const auto& request) { return request.path.contains(gamePath); });
    QVERIFY(last != requests.crend());
    QVERIFY(!last->headers.contains("if-modified-since"));
}

void TestArtworkStore::aSlowDamagedCopyLeavesTheRenewedOneAlone()
{
    // A large cached copy, cut short near its end: its decoding takes long and fails late. The
    // stale copy is revalidated at once, and the server's new picture arrives first.
    const QString appID = QStringLiteral("76");
    const QString file = cacheFile(appID, QStringLiteral("portrait"));
    // Noise hardly compresses, so the file stays large and takes long to read; a plain colour
    // would shrink to almost nothing and fail too early for this test.
    QImage noise(2400, 2400, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            // A linear congruential generator with a fixed start gives the same noise in every
            // run. The unsigned product wraps at 2^32 by design: the first step reaches
            // 21562465348 and leaves 87628868.
            seed = seed * 1664525u + 1013904223u;
            // The shift drops the lowest 8 bits, which repeat soonest in such a generator, and the
            // other 24 become red, green and blue below a full alpha byte.
            line[x] = 0xff000000u | (seed >> 8);
        }
    }
    QByteArray damaged;
    {
        QBuffer buffer(&damaged);
        buffer.open(QIODevice::WriteOnly);
        noise.save(&buffer, "PNG", 0);
    }
    // Keeps the first 95 percent, so the decoder works through most of the picture before it meets
    // the missing end.
    damaged.truncate(damaged.size() * 95 / 100);
    writeCacheFile(file, damaged, QDateTime::currentDateTimeUtc().addDays(-30));
    const QByteArray renewed = picture(Qt::cyan);
    m_https.server().setReply(
        path(appID, QStringLiteral("library_600x900_2x.jpg")), HttpsFixture::reply(200, renewed, "image/jpeg"));

    ArtworkStore& store = ArtworkStore::shared();
    store.request(appID, ArtworkKind::portrait);
    QTRY_VERIFY(store.image(appID, ArtworkKind::portrait));
    // Waits for isLoading() and not for isFetching(), because the fetch can be over while the old
    // copy is still being decoded.
    QTRY_VERIFY(!store.isLoading(appID, ArtworkKind::portrait));
    settle();
    // The late failure of the old copy removes nothing the server sent, and asks for nothing again.
    QCOMPARE(colorOf(*store.image(appID, ArtworkKind::portrait)), QColor(Qt::cyan));
    QFile cached(file);
    QVERIFY(cached.open(QIODevice::ReadOnly));
    QCOMPARE(cached.readAll(), renewed);
    // In damagedCacheIsNoCacheHit() a copy that fails to decode leads to a fetch of the whole
    // picture. Here that picture has already arrived, so the failure must not cause a second
    // request.
    QCOMPARE(requestsFor(appID), 1);
}

// Both kinds of refusal run with and without a stale copy, because the store must keep what it
// had: the old picture in one case, nothing in the other.
void TestArtworkStore::nonImageIsNeitherShownNorWritten_data()
{
    QTest::addColumn<QString>("appID");
    QTest::addColumn<bool>("staleCopy");
    QTest::addColumn<bool>("oversized");

    QTest::newRow("without a cached copy") << "80" << false << false;
    QTest::newRow("over a stale cached copy") << "81" << true << false;
    // A picture with 40 MiB behind its end still decodes; it is refused for its size alone.
    QTest::newRow("an oversized answer without a cached copy") << "82" << false << true;
    QTest::newRow("an oversized answer over a stale cached copy") << "83" << true << true;
}

void TestArtworkStore::nonImageIsNeitherShownNorWritten()
{
    QFETCH(QString, appID);
    QFETCH(bool, staleCopy);
    QFETCH(bool, oversized);

    const QString file = cacheFile(appID, QStringLiteral("header"));
    const QByteArray old = picture(Qt::darkGreen);
    const QDateTime confirmed = QDateTime::currentDateTimeUtc().addDays(-30);
    if (staleCopy)
        writeCacheFile(file, old, confirmed);
    // Both answers carry status 200, so the status alone cannot tell the store to refuse them; the
    // body has to be judged. The oversized one has 41943040 zero bytes behind a valid red picture.
    m_https.server().setReply(path(appID, QStringLiteral("header.jpg")),
        oversized ? HttpsFixture::reply(200, picture(Qt::red) + QByteArray(40 * 1024 * 1024, '\0'), "image/png")
                  : HttpsFixture::reply(200, "<html>Wartungsarbeiten</html>", "text/html"));

    ArtworkStore& store = ArtworkStore::shared();
    QSignalSpy changed(&store, &ArtworkStore::imageChanged);
    store.request(appID, ArtworkKind::header);
    QVERIFY(store.isFetching(appID, ArtworkKind::header));
    QTRY_VERIFY(!store.isFetching(appID, ArtworkKind::header));
    settle(); // the cached copy's decoding has ended too
    QCOMPARE(requestsFor(appID), 1);

    if (staleCopy) {
        // The one signal comes from the stale copy itself; the refused answer must not add
        // another.
        QCOMPARE(changesFor(changed, appID).size(), 1);
        QCOMPARE(colorOf(*store.image(appID, ArtworkKind::header)), QColor(Qt::darkGreen));
        QFile cached(file);
        QVERIFY(cached.open(QIODevice::ReadOnly));
        QCOMPARE(cached.readAll(), old);
        // The old date must survive. Renewing it would make an unconfirmed copy count as fresh.
        QCOMPARE(QFileInfo(file).lastModified(), confirmed);
    } else {
        QCOMPARE(changesFor(changed, appID).size(), 0);
        QVERIFY(!store.image(appID, ArtworkKind::header));
        QVERIFY(!QFile::exists(file));
    }
}

// `enabled` is what isEnabled() should report, which is not the same as permission to fetch. Only
// the artwork consent and the remote switch turn it off; with outdated or missing legal consent,
// or with a base over http, it stays true and the fetch is refused all the same.
void TestArtworkStore::nothingIsFetchedWithoutPermission_data()
{
    QTest::addColumn<QString>("appID");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("artwork consent off") << "90"
                                         << "consent" << false;
    QTest::newRow("remote switch spielbilder false") << "91"
                                                     << "switch" << false;
    QTest::newRow("legal texts of version 3") << "92"
                                              << "legal" << true;
    QTest::newRow("no legal texts accepted") << "93"
                                             << "none" << true;
    QTest::newRow("a base over plain http") << "94"
                                            << "http" << true;
}

void TestArtworkStore::nothingIsFetchedWithoutPermission()
{
    QFETCH(QString, appID);
    QFETCH(QString, refusal);
    QFETCH(bool, enabled);

    Consent& consent = Consent::shared();
    if (refusal == QLatin1String("consent")) {
        consent.setGameArtworkEnabled(false);
    } else if (refusal == QLatin1String("switch")) {
        useConfig(R"({"schema": 1, "funktionen": {"spielbilder": false, "steam": true}})");
    } else if (refusal == QLatin1String("legal")) {
        // Writes the stored version directly, past the Consent object, which therefore has to
        // reload to notice it.
        Defaults::shared().setInteger(QStringLiteral("consent.legalVersion"), 3);
        consent.reloadForTesting();
    } else if (refusal == QLatin1String("none")) {
        consent.revokeAll();
    } else {
        ArtworkStore::setDefaultBaseForTesting(m_plainHttp.url(QStringLiteral("/steam/apps")).toString());
        m_plainHttp.setReply(path(appID, QStringLiteral("header.jpg")), HttpsFixture::reply(200, picture(Qt::red)));
    }
    // A good reply waits on the https server in each row, so a fetch that slipped through would
    // bring a picture and not just a 404.
    m_https.server().setReply(path(appID, QStringLiteral("header.jpg")), HttpsFixture::reply(200, picture(Qt::red)));

    ArtworkStore& store = ArtworkStore::shared();
    QCOMPARE(store.isEnabled(), enabled);

    // A stale copy is still shown; the missing one stays missing.
    const QString stale = QString::number(appID.toInt() + 1000);
    writeCacheFile(cacheFile(stale, QStringLiteral("header")), picture(Qt::darkBlue),
        QDateTime::currentDateTimeUtc().addDays(-15));
    QSignalSpy changed(&store, &ArtworkStore::imageChanged);
    store.request(appID, ArtworkKind::header);
    store.request(stale, ArtworkKind::header);
    // The refusal concerns the network only: a copy on disk is decoded and announced without any
    // permission.
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toString(), stale);
    QTRY_VERIFY(!store.isFetching(appID, ArtworkKind::header) && !store.isFetching(stale, ArtworkKind::header));

    // Permission has to be back before settle(), whose own fetch would otherwise be refused. The
    // requests made while it was missing must not be caught up on, so the counts below still have
    // to be zero.
    ArtworkStore::setDefaultBaseForTesting(origin() + QStringLiteral("/steam/apps"));
    ReduceMotion::setForTesting(false);
    consent.acceptLegal();
    consent.setGameArtworkEnabled(true);
    useConfig({});
    settle();
    QCOMPARE(requestsFor(appID), 0);
    QCOMPARE(requestsFor(stale), 0);
    QVERIFY(!store.image(appID, ArtworkKind::header));
    QCOMPARE(changesFor(changed, appID).size(), 0);
    QCOMPARE(changesFor(changed, stale).size(), 1);
}

void TestArtworkStore::onlySteamAppIDsAreRequested_data()
{
    QTest::addColumn<QString>("appID");

    QTest::newRow("empty") << "";
    QTest::newRow("a path") << "../../570";
    QTest::newRow("a query") << "570?x=1";
    QTest::newRow("letters") << "abc";
    // QChar::isDigit() is true for these digits too, so a check built on it would let them into
    // the path. Only 0 to 9 may pass.
    QTest::newRow("non-ASCII digits") << QStringLiteral("٥٧٠");
}

void TestArtworkStore::onlySteamAppIDsAreRequested()
{
    QFETCH(QString, appID);

    ArtworkStore& store = ArtworkStore::shared();
    QSignalSpy changed(&store, &ArtworkStore::imageChanged);
    for (const ArtworkKind kind : Artwork::allKinds()) {
        store.request(appID, kind);
        // An invalid id is turned away within the call, for each kind, before a fetch is marked as
        // running.
        QVERIFY(!store.isFetching(appID, kind));
        QVERIFY(!store.image(appID, kind));
    }
    const auto before = m_https.server().requests().size();
    settle();
    QCOMPARE(m_https.server().requests().size(), before + 1); // the settling fetch alone
    // The single signal belongs to the picture of settle().
    QCOMPARE(changed.size(), 1);
}

void TestArtworkStore::remoteBaseIsUsed()
{
    const QString appID = QStringLiteral("100");
    // The base replaces everything in front of the app id, so the address becomes
    // "/andere/bilder/100/logo_2x.png". The base lies on the test server, which initTestCase() has
    // declared as the server root.
    useConfig(QStringLiteral(R"({"schema": 1, "spielbilder": {"basis": "%1/andere/bilder"}})").arg(origin()).toUtf8());
    m_https.server().setReply(
        QStringLiteral("/andere/bilder/100/logo_2x.png"), HttpsFixture::reply(200, picture(Qt::darkRed)));

    ArtworkStore& store = ArtworkStore::shared();
    QSignalSpy changed(&store, &ArtworkStore::imageChanged);
    store.request(appID, ArtworkKind::logo);
    QVERIFY(changed.wait());
    QCOMPARE(colorOf(*store.image(appID, ArtworkKind::logo)), QColor(Qt::darkRed));
    QCOMPARE(m_https.server().requestCount(QStringLiteral("/andere/bilder/100/logo_2x.png")), 1);
    // Asking the default base as well would be wrong even though the right picture appears, hence
    // the count for the old path.
    QCOMPARE(m_https.server().requestCount(path(appID, QStringLiteral("logo_2x.png"))), 0);
}

void TestArtworkStore::concurrentRequestsMakeOneFetch()
{
    const QString appID = QStringLiteral("110");
    Reply slow = HttpsFixture::reply(200, picture(Qt::darkCyan));
    slow.delayMs = 300; // the server takes its time; the requests below arrive meanwhile
    m_https.server().setReply(path(appID, QStringLiteral("library_hero_2x.jpg")), slow);

    ArtworkStore& store = ArtworkStore::shared();
    QSignalSpy changed(&store, &ArtworkStore::imageChanged);
    // The second and third call find the fetch of the first one still running and must join it:
    // one request and one signal for all of them.
    store.request(appID, ArtworkKind::hero);
    store.request(appID, ArtworkKind::hero);
    store.request(appID, ArtworkKind::hero);
    QVERIFY(changed.wait());
    QVERIFY(!store.isFetching(appID, ArtworkKind::hero));
    store.request(appID, ArtworkKind::hero); // fetched this run and fresh now
    settle();
    QCOMPARE(m_https.server().requestCount(path(appID, QStringLiteral("library_hero_2x.jpg"))), 1);
    QCOMPARE(requestsFor(appID), 1);
    QCOMPARE(changesFor(changed, appID).size(), 1);
}

void TestArtworkStore::failedPictureWaitsForClearCache()
{
    const QString appID = QStringLiteral("120");
    ArtworkStore& store = ArtworkStore::shared();

    // No reply is set for this id, so the server refuses both candidates and the fetch ends
    // without a picture.
    store.request(appID, ArtworkKind::logo);
    QVERIFY(store.isFetching(appID, ArtworkKind::logo));
    QTRY_VERIFY(!store.isFetching(appID, ArtworkKind::logo));
    QCOMPARE(requestsFor(appID), 2); // both logo candidates answered 404

    store.request(appID, ArtworkKind::logo);
    // The store remembers the failure and does not ask again for each new request. After
    // clearCache() both candidates are tried once more, which brings the count from 2 to 4.
    QVERIFY(!store.isFetching(appID, ArtworkKind::logo));

    store.clearCache();
    store.request(appID, ArtworkKind::logo);
    QVERIFY(store.isFetching(appID, ArtworkKind::logo));
    QTRY_VERIFY(!store.isFetching(appID, ArtworkKind::logo));
    QCOMPARE(requestsFor(appID), 4);
}

void TestArtworkStore::clearCacheEmptiesFolderAndImages()
{
    ArtworkStore& store = ArtworkStore::shared();
    const QString folder = *EngineManager::quillfernDirectory() + QStringLiteral("/Artwork");
    // init() has just cleared the cache, so the sum below starts from zero.
    QCOMPARE(store.cacheSizeMB(), 0.0);

    // Plain files of the folder count; what lies in a subfolder does not.
    writeCacheFile(folder + QStringLiteral("/a.img"), QByteArray(1048576, 'a'), QDateTime::currentDateTimeUtc());
    writeCacheFile(folder + QStringLiteral("/b.img"), QByteArray(524288, 'b'), QDateTime::currentDateTimeUtc());
    writeCacheFile(folder + QStringLiteral("/sub/c.img"), QByteArray(1048576, 'c'), QDateTime::currentDateTimeUtc());
    // 1048576 + 524288 = 1572864 bytes, which is 1.5 times 1048576; with the file in "sub" it
    // would be 2.5.
    QCOMPARE(store.cacheSizeMB(), 1.5);

    const QString appID = QStringLiteral("130");
    m_https.server().setReply(path(appID, QStringLiteral("header.jpg")), HttpsFixture::reply(200, picture(Qt::black)));
    QSignalSpy changed(&store, &ArtworkStore::imageChanged);
    store.request(appID, ArtworkKind::header);
    QVERIFY(changed.wait());
    QVERIFY(store.image(appID, ArtworkKind::header));

    QSignalSpy cleared(&store, &ArtworkStore::imagesCleared);
    store.clearCache();
    QCOMPARE(cleared.size(), 1);
    QVERIFY(!store.image(appID, ArtworkKind::header));
    // This name does not follow the store's own pattern, so clearing goes by the folder and not by
    // the pictures the store knows.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/a.img")));
    QVERIFY(!QFile::exists(cacheFile(appID, QStringLiteral("header"))));
    QCOMPARE(store.cacheSizeMB(), 0.0);

    // The next request fetches again.
    store.request(appID, ArtworkKind::header);
    QVERIFY(store.isFetching(appID, ArtworkKind::header));
    QVERIFY(changed.wait());
    // One request before the clearing and one after it: neither memory nor disk may answer the
    // second time.
    QCOMPARE(requestsFor(appID), 2);
    QVERIFY(store.cacheSizeMB() > 0);
}

QUILLFERN_TEST_MAIN(TestArtworkStore)
#include "TestArtworkStore.moc"
