/*
 * Drives the shared SponsorFeed through a local HTTPS server and the settings in Defaults, then
 * checks which announcement is shown, what was stored and how many requests went out. A document
 * reaches the feed by two paths: startWithCache() plants it in the settings and reloads the feed,
 * or serve() puts it on the server and refresh() fetches it. A choice made from either list moves
 * the stored rotation index on. Feed, consent and settings outlive a single test, so init() puts
 * them back before each test function and data row. Settings have to be written before the reload
 * that is to find them.
 */
#include "HttpsFixture.h"

#include "platform/Defaults.h"
#include "platform/JsonCoding.h"
#include "platform/Timing.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "remote/SponsorFeed.h"
#include "support/TestMain.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using Reply = TestSupport::TestServer::Reply;

class TestSponsorFeed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void documentDecodesWholeOrNotAtAll_data();
    void documentDecodesWholeOrNotAtAll();
    void onlyEligibleAnnouncementsAreShown_data();
    void onlyEligibleAnnouncementsAreShown();
    void rotationStaysInsideTheList_data();
    void rotationStaysInsideTheList();
    void nothingWithoutCacheOrFetch();
    void refreshFetchesCachesAndRotates();
    void refreshFetchesOncePerDay_data();
    void refreshFetchesOncePerDay();
    void failedFetchKeepsThePreviousList_data();
    void failedFetchKeepsThePreviousList();
    void consentOffShowsNothingAndKeepsTheRotation();
    void nothingIsFetchedBeforeLegalAcceptance();

private:
    // Built from the port at each call, so it is meaningful once initTestCase() has started the
    // server.
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_https.server().port()); }
    // Carries just the five keys used without exception here; tests add optional keys themselves.
    // The address lies under origin(), so it counts as being on the web host.
    QJsonObject announcement(const QString& id) const;
    static QByteArray document(const QList<QJsonObject>& announcements);
    void serve(const Reply& reply) { m_https.server().setReply(QStringLiteral("/sponsors.json"), reply); }
    // Fetches since the test began.
    int fetches() const { return m_https.server().requestCount(QStringLiteral("/sponsors.json")) - m_fetchesBefore; }
    // waitFor() runs an event loop until the coroutine ends, so the checks after it see the
    // finished state.
    void refresh() { QCoro::waitFor(SponsorFeed::shared().refresh()); }
    // Stores a document as an earlier run would have left it, then starts the feed.
    void startWithCache(const QByteArray& document, const std::optional<QDateTime>& fetchedAt = std::nullopt);
    // An empty optional means that no index is stored, which differs from a stored 0.
    static std::optional<qint64> rotation() { return Defaults::shared().integer(QStringLiteral("sponsors.rotation")); }
    // Gives an empty string when nothing is shown, so tests can compare without dereferencing an
    // empty optional.
    static QString currentId()
    {
        const auto& current = SponsorFeed::shared().current();
        return current ? current->id : QString();
    }

    HttpsFixture m_https;
    // The server's counter runs on across tests; init() notes its value here and fetches()
    // subtracts it.
    int m_fetchesBefore = 0;
};

QJsonObject TestSponsorFeed::announcement(const QString& id) const
{
    return QJsonObject {
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), QStringLiteral("Titel ") + id},
        {QStringLiteral("text"), QStringLiteral("Ein Satz über ") + id + QLatin1Char('.')},
        {QStringLiteral("action"), QStringLiteral("Ansehen")},
        {QStringLiteral("url"), origin() + QStringLiteral("/partner/") + id},
    };
}

QByteArray TestSponsorFeed::document(const QList<QJsonObject>& announcements)
{
    QJsonArray array;
    for (const QJsonObject& a : announcements)
        array.append(a);
    return QJsonDocument(array).toJson();
}

// Both settings are written before the reload, since the choice is made there, without a refresh.
// Without fetchedAt the date key stays as it is, which after init() means unset.
void TestSponsorFeed::startWithCache(const QByteArray& bytes, const std::optional<QDateTime>& fetchedAt)
{
    Defaults::shared().setData(QStringLiteral("sponsors.cache"), bytes);
    if (fetchedAt)
        Defaults::shared().setDate(QStringLiteral("sponsors.fetchedAt"), *fetchedAt);
    SponsorFeed::shared().reloadForTesting();
}

void TestSponsorFeed::initTestCase()
{
    // Comes first because origin() needs the port. A failure here makes Qt Test skip the test
    // functions.
    QVERIFY(m_https.start());
    AppInfo::setServerRootForTesting(origin() + QLatin1Char('/'));
}

