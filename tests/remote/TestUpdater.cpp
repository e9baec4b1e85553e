/*
 * Drives the shared Updater against a local HTTPS server: a check reads a release description from
 * /appcast.json and compares it with the bundle facts set in AppInfo, and a download fetches an
 * image, compares its SHA-256 digest and leaves it in the Downloads folder. Tests set reply,
 * settings and time scale first, start the action, wait for it, and then look at the Updater's
 * state, the request counts and the files on disk. The Updater outlives a single test, so init()
 * rebuilds its surroundings before each function and data row and cleanup() takes them down.
 */
#include "HttpsFixture.h"

#include "platform/Defaults.h"
#include "platform/Timing.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "remote/Updater.h"
#include "support/RecordingWorkspace.h"
#include "support/TestMain.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

using Reply = TestSupport::TestServer::Reply;
using Kind = Updater::State::Kind;
// Lets the optional serve as a column type for addColumn() and QFETCH, which pass values through
// Qt's meta-type system.
Q_DECLARE_METATYPE(std::optional<qint64>)

Q_DECLARE_METATYPE(std::optional<QString>)

class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void checkComparesBuildsThenVersions_data();
    void checkComparesBuildsThenVersions();
    void failedCheck_data();
    void failedCheck();
    void backgroundCheckPassesOverTheSkippedBuild();
    void backgroundCheckRunsOncePerDay_data();
    void backgroundCheckRunsOncePerDay();
    void downloadVerifiesAndRevealsTheImage_data();
    void downloadVerifiesAndRevealsTheImage();
    void failedDownloadLeavesNothingBehind_data();
    void failedDownloadLeavesNothingBehind();
    void downloadDoesNotReplaceEarlierImages();
    void secondPressJoinsTheRunningDownload();

private:
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_https.server().port()); }
    // Describes one release as a JSON object. The result also carries a key the Updater does not
    // know, so the successful checks show that such keys are tolerated.
    static QByteArray feed(const QString& version, const QString& build, const QString& url, const QString& sha256);
    // toHex() writes lower case; the upper-case test row has to convert the result itself.
    static QString sha256Hex(const QByteArray& data)
    {
        return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    }
    // The digest is computed from the given image, so the download verifies unless a test
    // overwrites sha256. The version ends up in the name of the saved file.
    Release release(const QString& url, const QByteArray& image) const;
    // Counts since the server started. init() does not reset it, so tests compare with a value
    // taken beforehand.
    int requests(const QString& path) const { return m_https.server().requestCount(path); }
    void check(bool userInitiated) { QCoro::waitFor(Updater::shared().check(userInitiated)); }
    // Looked up at each call, so it follows the home folder in force at that moment.
    static QString downloads() { return QDir::homePath() + QStringLiteral("/Downloads"); }
    // Hidden and system files are listed as well, so a leftover partial file with a dot name would
    // be seen. A folder that does not exist gives an empty list.
    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // Starts the download and waits for its end.
    void download(const Release& r)
    {
        // This call only starts the transfer. The macro below runs the event loop, which the
        // transfer needs to go on, for at most 30 seconds.
        Updater::shared().download(r);
        QTRY_VERIFY_WITH_TIMEOUT(!Updater::shared().isDownloading(), 30000);
    }

    HttpsFixture m_https;
    std::unique_ptr<QTemporaryDir> m_temp;
    // Made anew in init(), so its lists of revealed files and opened addresses start empty for
    // each data row.
    std::unique_ptr<TestSupport::RecordingWorkspace> m_workspace;
};

QByteArray TestUpdater::feed(const QString& version, const QString& build, const QString& url, const QString& sha256)
{
    // The four values are filled in by one arg() call, which does not look again at text already
    // inserted. A percent sign in an address therefore survives.
    return QStringLiteral(R"({"version": "%1", "build": "%2", "date": "2026-03-01", "url": "%3", "sha256": "%4",
        "notes": "Schneller.", "kuenftig": true})")
        .arg(version, build, url, sha256)
        .toUtf8();
}

