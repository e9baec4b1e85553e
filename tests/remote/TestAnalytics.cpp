/*
 * Sends the daily usage ping to a local HTTPS server and checks what it carries, when it goes out
 * and which answers make it count. The server root is set once for the whole run. Before each test
 * the home is reset, both consents are granted and the server's request count is noted, so a test
 * counts its own pings from there. Tests of the sent facts override the release text, processor
 * file, bundle facts or default locale, and cleanup takes those overrides back.
 */
#include "HttpsFixture.h"

#include "platform/Defaults.h"
#include "platform/SystemInfo.h"
#include "platform/Timing.h"
#include "remote/Analytics.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "support/TestMain.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

using Reply = TestSupport::TestServer::Reply;
// QTest columns need a registered meta-type. The empty optional is a value of its own in the
// table: no ping has been recorded yet.
Q_DECLARE_METATYPE(std::optional<QDateTime>)

class TestAnalytics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void pingCarriesTheFiveFacts();
    void pingIsSentOncePerDay_data();
    void pingIsSentOncePerDay();
    void onlyAcceptedPingsCount_data();
    void onlyAcceptedPingsCount();
    void previewShowsWhatIsSent();
    void systemVersionIsMajorAndMinor_data();
    void systemVersionIsMajorAndMinor();
    void processorName_data();
    void processorName();
    void languageCode_data();
    void languageCode();

private:
    // Valid only after m_https.start(), which creates the server and thereby its port.
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_https.server().port()); }
    // The server counts over the whole run, so the count noted in init is taken off: 3 requests
    // before the test and 4 now give 1.
    int pings() const { return m_https.server().requestCount(QStringLiteral("/api/ping")) - m_pingsBefore; }
    // waitFor runs an event loop until the coroutine has ended, so callers can check its effects
    // on the next line.
    void ping() { QCoro::waitFor(Analytics::sendDailyPingIfAllowed()); }
    // Reads the stored time directly from the defaults, under the same key that
    // pingIsSentOncePerDay writes; empty when nothing is stored.
    static std::optional<QDateTime> lastSent() { return Defaults::shared().date(QStringLiteral("analytics.lastSent")); }

    HttpsFixture m_https;
    QTemporaryDir m_dir;
    int m_pingsBefore = 0;
};

void TestAnalytics::initTestCase()
{
    // Has to come first, because origin() needs the running server's port.
    QVERIFY(m_https.start());
    QVERIFY(m_dir.isValid());
    AppInfo::setServerRootForTesting(origin() + QLatin1Char('/'));
}

void TestAnalytics::cleanupTestCase()
{
    AppInfo::setServerRootForTesting(std::nullopt);
}

void TestAnalytics::init()
{
    // A failed check leaves its test at once, so the time-out row's scale of 0.01 could still be
    // in force here.
    Timing::setScale(1.0);
    TestSupport::PrivateHome::reset();
    // The consent object is shared and outlives the home reset, so it is read anew before both
    // consents are granted.
    Consent::shared().reloadForTesting();
    Consent::shared().acceptLegal();
    Consent::shared().setAnalyticsEnabled(true);
    // A reply stays set until it is replaced, so the refusals of onlyAcceptedPingsCount must not
    // reach the next test.
    m_https.server().setReply(QStringLiteral("/api/ping"), HttpsFixture::reply(200, {}));
    m_pingsBefore = m_https.server().requestCount(QStringLiteral("/api/ping"));
}

// Runs after failed tests too, which is why overrides are taken back here and not at the end of
// each test.
void TestAnalytics::cleanup()
{
    AppInfo::setBundleForTesting(std::nullopt);
    SystemInfo::setOsReleaseForTesting(std::nullopt);
    SystemInfo::setCpuInfoPathForTesting(std::nullopt);
    QLocale::setDefault(QLocale::system());
}