void TestSponsorFeed::cleanupTestCase()
{
    // The override is static state in AppInfo and would outlive this object.
    AppInfo::setServerRootForTesting(std::nullopt);
}

void TestSponsorFeed::init()
{
    Timing::setScale(1.0);
    // The settings are reset before consent and feed are reloaded; the other way round both could
    // take over what the previous test stored.
    TestSupport::PrivateHome::reset();
    Consent::shared().reloadForTesting();
    // Without accepted legal texts a refresh sends nothing, so the fetching tests depend on this
    // line.
    Consent::shared().acceptLegal();
    AppInfo::setBundleForTesting(AppInfo::BundleFacts {QStringLiteral("1.9"), QStringLiteral("212")});
    // A test that serves nothing of its own gets a failed fetch, not the document of the test
    // before.
    serve(HttpsFixture::reply(404, "not found"));
    SponsorFeed::shared().reloadForTesting();
    // Taken last, so that nothing done during the setup counts as a fetch of the test.
    m_fetchesBefore = m_https.server().requestCount(QStringLiteral("/sponsors.json"));
}

void TestSponsorFeed::cleanup()
{
    AppInfo::setBundleForTesting(std::nullopt);
}

// Each row changes one key in the second of two announcements and says whether the document as a
// whole is still accepted.
void TestSponsorFeed::documentDecodesWholeOrNotAtAll_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("every optional key present") << "symbol" << QJsonValue("star.fill") << true;
    QTest::newRow("dates with a zone offset") << "startsAt" << QJsonValue("2025-03-01T01:00:00+01:00") << true;
    QTest::newRow("optional key null") << "tint" << QJsonValue(QJsonValue::Null) << true;
    QTest::newRow("unknown key ignored") << "werbepartner" << QJsonValue(42) << true;
    // Undefined is no JSON value; the test reads it as "remove the key". Null in the row for tint
    // is different: the key stays, with null as its value.
    QTest::newRow("one element without action") << "action" << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("title of the wrong type") << "title" << QJsonValue(7) << false;
    QTest::newRow("date with fractional seconds") << "endsAt" << QJsonValue("2025-03-01T00:00:00.5Z") << false;
    QTest::newRow("date without a zone") << "endsAt" << QJsonValue("2025-03-01T00:00:00") << false;
    // The bracket opens an IPv6 literal that is not closed, so the host is invalid.
    QTest::newRow("address that does not parse") << "url" << QJsonValue("https://[kaputt") << false;
}

// The first announcement is complete in each row and the second carries the change. An empty
// result therefore shows that one bad element takes a good one down with it.
void TestSponsorFeed::documentDecodesWholeOrNotAtAll()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, accepted);

    QJsonObject full = announcement(QStringLiteral("a"));
    full.insert(QStringLiteral("symbol"), QStringLiteral("gift.fill"));
    full.insert(QStringLiteral("tint"), QStringLiteral("#1E90FF"));
    full.insert(QStringLiteral("startsAt"), QStringLiteral("2025-03-01T00:00:00Z"));
    full.insert(QStringLiteral("endsAt"), QStringLiteral("2099-03-01T00:00:00Z"));
    full.insert(QStringLiteral("minVersion"), QStringLiteral("1.0"));
    QJsonObject changed = announcement(QStringLiteral("b"));
    if (value.isUndefined())
        changed.remove(key);
    else
        changed.insert(key, value);

    const auto list = Sponsor::listFromJson(document({full, changed}));

    // Compared before the early return, so rejected rows are checked too, and the list is
    // dereferenced below only when it exists.
    QCOMPARE(list.has_value(), accepted);
    if (!accepted)
        return;
    QCOMPARE(list->size(), 2);
    const Sponsor& first = list->first();
    QCOMPARE(first.symbol, QStringLiteral("gift.fill"));
    QCOMPARE(first.tint, QStringLiteral("#1E90FF"));
    QCOMPARE(first.startsAt, QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC));
    QCOMPARE(first.minVersion, QStringLiteral("1.0"));
    // Encoding and decoding again gives the same announcements; absent fields stay absent.
    QCOMPARE(Sponsor::fromJson(first.toJson()), first);
    // The second element holds the row's change, so the round trip also covers the null tint, the
    // zone offset and the unknown key.
    QCOMPARE(Sponsor::fromJson(list->at(1).toJson()), list->at(1));
    // No accepted row sets endsAt, so the key must not turn up in the encoded object, not even as
    // null.
    QVERIFY(!list->at(1).toJson().contains(QStringLiteral("endsAt")));
}