Release TestUpdater::release(const QString& url, const QByteArray& image) const
{
    Release r;
    r.version = QStringLiteral("2.0");
    r.build = QStringLiteral("300");
    r.date = QStringLiteral("2026-03-01");
    r.url = url;
    r.sha256 = sha256Hex(image);
    return r;
}

void TestUpdater::initTestCase()
{
    QVERIFY(m_https.start());
    // The local server stands in for the maker's web server; its host becomes the web host.
    AppInfo::setServerRootForTesting(origin() + QLatin1Char('/'));
}

void TestUpdater::cleanupTestCase()
{
    AppInfo::setServerRootForTesting(std::nullopt);
}

// Unlike the feed's tests this does not accept the legal texts: check() works without them, and a
// test of checkInBackground() accepts them itself where its row says so.
void TestUpdater::init()
{
    Timing::setScale(1.0);
    // Comes before the reloads, so that consent and Updater start from the emptied settings.
    TestSupport::PrivateHome::reset();
    Consent::shared().reloadForTesting();
    Updater::shared().reloadForTesting();
    // The running app is version 1.0, build 212, unless a test sets its own facts; a feed with 2.0
    // and 300 is thus newer.
    AppInfo::setBundleForTesting(AppInfo::BundleFacts {QStringLiteral("1.0"), QStringLiteral("212")});
    m_https.server().setReply(QStringLiteral("/appcast.json"), HttpsFixture::reply(404, "not found"));
    // A temporary folder of the test's own, so that what a download leaves there can be seen.
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    // QDir::tempPath() reads this variable on Unix.
    qputenv("TMPDIR", m_temp->path().toUtf8());
    // Makes sure the variable took effect. Otherwise the later checks for leftovers would look
    // into a folder the download did not use.
    QCOMPARE(QDir::tempPath(), QDir(m_temp->path()).canonicalPath());
    m_workspace = std::make_unique<TestSupport::RecordingWorkspace>();
}

void TestUpdater::cleanup()
{
    m_workspace.reset();
    // Unset before the folder is deleted, so the variable does not point to a folder that is gone.
    qunsetenv("TMPDIR");
    m_temp.reset();
    AppInfo::setBundleForTesting(std::nullopt);
}

// If both builds are whole numbers, they alone decide; a missing running build counts as lower
// than 1. If the feed's build is no whole number, the versions decide, part by part.
void TestUpdater::checkComparesBuildsThenVersions_data()
{
    QTest::addColumn<QString>("feedVersion");
    QTest::addColumn<QString>("feedBuild");
    QTest::addColumn<QString>("appVersion");
    QTest::addColumn<std::optional<QString>>("appBuild");
    QTest::addColumn<bool>("newer");

    QTest::newRow("equal whole-number builds decide over a higher version")
        << "2.0"
        << "212"
        << "1.0" << std::optional<QString>("212") << false;
    QTest::newRow("a higher build wins over a lower version") << "0.9"
                                                              << "213"
                                                              << "1.0" << std::optional<QString>("212") << true;
    // "212b" is no number, so the versions are compared: 10 is above 9. As text, "1.10" would sort
    // before "1.9".
    QTest::newRow("build 212b: the versions decide, 1.10 above 1.9") << "1.10"
                                                                     << "212b"
                                                                     << "1.9" << std::optional<QString>("212") << true;
    QTest::newRow("build 212b: an equal version is not newer") << "1.9"
                                                               << "212b"
                                                               << "1.9" << std::optional<QString>("212") << false;
    // The versions are equal, so only the build can make this release newer.
    QTest::newRow("running build missing: any positive build is newer") << "1.0"
                                                                        << "1"
                                                                        << "1.0" << std::optional<QString>() << true;
    // Read as 213, which is above 212. If the sign made it a text, the equal versions would say
    // "not newer".
    QTest::newRow("a signed build is a whole number") << "1.0"
                                                      << "+213"
                                                      << "1.0" << std::optional<QString>("212") << true;
    // Read as 300 it would be newer. As a text it leaves the decision to the equal versions.
    QTest::newRow("a build with a space is no number") << "1.0"
                                                       << " 300"
                                                       << "1.0" << std::optional<QString>("212") << false;
    // Twenty digits exceed the largest signed 64-bit value, 9223372036854775807. The build must
    // then count as no number, not as a wrapped or clamped one.
    QTest::newRow("a build beyond 64 bits is no number") << "1.0"
                                                         << "99999999999999999999"
                                                         << "1.0" << std::optional<QString>("212") << false;
}

