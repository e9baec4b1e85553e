/*
 * Runs the get, postJson and download calls of RemoteRequest against local servers and checks what
 * is sent, what comes back and what ends up on disk. A typical case sets a Reply for a path, waits
 * for the request's coroutine and then looks at the Answer and at the requests the server
 * recorded. The cases tell three outcomes apart: success with status 200, another status without
 * an error text, and status 0 with a German message when no usable answer came. The HTTPS fixture
 * lives for the whole run and its record keeps growing, so tests look at the last requests or at
 * differences.
 */
#include "HttpsFixture.h"

#include "platform/NetworkLibrary.h"
#include "platform/Timing.h"
#include "remote/AppInfo.h"
#include "remote/RemoteRequest.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

using Reply = TestSupport::TestServer::Reply;

class TestRemoteRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void headersAndNoCookies();
    void postJson();
    void queryTextReachesTheServerUnchanged();
    void onlyStatus200Counts_data();
    void onlyStatus200Counts();
    void redirects_data();
    void redirects();
    void downloadRedirectRule_data();
    void downloadRedirectRule();
    void timeout();
    void failuresAreDescribedInGerman();
    void downloadWritesOnlyAWholeAnswer_data();
    void downloadWritesOnlyAWholeAnswer();
    void downloadNeverWritesThroughAnExistingName();
    void aConnectionEndedBeforeTheAnnouncedLengthFails_data();
    void aConnectionEndedBeforeTheAnnouncedLengthFails();
    void largeBodiesArriveWholeOrFail_data();
    void largeBodiesArriveWholeOrFail();
    void bodiesBeyondTheLimitFail_data();
    void bodiesBeyondTheLimitFail();
    void plainHttpIsNeverRequested();
    void testCertificateIsTrustedOnlyThroughTheHook();
    void requestsAskedForTogetherAllArrive();

private:
    // Blocks until the coroutine has finished, so tests can read the answer in the next line.
    RemoteRequest::Answer get(const QUrl& url, const RemoteRequest::Options& options = {})
    {
        return TestSupport::await(RemoteRequest::get(url, options));
    }

    // Shared by all cases. Paths such as /api/ping and /abbild.dmg are used by more than one test,
    // so a test has to set its reply before it asks.
    HttpsFixture m_https;
};

void TestRemoteRequest::initTestCase()
{
    // When this fails, QTest runs none of the test functions, so they need not check for a running
    // server.
    QVERIFY(m_https.start());
}

void TestRemoteRequest::init()
{
    // Time scale, certificate hook and bundle facts are global, and some tests change them. They
    // are put back here and not at the end of those tests, because a failed check leaves a test
    // function early.
    Timing::setScale(1.0);
    m_https.trust(true);
    AppInfo::setBundleForTesting(std::nullopt);
}

void TestRemoteRequest::headersAndNoCookies()
{
    Reply withCookie = HttpsFixture::reply(200, "eins");
    // With Path=/ the cookie would apply to any later request to this host, so a cookie jar that
    // kept it would give it away in the second request.
    withCookie.headers.insert("Set-Cookie", "sitzung=geheim; Path=/");
    m_https.server().setReply(QStringLiteral("/cookie"), withCookie);
    // The version, 1.4, has to appear in the User-Agent below; the second value, 212, must not.
    AppInfo::setBundleForTesting(AppInfo::BundleFacts {QStringLiteral("1.4"), QStringLiteral("212")});

    const auto first = get(m_https.server().url(QStringLiteral("/cookie")));
    const auto second = get(m_https.server().url(QStringLiteral("/cookie")));

    QVERIFY(first.ok());
    QCOMPARE(first.body, QByteArray("eins"));
    QVERIFY(second.ok());
    const auto requests = m_https.server().requests();
    QVERIFY(requests.size() >= 2);
    // The record also holds the requests of earlier tests; the last two entries are the ones made
    // above.
    for (const auto& request : requests.mid(requests.size() - 2)) {
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Quillfern/1.4"));
        QVERIFY2(!request.headers.contains("cookie"), request.headers.value("cookie").constData());
    }

    // A caller may name its own User-Agent and add headers; cookies stay out all the same.
    RemoteRequest::Options options;
    options.userAgent = QStringLiteral("Quillfern");
    options.headers.append(qMakePair(QByteArray("If-Modified-Since"), QByteArray("Sun, 06 Nov 1994 08:49:37 GMT")));
    QVERIFY(get(m_https.server().url(QStringLiteral("/cookie")), options).ok());
    const auto named = m_https.server().requests().last();
    QCOMPARE(named.headers.value("user-agent"), QByteArray("Quillfern"));
    QCOMPARE(named.headers.value("if-modified-since"), QByteArray("Sun, 06 Nov 1994 08:49:37 GMT"));
    QVERIFY(!named.headers.contains("cookie"));
}