void TestSponsorFeed::onlyEligibleAnnouncementsAreShown_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("appVersion");
    QTest::addColumn<bool>("eligible");

    // The times are fixed when the table is built, before the rows run. By then "now" is the
    // current second or already past, and the hour's margin keeps the future rows in the future.
    const QString now = JsonCoding::encodeDate(QDateTime::currentDateTimeUtc());
    const QString past = JsonCoding::encodeDate(QDateTime::currentDateTimeUtc().addSecs(-60));
    const QString future = JsonCoding::encodeDate(QDateTime::currentDateTimeUtc().addSecs(3600));
    QTest::newRow("starting this very second") << "startsAt" << now << "1.9" << true;
    QTest::newRow("starting in an hour") << "startsAt" << future << "1.9" << false;
    QTest::newRow("ended a minute ago") << "endsAt" << past << "1.9" << false;
    QTest::newRow("ending in an hour") << "endsAt" << future << "1.9" << true;
    // Version parts compare as numbers: 10 is above 9, so 1.9 is too old. Compared as text, "1.10"
    // would sort before "1.9" and the row would wrongly pass.
    QTest::newRow("minVersion 1.10 on 1.9") << "minVersion"
                                            << "1.10"
                                            << "1.9" << false;
    QTest::newRow("minVersion 1.10 on 1.10") << "minVersion"
                                             << "1.10"
                                             << "1.10" << true;
    QTest::newRow("plain http on the web host") << "url"
                                                << "http://127.0.0.1/partner"
                                                << "1.9" << false;
    QTest::newRow("host only ending in the web host's letters") << "url"
                                                                << "https://x127.0.0.1/p"
                                                                << "1.9" << false;
    QTest::newRow("another host") << "url"
                                  << "https://partner.example.net/p"
                                  << "1.9" << false;
}

void TestSponsorFeed::onlyEligibleAnnouncementsAreShown()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, appVersion);
    QFETCH(bool, eligible);

    // Set before the feed is started, because the version is compared when the reload chooses an
    // announcement.
    AppInfo::setBundleForTesting(AppInfo::BundleFacts {appVersion, QStringLiteral("212")});
    QJsonObject candidate = announcement(QStringLiteral("kandidat"));
    candidate.insert(key, value);
    startWithCache(document({candidate}));

    QCOMPARE(currentId(), eligible ? QStringLiteral("kandidat") : QString());
    // A click looks at the address, not at dates or minVersion. The rows that change url are the
    // ones with a refused address; the others keep the address under origin() and stay clickable,
    // even when not eligible.
    QCOMPARE(SponsorFeed::urlForClick(*Sponsor::fromJson(candidate)).has_value(), key != QLatin1String("url"));
}

void TestSponsorFeed::rotationStaysInsideTheList_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    // The index stored after the choice: the shown position plus one, modulo the three eligible
    // announcements.
    QTest::addColumn<qint64>("next");

    QTest::newRow("nothing stored: the first") << QVariant() << "a" << qint64(1);
    // 7 modulo 3 is 1, so "b" is shown and 2 is stored.
    QTest::newRow("index 7 of three: the second") << QVariant(qlonglong(7)) << "b" << qint64(2);
    QTest::newRow("last index wraps to the first") << QVariant(qlonglong(2)) << "c" << qint64(0);
    QTest::newRow("index -1: the last") << QVariant(qlonglong(-1)) << "c" << qint64(0);
    // In C++ -7 % 3 is -1, which would lie outside the list; brought into range it is 2, the last.
    // The next index is 3 modulo 3, so 0.
    QTest::newRow("index -7: the last") << QVariant(qlonglong(-7)) << "c" << qint64(0);
    QTest::newRow("a real number counts as none") << QVariant(1.5) << "a" << qint64(1);
    QTest::newRow("a text counts as none") << QVariant(QStringLiteral("2")) << "a" << qint64(1);
}