void TestUpdater::checkComparesBuildsThenVersions()
{
    QFETCH(QString, feedVersion);
    QFETCH(QString, feedBuild);
    QFETCH(QString, appVersion);
    QFETCH(std::optional<QString>, appBuild);
    QFETCH(bool, newer);

    AppInfo::setBundleForTesting(AppInfo::BundleFacts {appVersion, appBuild});
    const QString url = origin() + QStringLiteral("/Quillfern.dmg");
    // "ab" is too short for a SHA-256 digest. The check passes the digest on as it stands; it
    // matters only for the download.
    const QByteArray body = feed(feedVersion, feedBuild, url, QStringLiteral("ab"));
    m_https.server().setReply(QStringLiteral("/appcast.json"), HttpsFixture::reply(200, body));
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);

    check(true);

    const Updater::State state = Updater::shared().state();
    if (newer) {
        QCOMPARE(state.kind, Kind::available);
        QCOMPARE(state.release->build, feedBuild);
        QCOMPARE(state.release->url, url);
        QCOMPARE(state.release->notes, QStringLiteral("Schneller."));
    } else {
        QCOMPARE(state, Updater::State::upToDate());
    }
    // Both outcomes count as a completed check, whether or not a newer release was found.
    QVERIFY(Updater::shared().lastCheck().has_value());
    QVERIFY(*Updater::shared().lastCheck() >= started);
    const auto request = m_https.server().requests().last();
    QCOMPARE(request.headers.value("user-agent"), (QStringLiteral("Quillfern/") + appVersion).toUtf8());
}

