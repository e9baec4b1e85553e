/*
 * Runs the remote configuration against a local HTTPS server and checks when it is fetched, what
 * readers get to see and what is kept for the next start. A refresh needs consent first and then,
 * unless forced, a document that is no longer fresh. An accepted answer reaches values(), the
 * snapshot for other threads and the cache in the defaults; a failed one changes none of them. One
 * server serves the whole run, so tests compare its request count with a number taken beforehand.
 */
#include "HttpsFixture.h"

#include "platform/Defaults.h"
#include "platform/Timing.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "remote/RemoteConfig.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QThread>

#include <thread>

using Reply = TestSupport::TestServer::Reply;
// Makes the type known to Qt's meta-type system, through which the ageSeconds column of
// freshness_data() passes.
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestRemoteConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void firstStartUsesTheBuiltInDocument();
    void nothingIsFetchedBeforeConsent_data();
    void nothingIsFetchedBeforeConsent();
    void fetchedCachedAndServedFromTheSnapshot();
    void failureKeepsThePreviousState_data();
    void failureKeepsThePreviousState();
    void disallowedEngineHostNeverReachesReaders();
    void freshness_data();
    void freshness();
    void overlappingRefreshesShareOneDownload();
    void cacheIsSanitisedAgainAtStart();
    void unreadableCacheLeavesTheBuiltInDocument();

private:
    static constexpr const char* kConfigPath = "/config.json";
    // Put together on each call because the port comes from the running server. There is no
    // closing slash, so callers add their own path.
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_https.server().port()); }
    QByteArray document(const QString& stand, const QString& stagingUrl) const;
    int configRequests() const { return m_https.server().requestCount(QLatin1String(kConfigPath)); }
    // The reply stays in place until the next call, so a test can change the answer between two
    // refreshes.
    void serve(const Reply& reply) { m_https.server().setReply(QLatin1String(kConfigPath), reply); }
    // Waits for the coroutine to finish, so the checks after it see the final state.
    void refresh(bool force) { TestSupport::await(RemoteConfig::shared().refresh(force)); }
    void storeCache(const QByteArray& body, const std::optional<QDateTime>& date);

    HttpsFixture m_https;
    // No served document names this address. Getting it back from url() thus proves that no
    // configured address was used.
    const QUrl m_fallback {QStringLiteral("file:///opt/quillfern/wine-staging.tar.xz")};
};

// The stand value labels a document, so a test can tell which one is in use. The call to arg()
// with several texts fills all places in one pass, so a percent sign inside an address is not
// taken for another placeholder.
QByteArray TestRemoteConfig::document(const QString& stand, const QString& stagingUrl) const
{
    // Deliberately loose layout: the cache must keep the exact bytes.
    return QStringLiteral(R"({ "schema": 1, "stand": "%1",
  "engine": { "staging": { "version": "11.10", "url": "%2" } },
  "adressen": { "hilfe": "%3/hilfe/neu.html" },
  "zukunft": [1, 2, 3] }
)")
        .arg(stand, stagingUrl, origin())
        .toUtf8();
}

// Writes only to the defaults; the caller must reload RemoteConfig afterwards. Without a date the
// date key is not written, so it is absent only because init() emptied the store.
void TestRemoteConfig::storeCache(const QByteArray& body, const std::optional<QDateTime>& date)
{
    Defaults& defaults = Defaults::shared();
    defaults.setData(QStringLiteral("config.cache"), body);
    if (date)
        defaults.setDate(QStringLiteral("config.cacheDate"), *date);
}

void TestRemoteConfig::initTestCase()
{
    // The server has to run before origin() is used, since the port is part of it. If this check
    // fails, QtTest runs none of the tests.
    QVERIFY(m_https.start());
    // The local server stands in for the maker's web server; its host becomes the web host.
    AppInfo::setServerRootForTesting(origin() + QLatin1Char('/'));
}

void TestRemoteConfig::cleanupTestCase()
{
    AppInfo::setServerRootForTesting(std::nullopt);
}

void TestRemoteConfig::init()
{
    // failureKeepsThePreviousState() leaves a shortened scale behind, which would carry over into
    // the next row or test.
    Timing::setScale(1.0);
    // The home is emptied before consent and configuration are reloaded, because both read from
    // it.
    TestSupport::PrivateHome::reset();
    Consent::shared().reloadForTesting();
    RemoteConfig::shared().reloadForTesting();
    // Keeps a reply of the previous test from being served by accident.
    serve(HttpsFixture::reply(404, "not found"));
}