void TestSponsorFeed::rotationStaysInsideTheList()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(qint64, next);

    Defaults& defaults = Defaults::shared();
    // Each type goes through its own setter, so the settings hold a real or a text as such. An
    // invalid QVariant matches no branch and leaves the key unset.
    if (stored.typeId() == QMetaType::LongLong)
        defaults.setInteger(QStringLiteral("sponsors.rotation"), stored.toLongLong());
    else if (stored.typeId() == QMetaType::Double)
        defaults.setReal(QStringLiteral("sponsors.rotation"), stored.toDouble());
    else if (stored.typeId() == QMetaType::QString)
        defaults.setString(QStringLiteral("sponsors.rotation"), stored.toString());
    // One announcement that is never eligible does not count in the rotation.
    QJsonObject ended = announcement(QStringLiteral("vorbei"));
    // Standing between "a" and "b", it would shift the result if it counted: with four entries,
    // index 7 would give position 3 and show "c" instead of "b".
    ended.insert(QStringLiteral("endsAt"), QStringLiteral("2020-01-01T00:00:00Z"));

    startWithCache(document({announcement(QStringLiteral("a")), ended, announcement(QStringLiteral("b")),
        announcement(QStringLiteral("c"))}));

    QCOMPARE(currentId(), shown);
    QCOMPARE(rotation(), next);
}

// The 404 from init() is the answer here. The request goes out, but with no list there is no
// choice, hence no signal and no stored index.
void TestSponsorFeed::nothingWithoutCacheOrFetch()
{
    QSignalSpy changed(&SponsorFeed::shared(), &SponsorFeed::currentChanged);
    refresh();
    QCOMPARE(fetches(), 1);
    QVERIFY(!SponsorFeed::shared().current());
    QCOMPARE(changed.count(), 0);
    QVERIFY(!rotation());
}

void TestSponsorFeed::refreshFetchesCachesAndRotates()
{
    const QByteArray body = document(
        {announcement(QStringLiteral("a")), announcement(QStringLiteral("b")), announcement(QStringLiteral("c"))});
    serve(HttpsFixture::reply(200, body));
    SponsorFeed& feed = SponsorFeed::shared();
    // One second of slack lets a stored date without fractions of a second pass.
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);

    refresh();

    QCOMPARE(fetches(), 1);
    const auto request = m_https.server().requests().last();
    QCOMPARE(request.headers.value("user-agent"), QByteArray("Quillfern/1.9"));
    QCOMPARE(currentId(), QStringLiteral("a"));
    QCOMPARE(rotation(), 1);
    // The cache holds the bytes as served, not a re-encoded list.
    QCOMPARE(Defaults::shared().data(QStringLiteral("sponsors.cache")), body);
    QVERIFY(*Defaults::shared().date(QStringLiteral("sponsors.fetchedAt")) >= started);
    QVERIFY(!feed.isLoading());

    // The next start shows the cached list without the network; building the feed and the
    // card's first refresh are two choices, so the rotation moves on by two.
    feed.reloadForTesting();
    QCOMPARE(currentId(), QStringLiteral("b"));
    refresh();
    QCOMPARE(currentId(), QStringLiteral("c"));
    QCOMPARE(rotation(), 0);
    // The fetch date stored by the first refresh is still fresh, so the second one sends nothing.
    QCOMPARE(fetches(), 1);
}

void TestSponsorFeed::refreshFetchesOncePerDay_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<int>("requests");

    QTest::newRow("fetched just under a day ago: nothing sent") << qint64(86399) << 0;
    QTest::newRow("fetched a day and a second ago: one request") << qint64(86401) << 1;
    // A negative age puts the date an hour into the future. Such a date counts as due; otherwise a
    // clock set back would hold up fetching until it caught up.
    QTest::newRow("dated ahead of the clock: one request") << qint64(-3600) << 1;
}

void TestSponsorFeed::refreshFetchesOncePerDay()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(int, requests);

    startWithCache(
        document({announcement(QStringLiteral("alt"))}), QDateTime::currentDateTimeUtc().addSecs(-ageSeconds));
    // With a single announcement the rotation has no influence, so the id tells which list is in
    // use.
    QCOMPARE(currentId(), QStringLiteral("alt"));
    serve(HttpsFixture::reply(200, document({announcement(QStringLiteral("neu"))})));
    const int before = fetches();

    refresh();

    QCOMPARE(fetches() - before, requests);
    QCOMPARE(currentId(), requests ? QStringLiteral("neu") : QStringLiteral("alt"));
}