void TestUpdater::failedCheck_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<double>("timingScale");
    QTest::addColumn<QString>("reason");

    // Has no port, because a check reads this address but does not fetch it.
    const QString url = QStringLiteral("https://127.0.0.1/Quillfern.dmg");
    QTest::newRow("status 404") << HttpsFixture::reply(404, "fehlt") << 1.0
                                << "Der Server hat ungültig geantwortet (HTTP 404).";
    QTest::newRow("status 500") << HttpsFixture::reply(500, "kaputt") << 1.0
                                << "Der Server hat ungültig geantwortet (HTTP 500).";
    // One message covers the different ways in which a description can be unusable.
    const QString broken = QStringLiteral("Die Beschreibung der neuen Version ist fehlerhaft.");
    QTest::newRow("not JSON") << HttpsFixture::reply(200, "<html>Wartung</html>", "text/html") << 1.0 << broken;
    // The element is a valid release, so the enclosing list is what gets refused.
    QTest::newRow("a list, not one release")
        << HttpsFixture::reply(200, "[" + feed("2.0", "300", url, "ab") + "]") << 1.0 << broken;
    QTest::newRow("digest missing") << HttpsFixture::reply(
        200, R"({"version": "2.0", "build": "300", "date": "heute", "url": "https://a/b"})")
                                    << 1.0 << broken;
    // The build has to be a JSON string; a number is not converted.
    QTest::newRow("build as a number") << HttpsFixture::reply(
        200, R"({"version": "2.0", "build": 300, "date": "d", "url": "https://a/b", "sha256": "ab"})")
                                       << 1.0 << broken;
    QTest::newRow("address that is no URL")
        << HttpsFixture::reply(200, feed("2.0", "300", QStringLiteral("https://[kaputt/x.dmg"), "ab")) << 1.0 << broken;
    // The body is valid, so the delay alone can make this check fail.
    Reply slow = HttpsFixture::reply(200, feed("2.0", "300", url, "ab"));
    slow.delayMs = 1500;
    QTest::newRow("no answer within the time-out") << slow << 0.01 << "Der Server hat nicht rechtzeitig geantwortet.";
}

void TestUpdater::failedCheck()
{
    QFETCH(Reply, reply);
    QFETCH(double, timingScale);
    QFETCH(QString, reason);

    m_https.server().setReply(QStringLiteral("/appcast.json"), reply);
    Timing::setScale(timingScale);
    Updater& updater = Updater::shared();

    // The user's own check tells what went wrong, in German.
    check(true);
    QCOMPARE(updater.state(),
        Updater::State::failed(QStringLiteral("Die Aktualisierungsprüfung ist fehlgeschlagen: ") + reason));

    // The background check stays silent.
    check(false);
    // This also replaces the failed state that the user's check left behind.
    QCOMPARE(updater.state(), Updater::State::idle());

    // Neither counts as a check: the next launch tries again.
    QVERIFY(!updater.lastCheck());
}

void TestUpdater::backgroundCheckPassesOverTheSkippedBuild()
{
    const QByteArray body = feed("2.0", "300", origin() + QStringLiteral("/Quillfern-2.0.dmg"), "ab");
    m_https.server().setReply(QStringLiteral("/appcast.json"), HttpsFixture::reply(200, body));
    Updater& updater = Updater::shared();
    check(false);
    QCOMPARE(updater.state().kind, Kind::available);
    // A copy, because skip() changes the state that the release was read from.
    const Release offered = *updater.state().release;

    updater.skip(offered);
    QCOMPARE(updater.state(), Updater::State::idle());
    // The skip is remembered by build, not by version.
    QCOMPARE(Defaults::shared().string(QStringLiteral("update.skippedBuild")), QStringLiteral("300"));

    // Cleared so that the date found below can only come from the check that follows.
    Defaults::shared().remove(QStringLiteral("update.lastCheck"));
    check(false);
    QCOMPARE(updater.state(), Updater::State::idle());
    // Still a successful check.
    QVERIFY(updater.lastCheck().has_value());

    // The user's own check offers the skipped release again.
    check(true);
    QCOMPARE(updater.state(), Updater::State::available(offered));

    // A later build is offered in the background again.
    m_https.server().setReply(QStringLiteral("/appcast.json"),
        HttpsFixture::reply(200, feed("2.1", "301", origin() + QStringLiteral("/Quillfern-2.1.dmg"), "ab")));
    // The stored build is 300 and the feed now says 301, so the skip no longer applies.
    check(false);
    QCOMPARE(updater.state().kind, Kind::available);
    QCOMPARE(updater.state().release->build, QStringLiteral("301"));
}

// An empty age means that no date is stored. The two rows without consent have no date either, so
// a check would be due and only the consent holds it back.
void TestUpdater::backgroundCheckRunsOncePerDay_data()
{
    QTest::addColumn<std::optional<qint64>>("ageSeconds");
    QTest::addColumn<bool>("consented");
    QTest::addColumn<bool>("legalAccepted");
    QTest::addColumn<int>("requests");

    QTest::newRow("never checked: one request") << std::optional<qint64>() << true << true << 1;
    // Ten seconds short of a day, which leaves the test time to run before the day is over.
    QTest::newRow("checked just under a day ago: nothing sent") << std::optional<qint64>(86390) << true << true << 0;
    QTest::newRow("checked a day and a second ago: one request") << std::optional<qint64>(86401) << true << true << 1;
    // A date in the future must not hold back checks until the clock reaches it.
    QTest::newRow("dated ahead of the clock: one request") << std::optional<qint64>(-3600) << true << true << 1;
    QTest::newRow("update-check consent off: nothing sent") << std::optional<qint64>() << false << true << 0;
    QTest::newRow("legal texts not accepted: nothing sent") << std::optional<qint64>() << true << false << 0;
}

void TestUpdater::backgroundCheckRunsOncePerDay()
{
    QFETCH(std::optional<qint64>, ageSeconds);
    QFETCH(bool, consented);
    QFETCH(bool, legalAccepted);
    QFETCH(int, requests);

    // init() leaves the legal texts unaccepted, so the row with false needs no call.
    if (legalAccepted)
        Consent::shared().acceptLegal();
    Consent::shared().setUpdateCheckEnabled(consented);
    if (ageSeconds)
        Defaults::shared().setDate(
            QStringLiteral("update.lastCheck"), QDateTime::currentDateTimeUtc().addSecs(-*ageSeconds));
    const QByteArray body = feed("2.0", "300", origin() + QStringLiteral("/Quillfern-2.0.dmg"), "ab");
    m_https.server().setReply(QStringLiteral("/appcast.json"), HttpsFixture::reply(200, body));
    // The class name is needed because the fetched column of the same name hides the method here.
    const int before = TestUpdater::requests(QStringLiteral("/appcast.json"));

    QCoro::waitFor(Updater::shared().checkInBackground());

    QCOMPARE(TestUpdater::requests(QStringLiteral("/appcast.json")) - before, requests);
    // Without a request the state stays idle; the background check does not report that it was
    // skipped.
    QCOMPARE(Updater::shared().state().kind, requests ? Kind::available : Kind::idle);

    // The menu's check is the user's own and runs whatever the consent says.
    if (!consented || !legalAccepted) {
        check(true);
        QCOMPARE(Updater::shared().state().kind, Kind::available);
    }
}

void TestUpdater::downloadVerifiesAndRevealsTheImage_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("upperCaseDigest");
    QTest::addColumn<QString>("scheme");

    // The extra 17 bytes keep the size from being a multiple of 1024, so the last piece is a
    // partial one.
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    // Gives 0, 138, 25 and so on, repeating after 251 bytes. As 251 does not divide a power of
    // two, swapped or repeated blocks of such a size would change the content and the digest.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) % 251);
    QTest::newRow("image of several chunks") << big << false << "https";
    QTest::newRow("digest published in upper case") << QByteArray("Abbild") << true << "https";
    // Zero bytes are a valid image as long as the digest is that of empty data.
    QTest::newRow("empty image with the digest of no data") << QByteArray() << false << "https";
    // Schemes do not depend on case, so HTTPS must pass the address check like https.
    QTest::newRow("scheme written in capitals") << QByteArray("Abbild") << false << "HTTPS";
}