void TestRemoteConfig::firstStartUsesTheBuiltInDocument()
{
    const RemoteConfig& config = RemoteConfig::shared();
    QCOMPARE(config.values(), AppConfig::builtIn());
    // The built-in document was never fetched, so it has no date, and the first permitted refresh
    // is not held back as fresh.
    QVERIFY(!config.lastLoaded());
    QCOMPARE(RemoteConfig::snapshot(), AppConfig::builtIn());
    QCOMPARE(AppInfo::help(), QUrl(origin() + QStringLiteral("/hilfe.html")));
}

void TestRemoteConfig::nothingIsFetchedBeforeConsent_data()
{
    QTest::addColumn<int>("legalVersion");
    QTest::addColumn<bool>("force");

    // Both versions are run with and without force, because force may skip the freshness check but
    // not the consent.
    QTest::newRow("nothing accepted") << 0 << false;
    QTest::newRow("nothing accepted, forced") << 0 << true;
    QTest::newRow("older legal version 3") << 3 << false;
    QTest::newRow("older legal version 3, forced") << 3 << true;
}

void TestRemoteConfig::nothingIsFetchedBeforeConsent()
{
    QFETCH(int, legalVersion);
    QFETCH(bool, force);

    // For version 0 the key stays absent, as on a fresh installation.
    if (legalVersion > 0) {
        Defaults::shared().setInteger(QStringLiteral("consent.legalVersion"), legalVersion);
        Consent::shared().reloadForTesting();
    }
    // A usable document is on offer, so a fetch without consent would show in the values and the
    // cache, not just in the request count.
    serve(HttpsFixture::reply(200, document(QStringLiteral("neu"), origin() + QStringLiteral("/s.tar.xz"))));
    const int before = configRequests();

    refresh(force);

    QCOMPARE(configRequests(), before);
    QCOMPARE(RemoteConfig::shared().values(), AppConfig::builtIn());
    QVERIFY(!RemoteConfig::shared().lastLoaded());
    QVERIFY(!Defaults::shared().contains(QStringLiteral("config.cache")));

    // Accepting the legal texts opens the way.
    Consent::shared().acceptLegal();
    // The reply and the force flag are the same as before; the consent is the only thing that
    // changed.
    refresh(force);
    QCOMPARE(configRequests(), before + 1);
    QCOMPARE(RemoteConfig::shared().values().stand, QStringLiteral("neu"));
}

void TestRemoteConfig::fetchedCachedAndServedFromTheSnapshot()
{
    Consent::shared().acceptLegal();
    const QString stagingUrl = origin() + QStringLiteral("/engines/wine-staging.tar.xz");
    const QByteArray body = document(QStringLiteral("Dezember"), stagingUrl);
    serve(HttpsFixture::reply(200, body));
    RemoteConfig& config = RemoteConfig::shared();
    // The spy has to exist before the refresh, or it would miss the signal.
    QSignalSpy changed(&config, &RemoteConfig::valuesChanged);
    const int before = configRequests();
    // Set back one second so that a load date without fractions of a second still counts as later.
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);

    refresh(false);

    // Fetched once, with the application's own User-Agent.
    QCOMPARE(configRequests(), before + 1);
    const auto request = m_https.server().requests().last();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.headers.value("user-agent"), (QStringLiteral("Quillfern/") + AppInfo::version()).toUtf8());
    QVERIFY(!request.headers.contains("cookie"));

    // Published.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(config.values().stand, QStringLiteral("Dezember"));
    QCOMPARE(config.values().url(&AppConfig::Engine::staging, m_fallback), QUrl(stagingUrl));
    QVERIFY(config.lastLoaded().has_value());
    QVERIFY(*config.lastLoaded() >= started);

    // Cached: the exact bytes of the answer and its date.
    QCOMPARE(Defaults::shared().data(QStringLiteral("config.cache")), body);
    const auto cacheDate = Defaults::shared().date(QStringLiteral("config.cacheDate"));
    QVERIFY(cacheDate.has_value());
    // The date in memory and the stored one may differ in precision, so a difference of up to one
    // second is accepted.
    QVERIFY(qAbs(cacheDate->secsTo(*config.lastLoaded())) <= 1);

    // Served from the snapshot to another thread.
    AppConfig seen;
    QUrl seenStaging;
    QUrl seenHelp;
    bool onAnotherThread = false;
    // The thread only collects results. A failing check inside it would return from the lambda and
    // let the test carry on, so the checks follow after join(), which also makes the captured
    // variables complete and free of races.
    std::thread reader([&] {
        onAnotherThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        seen = RemoteConfig::snapshot();
        seenStaging = seen.url(&AppConfig::Engine::staging, m_fallback);
        seenHelp = AppInfo::help();
    });
    reader.join();
    QVERIFY(onAnotherThread);
    QCOMPARE(seen, config.values());
    QCOMPARE(seenStaging, QUrl(stagingUrl));
    QCOMPARE(seenHelp, QUrl(origin() + QStringLiteral("/hilfe/neu.html")));

    // Fresh for six hours: the next refresh sends nothing.
    refresh(false);
    QCOMPARE(configRequests(), before + 1);

    // The next start restores the document and its date from the cache without the network.
    const AppConfig published = config.values();
    Defaults::shared().reload();
    // Stands for a new start: the defaults were read again just before, and the configuration is
    // now rebuilt from them.
    config.reloadForTesting();
    QCOMPARE(config.values(), published);
    // After the restart the date comes from the store itself, so this comparison can be exact.
    QCOMPARE(config.lastLoaded(), Defaults::shared().date(QStringLiteral("config.cacheDate")));
    QVERIFY(qAbs(config.lastLoaded()->secsTo(*cacheDate)) <= 1);
    QCOMPARE(RemoteConfig::snapshot(), published);
    QCOMPARE(configRequests(), before + 1);
}