void TestSponsorFeed::failedFetchKeepsThePreviousList_data()
{
    QTest::addColumn<Reply>("failure");
    QTest::addColumn<double>("timingScale");

    QTest::newRow("status 500") << HttpsFixture::reply(500, "kaputt") << 1.0;
    // A success status without a body is still a failed fetch and must not empty the list.
    QTest::newRow("status 204") << HttpsFixture::reply(204, {}) << 1.0;
    QTest::newRow("an object, not a list") << HttpsFixture::reply(200, R"({"id": "a"})") << 1.0;
    Reply slow = HttpsFixture::reply(200, "[]");
    slow.delayMs = 1500;
    // The scale of 0.01 shortens the time-out so far that the delay of 1500 ms overruns it.
    QTest::newRow("no answer within the time-out") << slow << 0.01;
    // Both names mean this machine, but localhost is another host name than 127.0.0.1.
    QTest::newRow("redirect to another host")
        << HttpsFixture::redirect(QUrl(QStringLiteral("https://localhost/x"))) << 1.0;
    // A valid list, but far beyond any feed: it would be kept in the settings file.
    QTest::newRow("a feed of 2 MiB")
        << HttpsFixture::reply(200, document({announcement(QStringLiteral("z"))}) + QByteArray(2 * 1048576, ' '),
               "application/octet-stream")
        << 1.0;
}

// The cached list has two entries, so each choice shows the other one: "a" at the start, then "b",
// "a" and "b" after the three refreshes. The rotation thus goes on although the fetches fail.
void TestSponsorFeed::failedFetchKeepsThePreviousList()
{
    QFETCH(Reply, failure);
    QFETCH(double, timingScale);

    const QByteArray cached = document({announcement(QStringLiteral("a")), announcement(QStringLiteral("b"))});
    // Two days old, so a fetch is due at each refresh for as long as the date stays unchanged.
    const QDateTime fetchedAt = QDateTime::currentDateTimeUtc().addDays(-2);
    startWithCache(cached, fetchedAt);
    serve(failure);
    Timing::setScale(timingScale);

    refresh();
    QCOMPARE(currentId(), QStringLiteral("b"));
    QVERIFY(!SponsorFeed::shared().isLoading());
    QCOMPARE(Defaults::shared().data(QStringLiteral("sponsors.cache")), cached);
    // The stored date may lack fractions of a second, so up to one second of difference is
    // accepted.
    QVERIFY(qAbs(Defaults::shared().date(QStringLiteral("sponsors.fetchedAt"))->secsTo(fetchedAt)) <= 1);

    // The fetch date did not move: the next refresh tries again. (A request given up on after its
    // short time-out may reach the server only after that on a loaded machine.)
    QTRY_COMPARE(fetches(), 1);
    refresh();
    QTRY_COMPARE(fetches(), 2);
    QCOMPARE(currentId(), QStringLiteral("a"));

    // A document where one element lacks its action is refused whole.
    QJsonObject incomplete = announcement(QStringLiteral("c"));
    incomplete.remove(QStringLiteral("action"));
    serve(HttpsFixture::reply(200, document({announcement(QStringLiteral("d")), incomplete})));
    Timing::setScale(1.0);
    refresh();
    QCOMPARE(currentId(), QStringLiteral("b"));
    QCOMPARE(Defaults::shared().data(QStringLiteral("sponsors.cache")), cached);
}

void TestSponsorFeed::consentOffShowsNothingAndKeepsTheRotation()
{
    // The old fetch date makes a fetch due, so the missing request below can be put down to the
    // consent.
    startWithCache(document({announcement(QStringLiteral("a")), announcement(QStringLiteral("b"))}),
        QDateTime::currentDateTimeUtc().addDays(-2));
    QCOMPARE(currentId(), QStringLiteral("a"));
    QCOMPARE(rotation(), 1);
    serve(HttpsFixture::reply(200, document({announcement(QStringLiteral("neu"))})));

    Consent::shared().setShowSponsors(false);
    refresh();
    QVERIFY(!SponsorFeed::shared().current());
    QCOMPARE(rotation(), 1);
    QCOMPARE(fetches(), 0);
    // A reload is a choice too when consent is given; here it must neither show anything nor move
    // the index.
    SponsorFeed::shared().reloadForTesting();
    QVERIFY(!SponsorFeed::shared().current());
    QCOMPARE(rotation(), 1);

    // Turned on again, the rotation goes on where it stood.
    Consent::shared().setShowSponsors(true);
    SponsorFeed::shared().reloadForTesting();
    QCOMPARE(currentId(), QStringLiteral("b"));
}

void TestSponsorFeed::nothingIsFetchedBeforeLegalAcceptance()
{
    // Takes back the acceptance given in init().
    Consent::shared().revokeAll();
    // A valid document, so a fetch sent by mistake would show both in the count and in the current
    // announcement.
    serve(HttpsFixture::reply(200, document({announcement(QStringLiteral("a"))})));
    refresh();
    QCOMPARE(fetches(), 0);
    QVERIFY(!SponsorFeed::shared().current());
}

QUILLFERN_TEST_MAIN(TestSponsorFeed)
#include "TestSponsorFeed.moc"