void TestRemoteRequest::postJson()
{
    // An empty body with status 200 still counts as an answer.
    m_https.server().setReply(QStringLiteral("/api/ping"), HttpsFixture::reply(200, {}));
    const auto answer = TestSupport::await(
        RemoteRequest::postJson(m_https.server().url(QStringLiteral("/api/ping")), R"({"app":"1.0"})", {}));
    QVERIFY(answer.ok());
    const auto request = m_https.server().requests().last();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.body, QByteArray(R"({"app":"1.0"})"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    // init() has cleared the bundle facts, so the expected value is asked for instead of being
    // written out.
    QCOMPARE(request.headers.value("user-agent"), RemoteRequest::userAgent().toUtf8());
}

void TestRemoteRequest::queryTextReachesTheServerUnchanged()
{
    m_https.server().setReply(QStringLiteral("/api/ping"), HttpsFixture::reply(200, "ja"));
    QUrl url = m_https.server().url(QStringLiteral("/api/ping"));
    // StrictMode takes the text as already encoded. The escapes for the space and the umlaut must
    // arrive as they are, neither decoded nor encoded a second time.
    url.setQuery(QStringLiteral("app=1.4&name=zwei%20W%C3%B6rter"), QUrl::StrictMode);
    QVERIFY(get(url).ok());
    const auto request = m_https.server().requests().last();
    QCOMPARE(request.path, QStringLiteral("/api/ping"));
    QCOMPARE(request.query, QStringLiteral("app=1.4&name=zwei%20W%C3%B6rter"));
}

void TestRemoteRequest::onlyStatus200Counts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ok");

    QTest::newRow("200 is an answer") << 200 << true;
    QTest::newRow("204 is not") << 204 << false;
    QTest::newRow("304 is not") << 304 << false;
    QTest::newRow("404 is not") << 404 << false;
    QTest::newRow("500 is not") << 500 << false;
}

void TestRemoteRequest::onlyStatus200Counts()
{
    QFETCH(int, status);
    QFETCH(bool, ok);

    // HTTP allows no body with 204 and 304. The other statuses send one, so that the check below
    // can show it being dropped for 404 and 500.
    m_https.server().setReply(QStringLiteral("/status"),
        HttpsFixture::reply(status, status == 204 || status == 304 ? QByteArray() : "Inhalt"));
    const auto answer = get(m_https.server().url(QStringLiteral("/status")));
    QCOMPARE(answer.ok(), ok);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.body.isEmpty(), !ok);
    // A status other than 200 is still a reply from the server. Callers recognise it by the
    // status; the error text is kept for requests that got no usable reply.
    QVERIFY(answer.errorText.isEmpty());
}