void TestUpdater::downloadVerifiesAndRevealsTheImage()
{
    QFETCH(QByteArray, image);
    QFETCH(bool, upperCaseDigest);
    QFETCH(QString, scheme);

    m_https.server().setReply(QStringLiteral("/releases/Quillfern-2.0.dmg"), HttpsFixture::reply(200, image));
    Release r = release(
        QStringLiteral("%1://127.0.0.1:%2/releases/Quillfern-2.0.dmg").arg(scheme).arg(m_https.server().port()), image);
    if (upperCaseDigest)
        r.sha256 = r.sha256.toUpper();
    Updater& updater = Updater::shared();
    QList<Updater::State> states;
    // Declared after the list, so it is destroyed first. That ends the connection before the list
    // goes away, also when a check returns early.
    QObject listening;
    connect(&updater, &Updater::stateChanged, &listening, [&] { states.append(updater.state()); });

    download(r);

    const QString expected = downloads() + QStringLiteral("/Quillfern-2.0.dmg");
    QCOMPARE(updater.state(), Updater::State::ready(expected));
    // The state changes to downloading at progress 0 before the image arrives, so the user sees a
    // reaction at once.
    QCOMPARE(states.first(), Updater::State::downloading(0));
    QFile file(expected);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), image);
    // Shown in the file manager, not opened.
    QCOMPARE(m_workspace->revealedFiles, QStringList {expected});
    QVERIFY(m_workspace->openedUrls.isEmpty());
    // The finished image must not leave a temporary copy behind.
    QCOMPARE(filesIn(m_temp->path()), QStringList());
}