void TestRemoteConfig::failureKeepsThePreviousState_data()
{
    QTest::addColumn<Reply>("failure");
    QTest::addColumn<double>("timingScale");

    QTest::newRow("status 500") << HttpsFixture::reply(500, "Interner Fehler") << 1.0;
    // A 304 brings no document, so it counts as a failure like the others and leaves the state
    // alone.
    QTest::newRow("status 304") << HttpsFixture::reply(304, {}) << 1.0;
    // The body is valid JSON, so it has to be the status that rules the answer out.
    QTest::newRow("status 404") << HttpsFixture::reply(404, "{}") << 1.0;
    Reply slow = HttpsFixture::reply(200, R"({"stand": "zu spät"})");
    // The answer takes 1.5 seconds, while the scale of 0.02 shortens the time-out so far that it
    // comes too late. The row thus needs no long wait.
    slow.delayMs = 1500;
    QTest::newRow("no answer within the time-out") << slow << 0.02;
    QTest::newRow("body that is not JSON") << HttpsFixture::reply(200, "<html>Wartung</html>", "text/html") << 1.0;
    // One field of the wrong type rejects the whole document; the readable stand "B" must not get
    // through.
    QTest::newRow("JSON that is not a valid document")
        << HttpsFixture::reply(200, R"({"stand": "B", "schema": "zwei"})") << 1.0;
    Reply truncated = HttpsFixture::reply(200, R"({"stand": "abgeschnitten", "schema": 1})");
    truncated.truncateAfter = 12;
    QTest::newRow("transfer broken off") << truncated << 1.0;
    // Both names lead to the same server, but as host texts they differ. Following the redirect
    // would ask for the same path again and raise the request count to two.
    QTest::newRow("redirect to another host")
        << HttpsFixture::redirect(QUrl(QStringLiteral("https://localhost:%1/config.json").arg(m_https.server().port())))
        << 1.0;
}