void TestRemoteRequest::redirects_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("allowedHosts");
    QTest::addColumn<QStringList>("allowedDomains");
    QTest::addColumn<bool>("followed");

    QTest::newRow("to the same host") << "https://127.0.0.1:%1/ziel" << QStringList() << QStringList() << true;
    QTest::newRow("to another host") << "https://localhost:%1/ziel" << QStringList() << QStringList() << false;
    // The scheme and port stay the same here and in the row before, so the list alone makes the
    // difference.
    QTest::newRow("to another host the caller allows")
        << "https://localhost:%1/ziel" << QStringList {"127.0.0.1", "localhost"} << QStringList() << true;
    QTest::newRow("to plain http on the same host")
        << "http://127.0.0.1:%1/ziel" << QStringList() << QStringList() << false;
    QTest::newRow("to a domain the caller allows, written in capitals")
        << "https://localhost:%1/ziel" << QStringList() << QStringList {"LOCALHOST"} << true;
    // The name localhost does end with the letters host, but no point stands before them, so it is
    // not a name under that domain.
    QTest::newRow("to a host that only ends with an allowed domain's letters")
        << "https://localhost:%1/ziel" << QStringList() << QStringList {"host"} << false;
    // Once domains are given, the request's own host is no longer allowed by itself; a caller that
    // needs it has to name it.
    QTest::newRow("allowed domains leave out the request's own host")
        << "https://127.0.0.1:%1/ziel" << QStringList() << QStringList {"localhost"} << false;
    QTest::newRow("to an allowed host written in capitals")
        << "https://LOCALHOST:%1/ziel" << QStringList {"localhost"} << QStringList() << true;
    QTest::newRow("to an allowed domain in mixed case")
        << "https://LocalHost:%1/ziel" << QStringList() << QStringList {"localhost"} << true;
    // The trailing point is not stripped before comparing, so this spelling fails against both
    // lists.
    QTest::newRow("to an allowed host with a trailing point")
        << "https://localhost.:%1/ziel" << QStringList {"localhost"} << QStringList {"localhost"} << false;
    QTest::newRow("to a look-alike host that ends with an allowed domain")
        << "https://evil-localhost:%1/ziel" << QStringList() << QStringList {"localhost"} << false;
    QTest::newRow("to another host behind the allowed one as user info")
        << "https://localhost@127.0.0.2:%1/ziel" << QStringList {"localhost"} << QStringList() << false;
    // The lists only widen the choice of hosts; https stays a condition whatever they contain.
    QTest::newRow("to plain http on an allowed domain")
        << "http://localhost:%1/ziel" << QStringList() << QStringList {"localhost"} << false;
}

void TestRemoteRequest::redirects()
{
    QFETCH(QString, target);
    QFETCH(QStringList, allowedHosts);
    QFETCH(QStringList, allowedDomains);
    QFETCH(bool, followed);

    TestSupport::TestServer& server = m_https.server();
    const QUrl to(target.arg(server.port()));
    server.setReply(QStringLiteral("/weiter"), HttpsFixture::redirect(to));
    server.setReply(QStringLiteral("/ziel"), HttpsFixture::reply(200, "angekommen"));
    // The counter runs on over all rows, so only the difference tells whether this row reached the
    // target.
    const int before = server.requestCount(QStringLiteral("/ziel"));

    RemoteRequest::Options options;
    options.redirectHosts = QSet<QString>(allowedHosts.cbegin(), allowedHosts.cend());
    options.redirectDomains = QSet<QString>(allowedDomains.cbegin(), allowedDomains.cend());
    const auto answer = get(server.url(QStringLiteral("/weiter")), options);

    QCOMPARE(answer.ok(), followed);
    // A redirect that is not allowed has to end before the target is asked; reporting the error
    // afterwards would not be enough.
    QCOMPARE(server.requestCount(QStringLiteral("/ziel")) - before, followed ? 1 : 0);
    if (followed) {
        QCOMPARE(answer.body, QByteArray("angekommen"));
    } else {
        // The redirect status the server sent is not passed on: a refused redirect counts as a
        // request without a usable answer.
        QCOMPARE(answer.status, 0);
        QCOMPARE(answer.errorText, QStringLiteral("Der Server hat auf eine nicht erlaubte Adresse umgeleitet."));
    }
}