void TestAnalytics::pingCarriesTheFiveFacts()
{
    AppInfo::setBundleForTesting(AppInfo::BundleFacts {QStringLiteral("1.2"), QStringLiteral("7")});
    SystemInfo::setOsReleaseForTesting(QStringLiteral("14.5.1"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // One second of slack, so a stored time that loses its fraction still passes: 12:00:05.7 kept
    // as 12:00:05 is not before 12:00:04.7.
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);

    ping();

    QCOMPARE(pings(), 1);
    const auto request = m_https.server().requests().last();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("user-agent"), QByteArray("Quillfern/1.2"));
    QVERIFY(!request.headers.contains("cookie"));
    // Compact JSON with exactly the five facts as texts.
    QVERIFY(!request.body.contains('\n'));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // QJsonObject returns its keys sorted, so this proves which keys are there, not the order they
    // were sent in.
    QCOMPARE(body.keys(), (QStringList {"app", "build", "chip", "lang", "os"}));
    QCOMPARE(body.value("app").toString(), QStringLiteral("1.2"));
    QCOMPARE(body.value("build").toString(), QStringLiteral("7"));
    QCOMPARE(body.value("os").toString(), QStringLiteral("14.5"));
    QCOMPARE(body.value("lang").toString(), QStringLiteral("de"));
    // No processor file is set here, so the value depends on the machine. The check after it keeps
    // two empty texts from passing as equal.
    QCOMPARE(body.value("chip").toString(), Analytics::facts().chip);
    QVERIFY(!body.value("chip").toString().isEmpty());
    QVERIFY(*lastSent() >= started);
}

void TestAnalytics::pingIsSentOncePerDay_data()
{
    QTest::addColumn<std::optional<QDateTime>>("lastSent");
    QTest::addColumn<bool>("analytics");
    QTest::addColumn<bool>("legalAccepted");
    QTest::addColumn<int>("requests");

    // Earlier today by the local clock, whatever the time now.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime startOfToday = now.date().startOfDay();
    // Halfway between midnight and now: at 10:00 this is 05:00. A fixed number of hours back could
    // fall on yesterday.
    const QDateTime earlierToday = startOfToday.addMSecs(startOfToday.msecsTo(now) / 2);
    QTest::newRow("never sent: one ping") << std::optional<QDateTime>() << true << true << 1;
    QTest::newRow("sent earlier today: nothing") << std::optional<QDateTime>(earlierToday) << true << true << 0;
    // 22:00 of the day before, often less than 24 hours ago: a new calendar day is enough, a full
    // day need not have passed.
    QTest::newRow("sent yesterday evening: one ping")
        << std::optional<QDateTime>(startOfToday.addSecs(-2 * 3600)) << true << true << 1;
    // A stored time later than now does not hold the ping back, even when it falls on today's
    // date.
    QTest::newRow("dated ahead of the clock: one ping")
        << std::optional<QDateTime>(now.addSecs(60)) << true << true << 1;
    // This row and the next have no stored date, so the missing consent alone explains the zero.
    QTest::newRow("consent off: nothing") << std::optional<QDateTime>() << false << true << 0;
    QTest::newRow("legal texts not accepted: nothing") << std::optional<QDateTime>() << true << false << 0;
}

void TestAnalytics::pingIsSentOncePerDay()
{
    QFETCH(std::optional<QDateTime>, lastSent);
    QFETCH(bool, analytics);
    QFETCH(bool, legalAccepted);
    QFETCH(int, requests);

    if (lastSent)
        Defaults::shared().setDate(QStringLiteral("analytics.lastSent"), *lastSent);
    Consent::shared().setAnalyticsEnabled(analytics);
    if (!legalAccepted) {
        // The row expects a stored legal version of 3 not to count as acceptance. The reload makes
        // the shared consent object see it.
        Defaults::shared().setInteger(QStringLiteral("consent.legalVersion"), 3);
        Consent::shared().reloadForTesting();
    }

    ping();

    QCOMPARE(pings(), requests);
    if (requests) {
        // The fetched column hides the member function of the same name, hence the qualified call.
        QVERIFY(TestAnalytics::lastSent() != lastSent);
    } else if (lastSent) {
        // Compared with a second's tolerance, since storing the date may drop its fraction.
        QVERIFY(qAbs(TestAnalytics::lastSent()->msecsTo(*lastSent)) < 1000);
    } else {
        QVERIFY(!TestAnalytics::lastSent());
    }
}

void TestAnalytics::onlyAcceptedPingsCount_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<double>("timingScale");

    // A 204 is a success in HTTP, yet it does not count as an accepted ping here.
    QTest::newRow("204") << HttpsFixture::reply(204, {}) << 1.0;
    QTest::newRow("500") << HttpsFixture::reply(500, "kaputt") << 1.0;
    // The status would be accepted, but it comes after 1500 ms; the small scale brings the
    // time-out below that delay.
    Reply slow = HttpsFixture::reply(200, {});
    slow.delayMs = 1500;
    QTest::newRow("no answer within the time-out") << slow << 0.01;
}