void TestRemoteConfig::failureKeepsThePreviousState()
{
    QFETCH(Reply, failure);
    QFETCH(double, timingScale);

    // A document that was fetched before.
    Consent::shared().acceptLegal();
    const QByteArray body = document(QStringLiteral("A"), origin() + QStringLiteral("/s.tar.xz"));
    serve(HttpsFixture::reply(200, body));
    refresh(false);
    RemoteConfig& config = RemoteConfig::shared();
    QCOMPARE(config.values().stand, QStringLiteral("A"));
    const AppConfig previous = config.values();
    const auto previousDate = config.lastLoaded();
    const auto previousCacheDate = Defaults::shared().date(QStringLiteral("config.cacheDate"));

    // Changed only after the first document arrived, since that fetch has to succeed at normal
    // speed.
    serve(failure);
    Timing::setScale(timingScale);
    QSignalSpy changed(&config, &RemoteConfig::valuesChanged);
    const int before = configRequests();

    // Document "A" is only moments old, so without force nothing would be sent and the failure
    // would not be reached.
    refresh(true);

    // Exactly one request also shows that a refresh does not try again after a failure.
    QCOMPARE(configRequests(), before + 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(config.values(), previous);
    QCOMPARE(config.lastLoaded(), previousDate);
    QCOMPARE(RemoteConfig::snapshot(), previous);
    QCOMPARE(Defaults::shared().data(QStringLiteral("config.cache")), body);
    // The old date has to stay as well; a new one would make the old document look fresh and put
    // off the next attempt.
    QCOMPARE(Defaults::shared().date(QStringLiteral("config.cacheDate")), previousCacheDate);
}

void TestRemoteConfig::disallowedEngineHostNeverReachesReaders()
{
    Consent::shared().acceptLegal();
    RemoteConfig& config = RemoteConfig::shared();
    // Names a host other than that of the server root, which is the local server here.
    const QByteArray foreign = document(QStringLiteral("B"), QStringLiteral("https://downloads.example.net/s.tar.xz"));
    serve(HttpsFixture::reply(200, foreign));

    // From the built-in document: the engine keeps its built-in address.
    refresh(false);
    QCOMPARE(config.values().stand, QStringLiteral("B"));
    // Only the address is dropped. The rest of the document, including the version beside it, is
    // still taken over.
    QCOMPARE(config.values().engine->staging->version, QStringLiteral("11.10"));
    QVERIFY(!config.values().engine->staging->url);
    QCOMPARE(config.values().url(&AppConfig::Engine::staging, m_fallback), m_fallback);
    QCOMPARE(RemoteConfig::snapshot().url(&AppConfig::Engine::staging, m_fallback), m_fallback);

    // After an allowed address was in use, a document naming a foreign host replaces it by the
    // built-in address again, never by the foreign one.
    const QString allowed = origin() + QStringLiteral("/s.tar.xz");
    serve(HttpsFixture::reply(200, document(QStringLiteral("A"), allowed)));
    refresh(true);
    QCOMPARE(RemoteConfig::snapshot().url(&AppConfig::Engine::staging, m_fallback), QUrl(allowed));
    // The addresses fail for different reasons: a foreign host, plain http on the right host, and
    // a host that merely begins with the allowed one. The last would pass a comparison of
    // beginnings.
    for (const QString& url : {QStringLiteral("https://downloads.example.net/s.tar.xz"),
             QStringLiteral("http://127.0.0.1:%1/s.tar.xz").arg(m_https.server().port()),
             QStringLiteral("https://127.0.0.1.example.net/s.tar.xz")}) {
        const QByteArray body = document(QStringLiteral("C"), url);
        serve(HttpsFixture::reply(200, body));
        // Forced, because the previous document was loaded a moment ago.
        refresh(true);
        QCOMPARE(config.values().stand, QStringLiteral("C"));
        QCOMPARE(RemoteConfig::snapshot().url(&AppConfig::Engine::staging, m_fallback), m_fallback);
        // The cache keeps the answer as it came; it is sanitised again at every start.
        QCOMPARE(Defaults::shared().data(QStringLiteral("config.cache")), body);
    }
}

void TestRemoteConfig::freshness_data()
{
    QTest::addColumn<std::optional<qint64>>("ageSeconds");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("requests");

    QTest::newRow("five hours old: nothing sent") << std::optional<qint64>(5 * 3600) << false << 0;
    QTest::newRow("seven hours old: one request") << std::optional<qint64>(7 * 3600) << false << 1;
    // 6 * 3600 - 60 gives 21540 seconds. The minute below the limit of 21600 keeps a slow test run
    // from crossing it.
    QTest::newRow("just under six hours: nothing sent") << std::optional<qint64>(6 * 3600 - 60) << false << 0;
    QTest::newRow("no date: one request") << std::optional<qint64>() << false << 1;
    // The age is subtracted from now, so -10800 seconds gives a date three hours ahead. A plain
    // test for "younger than six hours" would take it for fresh until the clock had caught up.
    QTest::newRow("dated in the future: one request") << std::optional<qint64>(-3 * 3600) << false << 1;
    QTest::newRow("five hours old, forced: one request") << std::optional<qint64>(5 * 3600) << true << 1;
}

void TestRemoteConfig::freshness()
{
    QFETCH(std::optional<qint64>, ageSeconds);
    QFETCH(bool, force);
    QFETCH(int, requests);

    Consent::shared().acceptLegal();
    std::optional<QDateTime> date;
    if (ageSeconds)
        date = QDateTime::currentDateTimeUtc().addSecs(-*ageSeconds);
    storeCache(document(QStringLiteral("alt"), origin() + QStringLiteral("/s.tar.xz")), date);
    RemoteConfig& config = RemoteConfig::shared();
    config.reloadForTesting();
    QCOMPARE(config.values().stand, QStringLiteral("alt"));
    // A cached document without a date is still used; it merely has no load date and therefore
    // counts as stale.
    QCOMPARE(config.lastLoaded().has_value(), ageSeconds.has_value());

    serve(HttpsFixture::reply(200, document(QStringLiteral("neu"), origin() + QStringLiteral("/s.tar.xz"))));
    const int before = configRequests();
    refresh(force);

    QCOMPARE(configRequests() - before, requests);
    QCOMPARE(config.values().stand, requests ? QStringLiteral("neu") : QStringLiteral("alt"));
    // For the row dated in the future this shows that the wrong date was replaced by the time of
    // the fetch.
    if (requests)
        QVERIFY(*config.lastLoaded() <= QDateTime::currentDateTimeUtc());
}

void TestRemoteConfig::overlappingRefreshesShareOneDownload()
{
    // The launch and the main window both refresh at start.
    Consent::shared().acceptLegal();
    serve(HttpsFixture::reply(200, document(QStringLiteral("geteilt"), origin() + QStringLiteral("/s.tar.xz"))));
    RemoteConfig& config = RemoteConfig::shared();
    const int before = configRequests();

    // A QCoro task starts running when it is called, so the first refresh is already under way
    // when the second begins. Both are forced, so freshness cannot explain the single request.
    QCoro::Task<> first = config.refresh(true);
    QCoro::Task<> second = config.refresh(true);
    // The second is awaited first to show that a caller who joins a running download is finished
    // too. Tasks can only be moved, hence std::move.
    TestSupport::await(std::move(second));
    TestSupport::await(std::move(first));

    QCOMPARE(configRequests(), before + 1);
    QCOMPARE(config.values().stand, QStringLiteral("geteilt"));
}

void TestRemoteConfig::cacheIsSanitisedAgainAtStart()
{
    // Mixes entries that must go with one that may stay: a foreign engine host and a plain-http
    // help page against a mailto address, which is kept although its domain is foreign.
    const QByteArray cached = R"({"stand": "cache",
        "engine": {"winecx": {"version": "26.1.0", "url": "https://downloads.example.net/winecx.tar.gz"}},
        "adressen": {"hilfe": "http://127.0.0.1/hilfe.html", "unterstuetzen": "mailto:hallo@example.net"}})";
    const QDateTime date = QDateTime::currentDateTimeUtc().addSecs(-3600);
    storeCache(cached, date);

    RemoteConfig& config = RemoteConfig::shared();
    // No consent was given and no refresh runs, so the removal has to happen while the cache is
    // read.
    config.reloadForTesting();

    QCOMPARE(config.values().stand, QStringLiteral("cache"));
    QCOMPARE(config.values().engine->winecx->version, QStringLiteral("26.1.0"));
    QVERIFY(!config.values().engine->winecx->url);
    QVERIFY(!config.values().adressen->hilfe);
    QCOMPARE(config.values().adressen->unterstuetzen, QStringLiteral("mailto:hallo@example.net"));
    QCOMPARE(RemoteConfig::snapshot(), config.values());
    QVERIFY(config.lastLoaded().has_value());
    QVERIFY(qAbs(config.lastLoaded()->secsTo(date)) <= 1);
    // With the configured page removed, the help address is again the built-in page below the
    // server root.
    QCOMPARE(AppInfo::help(), QUrl(origin() + QStringLiteral("/hilfe.html")));
}

void TestRemoteConfig::unreadableCacheLeavesTheBuiltInDocument()
{
    // The stored date is current, so only the broken document can be the reason for what follows.
    storeCache("{ kaputt", QDateTime::currentDateTimeUtc());
    RemoteConfig& config = RemoteConfig::shared();
    config.reloadForTesting();
    QCOMPARE(config.values(), AppConfig::builtIn());
    // The date of an unreadable document does not count. Were it used, the unforced refresh below
    // would send nothing for six hours.
    QVERIFY(!config.lastLoaded());
    // The broken cache stays until an accepted answer replaces it.
    QCOMPARE(Defaults::shared().data(QStringLiteral("config.cache")), QByteArray("{ kaputt"));

    Consent::shared().acceptLegal();
    const QByteArray body = document(QStringLiteral("heil"), origin() + QStringLiteral("/s.tar.xz"));
    serve(HttpsFixture::reply(200, body));
    // No force is needed, since there is no load date that could hold the request back.
    refresh(false);
    QCOMPARE(config.values().stand, QStringLiteral("heil"));
    QCOMPARE(Defaults::shared().data(QStringLiteral("config.cache")), body);
}

QUILLFERN_TEST_MAIN(TestRemoteConfig)
#include "TestRemoteConfig.moc"