void TestRemoteRequest::downloadRedirectRule_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");

    // Download hosts compare without regard to case, as host names do on the network.
    QTest::newRow("an allowed host") << "https://dl.example.org/a.tar.xz" << true;
    QTest::newRow("scheme in capitals") << "HTTPS://dl.example.org/a.tar.xz" << true;
    QTest::newRow("host in capitals") << "https://DL.EXAMPLE.ORG/a.tar.xz" << true;
    QTest::newRow("host in mixed case") << "https://Dl.Example.Org/a.tar.xz" << true;
    QTest::newRow("host with a trailing point") << "https://dl.example.org./a.tar.xz" << false;
    // Hosts in this set have to match as a whole; a name below an allowed one does not count.
    QTest::newRow("a host under an allowed host") << "https://x.dl.example.org/a.tar.xz" << false;
    QTest::newRow("a look-alike host") << "https://evil-dl.example.org/a.tar.xz" << false;
    // The host of this address is evil.example; the allowed name is only its user info.
    QTest::newRow("the allowed host as user info") << "https://dl.example.org@evil.example/a.tar.xz" << false;
    QTest::newRow("plain http") << "http://dl.example.org/a.tar.xz" << false;
}

void TestRemoteRequest::downloadRedirectRule()
{
    QFETCH(QString, target);
    QFETCH(bool, allowed);
    QCOMPARE(RemoteRequest::allowsRedirect(QUrl(target), {QStringLiteral("dl.example.org")}), allowed);
}

void TestRemoteRequest::timeout()
{
    Reply slow = HttpsFixture::reply(200, "zu spät");
    // These are real milliseconds. Scaled like the timeout, 1500 would shrink to 30 and the reply
    // would arrive within the 200 ms limit.
    slow.delayMs = 1500;
    m_https.server().setReply(QStringLiteral("/langsam"), slow);
    Timing::setScale(0.02); // 10 s become 200 ms

    RemoteRequest::Options options;
    // Given in unscaled seconds; the scale set above is applied when the request runs.
    options.timeoutSeconds = 10;
    const auto answer = get(m_https.server().url(QStringLiteral("/langsam")), options);

    QVERIFY(!answer.ok());
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.errorText, QStringLiteral("Der Server hat nicht rechtzeitig geantwortet."));
}

void TestRemoteRequest::failuresAreDescribedInGerman()
{
    // A port on which nothing listens any more.
    int closedPort = 0;
    {
        // The inner block ends the server's life before the request is made, while the port number
        // it had is kept outside.
        TestSupport::TestServer gone;
        closedPort = gone.port();
    }
    const auto refused = get(QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(closedPort)));
    QCOMPARE(refused.status, 0);
    QCOMPARE(refused.errorText, QStringLiteral("Der Server hat die Verbindung abgelehnt."));

    m_https.server().setReply(QStringLiteral("/fremd"), HttpsFixture::reply(200, "ok"));
    // Not put back here: init() does so before the next test.
    m_https.trust(false);
    const auto untrusted = get(m_https.server().url(QStringLiteral("/fremd")));
    QCOMPARE(untrusted.status, 0);
    QCOMPARE(untrusted.errorText, QStringLiteral("Es konnte keine sichere Verbindung zum Server aufgebaut werden."));
}

void TestRemoteRequest::downloadWritesOnlyAWholeAnswer_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("kept");

    // 2097157 bytes: the 5 extra bytes keep the size from being a whole number of MiB, so the last
    // piece read is a short one.
    QByteArray large(2 * 1024 * 1024 + 5, 'q');
    QTest::newRow("200 larger than the read buffer") << HttpsFixture::reply(200, large) << true;
    // Here no announced length can be compared with what arrived, so a complete body must not be
    // taken for a broken one.
    QTest::newRow("200 without a length") << [] {
        Reply r = HttpsFixture::reply(200, "ohne Länge");
        r.withoutContentLength = true;
        return r;
    }() << true;
    QTest::newRow("404 error page is not kept") << HttpsFixture::reply(404, "Seite fehlt") << false;
    // The server stops after 100 of 300 KiB, so a file that was begun has to be gone again
    // afterwards.
    QTest::newRow("transfer broken off") << [] {
        Reply r = HttpsFixture::reply(200, QByteArray(300 * 1024, 'x'));
        r.truncateAfter = 100 * 1024;
        return r;
    }() << false;
}