void TestUpdater::failedDownloadLeavesNothingBehind_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("wrongDigest");
    QTest::addColumn<double>("timingScale");
    // Says whether the server may see a request. A bad address or version has to be refused before
    // anything is sent, whereas the other failures come after the request.
    QTest::addColumn<bool>("requested");
    // An empty text means that the exact wording is not checked, just that there is a message.
    QTest::addColumn<QString>("message");

    const QByteArray image = "Abbild der neuen Version";
    const QString path = QStringLiteral("/releases/Quillfern-2.0.dmg");
    // The placeholder stays open here; the test function fills in the server's port.
    const QString onWebHost = QStringLiteral("https://127.0.0.1:%1") + path;
    const QString refused = QStringLiteral(
        "Die Aktualisierung verweist auf eine unerwartete Adresse und wurde aus Sicherheitsgründen abgelehnt.");

    QTest::newRow("digest differs") << onWebHost << HttpsFixture::reply(200, image) << "2.0" << true << 1.0 << true
                                    << "Die heruntergeladene Datei stimmt nicht mit der veröffentlichten Prüfsumme "
                                       "überein und wurde deshalb verworfen.";
    QTest::newRow("status 404") << onWebHost << HttpsFixture::reply(404, "fehlt") << "2.0" << false << 1.0 << true
                                << "Der Download ist fehlgeschlagen.";
    QTest::newRow("plain http on the web host")
        << QStringLiteral("http://127.0.0.1:%1") + path << HttpsFixture::reply(200, image) << "2.0" << false << 1.0
        << false << refused;
    QTest::newRow("host that only ends with the web host's text")
        << QStringLiteral("https://x127.0.0.1:%1") + path << HttpsFixture::reply(200, image) << "2.0" << false << 1.0
        << false << refused;
    QTest::newRow("another host") << QStringLiteral("https://localhost:%1") + path << HttpsFixture::reply(200, image)
                                  << "2.0" << false << 1.0 << false << refused;
    // The first address is allowed, so one request arrives; the refusal concerns the target of the
    // redirect.
    QTest::newRow("redirect to another host")
        << onWebHost << HttpsFixture::redirect(QUrl(QStringLiteral("https://localhost/Quillfern-2.0.dmg"))) << "2.0"
        << false << 1.0 << true << "Der Server hat auf eine nicht erlaubte Adresse umgeleitet.";
    // The version becomes part of the file name, so its parent-folder steps could lead out of
    // Downloads. The test also checks that the autostart folder was not created.
    QTest::newRow("version that leads out of the folder")
        << onWebHost << HttpsFixture::reply(200, image) << "../../.config/autostart/x" << false << 1.0 << false
        << "Die Aktualisierung trägt eine ungültige Versionsangabe und wurde aus Sicherheitsgründen abgelehnt.";
    Reply slow = HttpsFixture::reply(200, image);
    slow.delayMs = 1500;
    QTest::newRow("no data within the time-out")
        << onWebHost << slow << "2.0" << false << 0.01 << true << "Der Server hat nicht rechtzeitig geantwortet.";
    // The reply has a body of 256 KiB but is set to stop after 100 KiB, so the image arrives
    // incomplete.
    Reply truncated = HttpsFixture::reply(200, QByteArray(256 * 1024, 'x'));
    truncated.truncateAfter = 100 * 1024;
    QTest::newRow("transfer broken off") << onWebHost << truncated << "2.0" << false << 1.0 << true << QString();
}