void TestAnalytics::onlyAcceptedPingsCount()
{
    QFETCH(Reply, reply);
    QFETCH(double, timingScale);

    m_https.server().setReply(QStringLiteral("/api/ping"), reply);
    Timing::setScale(timingScale);
    ping();
    // The request did reach the server, but without an accepted answer no date is stored, and so
    // the day stays open.
    QCOMPARE(pings(), 1);
    QVERIFY(!lastSent());

    // The next launch of the same day sends it again.
    Timing::setScale(1.0);
    m_https.server().setReply(QStringLiteral("/api/ping"), HttpsFixture::reply(200, {}));
    ping();
    QCOMPARE(pings(), 2);
    QVERIFY(lastSent().has_value());
    // The accepted second ping closes the day, so this third call sends nothing and the count
    // stays at 2.
    ping();
    QCOMPARE(pings(), 2);
}

void TestAnalytics::previewShowsWhatIsSent()
{
    Analytics::Facts facts;
    facts.app = QStringLiteral("1.2");
    facts.build = QStringLiteral("7");
    facts.os = QStringLiteral("14.5");
    facts.chip = QStringLiteral("Apple M2");
    facts.lang = QStringLiteral("de");
    QCOMPARE(Analytics::preview(facts),
        QStringLiteral(R"({"app":"1.2", "build":"7", "os":"14.5", "chip":"Apple M2", "lang":"de"})"));

    // The preview of this run names the same values the ping sends.
    const QJsonObject sent = QJsonDocument::fromJson(Analytics::payload(Analytics::facts())).object();
    // Put together by hand because QJsonObject would sort the keys; the preview keeps app, build,
    // os, chip, lang, with a comma and space after all but the last.
    QString expected = QStringLiteral("{");
    const QStringList order {"app", "build", "os", "chip", "lang"};
    for (const QString& name : order)
        expected
            += QStringLiteral("\"%1\":\"%2\"%3")
                   .arg(name, sent.value(name).toString(), name == order.last() ? QString() : QStringLiteral(", "));
    QCOMPARE(Analytics::previewPayload(), expected + QLatin1Char('}'));
}

void TestAnalytics::systemVersionIsMajorAndMinor_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("sent");

    QTest::newRow("patch number dropped") << "14.5.1"
                                          << "14.5";
    QTest::newRow("major only gets minor 0") << "12"
                                             << "12.0";
    // The parts are read as numbers, so "04" becomes 4.
    QTest::newRow("leading zeros go") << "24.04"
                                      << "24.4";
}

void TestAnalytics::systemVersionIsMajorAndMinor()
{
    QFETCH(QString, release);
    QFETCH(QString, sent);

    SystemInfo::setOsReleaseForTesting(release);
    QCOMPARE(Analytics::facts().os, sent);
}

void TestAnalytics::processorName_data()
{
    QTest::addColumn<QByteArray>("cpuinfo");
    QTest::addColumn<QString>("chip");

    // The double space before 5800X shrinks to one, and the second processor's entry adds nothing
    // to the name.
    QTest::newRow("x86 model name") << QByteArray(
        "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 7  5800X 8-Core Processor\n"
        "\nprocessor\t: 1\nmodel name\t: AMD Ryzen 7  5800X 8-Core Processor\n")
                                    << "AMD Ryzen 7 5800X 8-Core Processor";
    // Without a "model name" line the "Model" line supplies the name.
    QTest::newRow("ARM board model") << QByteArray("processor\t: 0\nBogoMIPS\t: 108.00\n\nModel\t: Raspberry Pi 4\n")
                                     << "Raspberry Pi 4";
    QTest::newRow("nothing named") << QByteArray("processor\t: 0\n") << "Unbekannter Prozessor";
}

void TestAnalytics::processorName()
{
    QFETCH(QByteArray, cpuinfo);
    QFETCH(QString, chip);

    const QString path = m_dir.filePath(QStringLiteral("cpuinfo"));
    QFile file(path);
    // All rows write to the same path, so the text of the row before must go.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(cpuinfo);
    file.close();
    SystemInfo::setCpuInfoPathForTesting(path);
    QCOMPARE(Analytics::facts().chip, chip);

    // A file that cannot be found gives the same text as one that names no processor.
    SystemInfo::setCpuInfoPathForTesting(m_dir.filePath(QStringLiteral("fehlt")));
    QCOMPARE(Analytics::facts().chip, QStringLiteral("Unbekannter Prozessor"));
}

void TestAnalytics::languageCode_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("lang");

    // The country plays no part: Austria gives the same code as Germany above.
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Austria) << "de";
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "en";
    QTest::newRow("the root locale names no language") << QLocale::c() << "und";
}

void TestAnalytics::languageCode()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, lang);

    QLocale::setDefault(locale);
    QCOMPARE(Analytics::facts().lang, lang);
}

QUILLFERN_TEST_MAIN(TestAnalytics)
#include "TestAnalytics.moc"