void TestRemoteRequest::downloadWritesOnlyAWholeAnswer()
{
    QFETCH(Reply, reply);
    QFETCH(bool, kept);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("abbild.dmg"));
    m_https.server().setReply(QStringLiteral("/abbild.dmg"), reply);

    const auto answer
        = QCoro::waitFor(RemoteRequest::download(m_https.server().url(QStringLiteral("/abbild.dmg")), path, {}));

    QCOMPARE(answer.ok(), kept);
    // A download hands its content over in the file only; the body stays empty even on success.
    QVERIFY(answer.body.isEmpty());
    QCOMPARE(QFileInfo::exists(path), kept);
    if (kept) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), reply.body);
    } else if (answer.status == 0) {
        // Without a usable reply, as in the transfer that breaks off, the error text has to give
        // the reason.
        QVERIFY(!answer.errorText.isEmpty());
    } else {
        // For an error page the server's own status is passed on, although its body is thrown
        // away.
        QCOMPARE(answer.status, reply.status);
    }
}

void TestRemoteRequest::downloadNeverWritesThroughAnExistingName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("ziel"));
    const QString link = dir.filePath(QStringLiteral("abbild.dmg"));
    // The target does not exist, so the link dangles. A plain existence check follows links and
    // would call the name free, and opening it for writing would then create the target.
    QVERIFY(QFile::link(target, link));
    m_https.server().setReply(QStringLiteral("/abbild.dmg"), HttpsFixture::reply(200, "Inhalt"));
    const int before = m_https.server().requestCount(QStringLiteral("/abbild.dmg"));

    const auto answer
        = QCoro::waitFor(RemoteRequest::download(m_https.server().url(QStringLiteral("/abbild.dmg")), link, {}));

    QVERIFY(!answer.ok());
    QVERIFY(answer.errorText.startsWith(QStringLiteral("Die Datei „")));
    // The name is checked before anything is sent, so the server's count does not move. The
    // difference is needed because the test before uses the same path.
    QCOMPARE(m_https.server().requestCount(QStringLiteral("/abbild.dmg")), before);
    QVERIFY(!QFileInfo::exists(target));
    // isSymLink() looks at the link itself, so this shows that it was neither removed nor replaced
    // by a file.
    QVERIFY(QFileInfo(link).isSymLink());
}

void TestRemoteRequest::aConnectionEndedBeforeTheAnnouncedLengthFails_data()
{
    QTest::addColumn<bool>("toFile");
    QTest::newRow("in memory") << false;
    QTest::newRow("into a file") << true;
}

// A server (Qt's own this time) that announces a length, sends less and closes the connection in
// the ordinary way. Qt's HTTP reader takes a connection that is found closed with nothing left to
// read, while it reads a body, as the end of a body sent without a length: status 200, no error,
// whatever the announced length said. Whether a run gets there or to an error depends on when the
// close is noticed; either way the answer must be a failure.
// A body shorter than announced is a failed attempt: nothing of it is handed on or kept.
void verifyCutShort(const RemoteRequest::Answer& answer, const QString& path)
{
    // A failed check returns only from this helper, not from the test that called it, so callers
    // should have nothing left to do that depends on it.
    QVERIFY2(!answer.ok(), "a body cut short counted complete");
    // The server did send status 200, but it must not be reported for a body that is incomplete.
    QCOMPARE(answer.status, 0);
    // Which of the two a run sees depends on when the end of the connection is noticed.
    QVERIFY2(answer.errorText == QStringLiteral("Die Übertragung ist vorzeitig abgebrochen.")
            || answer.errorText == QStringLiteral("Der Server hat die Verbindung vorzeitig beendet."),
        qPrintable(answer.errorText));
    QVERIFY(answer.body.isEmpty());
    // In the rows that keep the body in memory nothing is written to this path, so the check
    // matters only for downloads.
    QVERIFY(!QFileInfo::exists(path));
}