void TestUpdater::failedDownloadLeavesNothingBehind()
{
    QFETCH(QString, address);
    QFETCH(Reply, reply);
    QFETCH(QString, version);
    QFETCH(bool, wrongDigest);
    QFETCH(double, timingScale);
    QFETCH(bool, requested);
    QFETCH(QString, message);

    const QString path = QStringLiteral("/releases/Quillfern-2.0.dmg");
    m_https.server().setReply(path, reply);
    // The digest belongs to the body that is served, so a row fails for its own reason and not
    // because of the digest, except where wrongDigest replaces it below.
    Release r = release(address.arg(m_https.server().port()), reply.body);
    r.version = version;
    if (wrongDigest)
        r.sha256 = sha256Hex("etwas anderes");
    Timing::setScale(timingScale);
    const int before = requests(path);

    download(r);

    const Updater::State state = Updater::shared().state();
    QCOMPARE(state.kind, Kind::failed);
    if (!message.isEmpty())
        QCOMPARE(state.message, message);
    else
        QVERIFY(!state.message.isEmpty());
    QCOMPARE(requests(path) - before, requested ? 1 : 0);
    QCOMPARE(filesIn(m_temp->path()), QStringList());
    // Passes as well if the Downloads folder was not created at all.
    QCOMPARE(filesIn(downloads()), QStringList());
    QVERIFY(m_workspace->revealedFiles.isEmpty());
    QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/.config/autostart")));
}

void TestUpdater::downloadDoesNotReplaceEarlierImages()
{
    const QByteArray image = "die dritte";
    m_https.server().setReply(QStringLiteral("/Quillfern-2.0.dmg"), HttpsFixture::reply(200, image));
    // The home folder was reset in init(), so Downloads may not exist yet.
    QVERIFY(QDir().mkpath(downloads()));
    for (const QString& name : {QStringLiteral("Quillfern-2.0.dmg"), QStringLiteral("Quillfern-2.0-2.dmg")}) {
        QFile earlier(downloads() + QLatin1Char('/') + name);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        // Each file holds its own name as content, which makes an overwritten one recognisable
        // below. Leaving the loop body closes the file, so it is written out before the download
        // starts.
        earlier.write(name.toUtf8());
    }

    download(release(origin() + QStringLiteral("/Quillfern-2.0.dmg"), image));

    // Numbering begins at 2: the plain name and "-2" are taken, so the new image gets "-3".
    const QString third = downloads() + QStringLiteral("/Quillfern-2.0-3.dmg");
    QCOMPARE(Updater::shared().state(), Updater::State::ready(third));
    QFile file(third);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), image);
    for (const QString& name : {QStringLiteral("Quillfern-2.0.dmg"), QStringLiteral("Quillfern-2.0-2.dmg")}) {
        QFile earlier(downloads() + QLatin1Char('/') + name);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), name.toUtf8());
    }
}

void TestUpdater::secondPressJoinsTheRunningDownload()
{
    const QByteArray image = "einmal geladen";
    Reply slow = HttpsFixture::reply(200, image);
    // Holds the first transfer open, so the second call meets a running download.
    slow.delayMs = 300;
    m_https.server().setReply(QStringLiteral("/Quillfern-2.0.dmg"), slow);
    const Release r = release(origin() + QStringLiteral("/Quillfern-2.0.dmg"), image);
    Updater& updater = Updater::shared();
    const int before = requests(QStringLiteral("/Quillfern-2.0.dmg"));

    updater.download(r);
    // True as soon as download() returns, without an event loop having run. Otherwise the second
    // call could start a transfer of its own.
    QVERIFY(updater.isDownloading());
    updater.download(r);
    // The second call neither starts afresh nor reports an error; the progress is still 0 because
    // the delayed reply has not arrived.
    QCOMPARE(updater.state(), Updater::State::downloading(0));
    QTRY_VERIFY_WITH_TIMEOUT(!updater.isDownloading(), 30000);

    QCOMPARE(requests(QStringLiteral("/Quillfern-2.0.dmg")) - before, 1);
    QCOMPARE(updater.state(), Updater::State::ready(downloads() + QStringLiteral("/Quillfern-2.0.dmg")));
    // A second transfer would have left another file, named with "-2".
    QCOMPARE(filesIn(downloads()), QStringList {QStringLiteral("Quillfern-2.0.dmg")});
    // Joining the running download must not show the file twice either.
    QCOMPARE(m_workspace->revealedFiles.size(), 1);
}

QUILLFERN_TEST_MAIN(TestUpdater)
#include "TestUpdater.moc"