void TestRemoteRequest::aConnectionEndedBeforeTheAnnouncedLengthFails()
{
    QFETCH(bool, toFile);

    QTemporaryDir certificates;
    QString certificatePath;
    QString keyPath;
    // This server gets a certificate of its own, separate from the fixture's, and the client is
    // told about it through the hook below.
    QVERIFY(TestSupport::TestServer::makeCertificate(certificates.path(), &certificatePath, &keyPath));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate::fromPath(certificatePath).value(0));
    QFile keyFile(keyPath);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    QSslServer server;
    server.setSslConfiguration(tls);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The setting holds for the whole process, which is why the fixture's trust is switched on
    // again right after the request.
    RemoteRequest::setExtraCaCertificatesForTesting({QSslCertificate::fromPath(certificatePath).value(0).toPem()});

    // 3145728 bytes are sent, while the header announces 105 more.
    const QByteArray body(3 * 1048576, 'k');
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&] {
        auto* socket = qobject_cast<QSslSocket*>(server.nextPendingConnection());
        // The reply waits for the blank line that ends the request header; a GET request has no
        // body after it.
        QObject::connect(socket, &QIODevice::readyRead, socket, [socket, &body] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                + QByteArray::number(body.size() + 105) + "\r\n\r\n" + body);
            // Lets the data already written go out before closing, so the client sees an orderly
            // end and not a reset connection.
            socket->disconnectFromHost();
        });
    });

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abbild"));
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/abbild").arg(server.serverPort()));
    const auto answer = toFile ? TestSupport::await(RemoteRequest::download(url, path, {})) : get(url);
    // Stands before the checks, so it is done whatever they find.
    m_https.trust(true);

    verifyCutShort(answer, path);
}

void TestRemoteRequest::largeBodiesArriveWholeOrFail_data()
{
    QTest::addColumn<int>("truncateAfter");
    QTest::addColumn<bool>("toFile");

    // 20 MiB and a little: bodies of this size arrived cut at their last MiB boundary.
    QTest::newRow("whole, in memory") << -1 << false;
    QTest::newRow("whole, into a file") << -1 << true;
    // 20 * 1048576 is 20971520, and the body has 20971625 bytes, so just the last 105 are missing.
    // A loss this small is easily overlooked without comparing lengths.
    QTest::newRow("cut at a MiB boundary, in memory") << 20 * 1048576 << false;
    QTest::newRow("cut at a MiB boundary, into a file") << 20 * 1048576 << true;
}

void TestRemoteRequest::largeBodiesArriveWholeOrFail()
{
    QFETCH(int, truncateAfter);
    QFETCH(bool, toFile);

    QByteArray body(20971625, 'b');
    // Every 4093rd byte gets a running number: 0 at 0, 1 at 4093, 2 at 8186. The step does not
    // divide a MiB, so a block that was lost, doubled or moved does not look like its neighbours.
    for (qsizetype i = 0; i < body.size(); i += 4093)
        body[i] = char(i / 4093);
    Reply reply = HttpsFixture::reply(200, body, "application/octet-stream");
    reply.truncateAfter = truncateAfter;
    m_https.server().setReply(QStringLiteral("/gross"), reply);
    const QUrl url = m_https.server().url(QStringLiteral("/gross"));
    RemoteRequest::Options options;
    // Well above the 20 MiB of the body, so the size limit cannot be what makes a row fail.
    options.maximumBytes = 64 * 1048576;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gross"));
    const auto answer = toFile ? TestSupport::await(RemoteRequest::download(url, path, options)) : get(url, options);
    if (truncateAfter >= 0) {
        verifyCutShort(answer, path);
        return;
    }
    QVERIFY2(answer.ok(), qPrintable(answer.errorText));
    if (toFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == body);
    } else {
        // Compares the content and not just the size, since pieces in the wrong order would still
        // add up to the right length.
        QVERIFY(answer.body == body);
    }
}

void TestRemoteRequest::bodiesBeyondTheLimitFail_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("toFile");
    QTest::addColumn<bool>("ok");

    // The limit itself is still allowed: 65536 bytes pass, 65537 do not.
    QTest::newRow("at the limit") << 65536 << false << false << true;
    QTest::newRow("one byte beyond, announced") << 65537 << false << false << false;
    // No length is announced, so the excess can only be noticed while the body is being read.
    QTest::newRow("far beyond, without a length") << 1048576 << true << false << false;
    QTest::newRow("far beyond, into a file") << 1048576 << false << true << false;
}

void TestRemoteRequest::bodiesBeyondTheLimitFail()
{
    QFETCH(int, size);
    QFETCH(bool, chunked);
    QFETCH(bool, toFile);
    QFETCH(bool, ok);

    Reply reply = HttpsFixture::reply(200, QByteArray(size, 'g'), "application/octet-stream");
    reply.withoutContentLength = chunked;
    m_https.server().setReply(QStringLiteral("/begrenzt"), reply);
    RemoteRequest::Options options;
    options.maximumBytes = 65536;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("begrenzt"));
    const QUrl url = m_https.server().url(QStringLiteral("/begrenzt"));

    const auto answer = toFile ? TestSupport::await(RemoteRequest::download(url, path, options)) : get(url, options);

    QCOMPARE(answer.ok(), ok);
    if (ok) {
        // Enough for the one row that succeeds, which reads into memory. A successful row with
        // toFile would have to look at the file instead, because a download leaves the body empty.
        QCOMPARE(answer.body.size(), size);
        return;
    }
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.errorText, QStringLiteral("Die Antwort des Servers ist ungewöhnlich groß und wurde verworfen."));
    // The part received before the limit was passed is dropped too, in memory as well as on disk.
    QVERIFY(answer.body.isEmpty());
    QVERIFY(!QFileInfo::exists(path));
}

void TestRemoteRequest::plainHttpIsNeverRequested()
{
    // A server of its own, without TLS, so its addresses start with http.
    TestSupport::TestServer plain;
    plain.setReply(QStringLiteral("/config.json"), HttpsFixture::reply(200, "{}"));
    const auto answer = get(plain.url(QStringLiteral("/config.json")));
    QVERIFY(!answer.ok());
    QVERIFY(!answer.errorText.isEmpty());
    // The scheme is refused before a connection is made. The total can be compared directly,
    // because this server is new and has seen no other test.
    QCOMPARE(plain.requests().size(), 0);
}

void TestRemoteRequest::testCertificateIsTrustedOnlyThroughTheHook()
{
    m_https.server().setReply(QStringLiteral("/vertrauen"), HttpsFixture::reply(200, "ok"));
    // In a full run, earlier tests have already reached this server with the certificate accepted.
    // The request must still fail once the hook is off, so nothing from those connections may
    // carry over.
    m_https.trust(false);
    const auto untrusted = get(m_https.server().url(QStringLiteral("/vertrauen")));
    QVERIFY(!untrusted.ok());
    QCOMPARE(untrusted.status, 0);

    m_https.trust(true);
    // The same address works again as soon as the hook is back, so the failure above was due to
    // the certificate alone.
    QVERIFY(get(m_https.server().url(QStringLiteral("/vertrauen"))).ok());
}

void TestRemoteRequest::requestsAskedForTogetherAllArrive()
{
    m_https.server().setReply(QStringLiteral("/early"), HttpsFixture::reply(200, "früh"));
    // Asked for together, as the window's first requests are: they wait for the network library's
    // loading (begun only after the pending pictures) and then all go out.
    std::vector<QCoro::Task<RemoteRequest::Answer>> requests;
    // A QCoro task starts running when it is created, so all three are under way before the first
    // one is awaited.
    for (int i = 0; i < 3; ++i)
        requests.push_back(RemoteRequest::get(m_https.server().url(QStringLiteral("/early")), {}));
    for (QCoro::Task<RemoteRequest::Answer>& request : requests) {
        // Awaiting uses the task up, hence the move. The answers may arrive in any order; the loop
        // only collects them one after another.
        const RemoteRequest::Answer answer = TestSupport::await(std::move(request));
        QVERIFY(answer.ok());
        QCOMPARE(answer.body, QByteArray("früh"));
    }
    // The total works here without a count taken before, because no other test uses this path.
    QCOMPARE(m_https.server().requestCount(QStringLiteral("/early")), 3);
    QVERIFY(NetworkLibrary::preparation().isFinished());
}

// The class with Q_OBJECT is declared in a source file, so the generated moc code has to be
// included after it.
QUILLFERN_TEST_MAIN(TestRemoteRequest)
#include "TestRemoteRequest.moc"
