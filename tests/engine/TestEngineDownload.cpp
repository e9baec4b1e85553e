/*
 * Drives the manager's archive download against a local server whose answers are scripted per
 * test, then checks the file, the error, the status lines and the timing. The transfer tests go
 * through download(), which blocks until the coroutine ends and turns a QuillfernError into a
 * return value, while a connection made in init() records each status line with its time. The
 * manager, the remote configuration, the fallback sources and the time scale are shared by the
 * whole process. For that reason init() brings them to a known state and cleanup() undoes the
 * connection, the fallbacks and the scale.
 */
#include "engine/EngineDownload.h"
#include "engine/EngineManager.h"

#include "engine/QuillfernError.h"
#include "platform/Defaults.h"
#include "platform/Timing.h"
#include "remote/AppInfo.h"
#include "remote/RemoteConfig.h"
#include "support/Await.h"
#include "support/PrivateHome.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::TestServer;

namespace {

const QString kPath = QStringLiteral("/engines/wine-staging.tar.xz");

// Pauses of 6 and 9 s take 300 and 450 ms; the 60 s transfer time-out becomes 3 s.
constexpr double kScale = 0.05;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    // A failing QVERIFY only leaves this helper; the test is marked as failed, but its caller
    // carries on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// Something archive-sized: big enough to arrive in several pieces.
QByteArray archiveBytes()
{
    QByteArray bytes;
    // Writes "0 1 2 3 …" until just over 3 MiB. The numbers do not repeat, so a lost, doubled or
    // swapped piece changes the contents, and each call gives the same bytes, so data rows and
    // tests can build them separately.
    for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i)
        bytes += QByteArray::number(i) + ' ';
    return bytes;
}

QByteArray sha256(const QByteArray& bytes)
{
    // The raw 32 bytes, not hex: this is the form in which the download takes its pin.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

TestServer::Reply ok(const QByteArray& body)
{
    TestServer::Reply reply;
    reply.body = body;
    return reply;
}

TestServer::Reply status(int code)
{
    TestServer::Reply reply;
    reply.status = code;
    // A body that is no archive, so an error page saved as the download would show up in the
    // destination file.
    reply.body = "nope";
    reply.contentType = "text/plain";
    return reply;
}

struct Line {
    QString text;
    qint64 atMs;
};

} // namespace

// Lets replies be used as the type of a data column. The macro has to stand outside every
// namespace.
Q_DECLARE_METATYPE(TestSupport::TestServer::Reply)

// The download of one engine archive: three attempts, the pauses and lines between them, progress,
// the status check, the checksum of built-in sources and the finished file replacing the old one.
class TestEngineDownload : public QObject
{
    Q_OBJECT

private:
    EngineManager& engines() { return EngineManager::shared(); }
    QString destination()
    {
        return EngineManager::requireQuillfernDirectory() + QStringLiteral("/wine-staging.tar.xz");
    }

    // Runs the manager's download and hands back its error, if any.
    std::optional<QuillfernError> download(const QUrl& url, std::optional<QByteArray> pin = std::nullopt)
    {
        try {
            // Awaiting rethrows what the download threw. Only a QuillfernError is turned into a
            // value; another exception type would escape and fail the test. Without a pin no
            // checksum is given to the download.
            TestSupport::await(engines().downloadForTesting(url, destination(), std::move(pin)));
        } catch (const QuillfernError& error) {
            return error;
        }
        return std::nullopt;
    }

    // Each status line as it is set, with the time since `clock` started.
    QList<Line> m_lines;
    QElapsedTimer m_clock;
    QMetaObject::Connection m_watch;

private slots:
    void init()
    {
        TestSupport::PrivateHome::reset();
        // Follows the home reset, because the configuration comes from stored defaults and would
        // otherwise keep an address loaded earlier in the process.
        RemoteConfig::shared().reloadForTesting();
        Timing::setScale(kScale);
        // Neither writeFile() nor QFile creates missing folders, so the data root has to exist
        // before a test puts an older archive there.
        QVERIFY(QDir().mkpath(EngineManager::requireQuillfernDirectory()));
        engines().setProgressForTesting(0);
        // Emptied before the connection below is made, so this change is not recorded as a line of
        // the test.
        engines().setStatusMessageForTesting({});
        m_lines.clear();
        m_clock.start();
        // The signal only says that something changed; the text is read from the manager at that
        // moment, together with the time.
        m_watch = connect(&engines(), &EngineManager::statusMessageChanged, this, [this] {
            m_lines.append({engines().statusMessage(), m_clock.elapsed()});
        });
    }

    void cleanup()
    {
        // init() connects anew for each test. Without this, the next test would record each line
        // twice.
        disconnect(m_watch);
        EngineDownload::setFallbacksForTesting(std::nullopt, std::nullopt);
        Timing::setScale(1.0);
    }

    void rejectedThreeTimes()
    {
        TestServer server;
        server.setReply(kPath, status(404));
        // An older archive at the destination, to show below that failed attempts do not touch it.
        writeFile(destination(), "from an earlier run");

        const auto error = download(server.url(kPath));
        // Taken at once, so that the time spent on the checks is not counted into the last pause.
        const qint64 endedMs = m_clock.elapsed();

        QVERIFY(error);
        QCOMPARE(error->message,
            QStringLiteral("Der Download ist dreimal abgebrochen. Prüfe die Internetverbindung und versuche es "
                           "erneut — Quillfern macht dort weiter, wo es aufgehört hat."));
        // The details join the last failure and the address with a line break.
        QCOMPARE(error->details,
            QStringLiteral("Der Server hat den Download abgelehnt (HTTP 404).\n") + server.url(kPath).toString());
        QCOMPARE(error->guideID, QStringLiteral("engine-download"));
        QVERIFY(!error->logName);
        QCOMPARE(server.requestCount(kPath), 3);

        // Three attempts give two lines, as each line announces the attempt to come: none precedes
        // the first and none follows the last.
        QCOMPARE(m_lines.size(), 2);
        QCOMPARE(m_lines.at(0).text, QStringLiteral("Verbindung unterbrochen — neuer Versuch (2 von 3)…"));
        QCOMPARE(m_lines.at(1).text, QStringLiteral("Verbindung unterbrochen — neuer Versuch (3 von 3)…"));
        // Each line is set just before its pause: at least 6 s, then at least 9 s (scaled) pass
        // until the next step. (Timers may fire a little early; 10 % is allowed for that.)
        QVERIFY2(m_lines.at(1).atMs - m_lines.at(0).atMs >= 0.9 * 6 * kScale * 1000, "pause before attempt 2");
        // With the scale of 0.05 the lower bounds are 270 ms for the first pause and 405 ms here.
        // The end time also includes the third request, so only a lower bound can be checked.
        QVERIFY2(endedMs - m_lines.at(1).atMs >= 0.9 * 9 * kScale * 1000, "pause before attempt 3");

        // A rejected download leaves an older file where it was.
        QCOMPARE(readFile(destination()), QByteArray("from an earlier run"));
    }

    void failureThenSuccess_data()
    {
        QTest::addColumn<TestServer::Reply>("first");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<int>("extraRequestsAllowed");
        const QByteArray bytes = archiveBytes();

        QTest::newRow("server error, then the archive") << status(503) << false << 0;
        TestServer::Reply broken = ok(bytes);
        // Ends the transfer after 100000 of more than 3 million bytes, well inside the body.
        broken.truncateAfter = 100000;
        // Qt resends a request on its own when the connection closes before it has read any of
        // the answer, which a loaded machine can make happen: the server may then see one more.
        QTest::newRow("broken transfer, then the archive") << broken << true << 1;
        // This answer is a success as far as HTTP goes. Only the pin can expose it, so the row
        // must be pinned.
        QTest::newRow("another file for a built-in source, then the archive") << ok("not the archive") << true << 0;
    }

    void failureThenSuccess()
    {
        QFETCH(TestServer::Reply, first);
        QFETCH(bool, pinned);
        QFETCH(int, extraRequestsAllowed);
        const QByteArray bytes = archiveBytes();
        TestServer server;
        server.setReplies(kPath, {first, ok(bytes)});

        const auto error = download(server.url(kPath), pinned ? std::optional(sha256(bytes)) : std::nullopt);

        QVERIFY2(!error, error ? qPrintable(error->message + " / " + error->details.value_or(QString())) : "");
        QVERIFY(server.requestCount(kPath) >= 2);
        QVERIFY(server.requestCount(kPath) <= 2 + extraRequestsAllowed);
        // A request that Qt repeats by itself is not an attempt of the download, so there is one
        // line even when the server saw three requests.
        QCOMPARE(m_lines.size(), 1);
        QCOMPARE(m_lines.at(0).text, QStringLiteral("Verbindung unterbrochen — neuer Versuch (2 von 3)…"));
        QCOMPARE(readFile(destination()), bytes);
        // Only the archive lies in the data root: no temporary file is left behind.
        QCOMPARE(QDir(EngineManager::requireQuillfernDirectory()).entryList(QDir::Files | QDir::Hidden),
            QStringList {QStringLiteral("wine-staging.tar.xz")});
    }

    void checksumMismatches_data()
    {
        QTest::addColumn<QList<TestServer::Reply>>("replies");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("lastFailure");
        const QString wrongFile = QStringLiteral("Die geladene Datei ist nicht das erwartete Archiv (die Prüfsumme "
                                                 "stimmt nicht).");

        // The connection is fine; the source serves another file. That is what the user learns.
        QTest::newRow("another file three times: the file is to blame")
            << QList<TestServer::Reply> {ok("a different archive")}
            << QStringLiteral("Die geladene Datei war dreimal nicht das erwartete Archiv. Die Download-Quelle "
                              "liefert gerade eine falsche Datei — versuche es später erneut.")
            << wrongFile;
        // One attempt failed before any file arrived, so "three times the wrong file" would be
        // untrue. The message therefore speaks of the connection, while the details still name the
        // last failure, the checksum.
        QTest::newRow("a broken attempt among them: the connection message stays")
            << QList<TestServer::Reply> {status(503), ok("a different archive")}
            << QStringLiteral("Der Download ist dreimal abgebrochen. Prüfe die Internetverbindung und versuche es "
                              "erneut — Quillfern macht dort weiter, wo es aufgehört hat.")
            << wrongFile;
    }

    void checksumMismatches()
    {
        QFETCH(QList<TestServer::Reply>, replies);
        QFETCH(QString, message);
        QFETCH(QString, lastFailure);
        TestServer server;
        // A list shorter than the three requests goes on with its last reply: {503, wrong file}
        // gives 503, wrong file, wrong file.
        server.setReplies(kPath, replies);

        // The pin belongs to a text the server never sends, so each file it does send has the
        // wrong checksum.
        const auto error = download(server.url(kPath), sha256("the built archive"));

        QVERIFY(error);
        QCOMPARE(error->message, message);
        QCOMPARE(error->details, lastFailure + QLatin1Char('\n') + server.url(kPath).toString());
        QCOMPARE(error->guideID, QStringLiteral("engine-download"));
        QCOMPARE(server.requestCount(kPath), 3);
        // A file with the wrong checksum must not reach the destination, not even after the last
        // attempt.
        QVERIFY(!QFileInfo::exists(destination()));
    }

    void stalledTransferEndsTheAttempt_data()
    {
        QTest::addColumn<int>("stallAfter");
        QTest::newRow("headers, then nothing") << 0;
        QTest::newRow("part of the body, then nothing") << 100000;
    }

    // A server that stops sending without closing: the idle limit (60 s, here 3 s) ends the
    // attempt, which counts as failed, and the next attempt fetches the archive.
    void stalledTransferEndsTheAttempt()
    {
        QFETCH(int, stallAfter);
        const QByteArray bytes = archiveBytes();
        TestServer server;
        TestServer::Reply stalled = ok(bytes);
        stalled.stallAfter = stallAfter;
        server.setReplies(kPath, {stalled, ok(bytes)});

        // Pinned, so that the part received before the stall could not pass as the archive.
        const auto error = download(server.url(kPath), sha256(bytes));
        const qint64 endedMs = m_clock.elapsed();

        QVERIFY2(!error, error ? qPrintable(error->message + " / " + error->details.value_or(QString())) : "");
        QCOMPARE(server.requestCount(kPath), 2);
        // The stall counts as one failed attempt. Its line is set when that attempt ends, so its
        // time must be at least 2700 ms, nine tenths of the scaled 3 s limit.
        QCOMPARE(m_lines.size(), 1);
        QCOMPARE(m_lines.at(0).text, QStringLiteral("Verbindung unterbrochen — neuer Versuch (2 von 3)…"));
        // The first attempt waited for its idle limit before it gave up.
        QVERIFY2(m_lines.at(0).atMs >= 0.9 * 60 * kScale * 1000, "ended before the idle limit");
        QVERIFY(endedMs >= m_lines.at(0).atMs);
        QCOMPARE(readFile(destination()), bytes);
    }

    void progress_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::addColumn<double>("expected");
        QTest::newRow("announced length: written / expected") << true << 1.0;
        QTest::newRow("no Content-Length: progress stays") << false << 0.37;
    }

    void progress()
    {
        QFETCH(bool, withLength);
        QFETCH(double, expected);
        const QByteArray bytes = archiveBytes();
        TestServer server;
        TestServer::Reply reply = ok(bytes);
        reply.withoutContentLength = !withLength;
        server.setReply(kPath, reply);
        // A value that is neither 0 nor 1, so untouched progress can be told from progress that
        // was reset or completed. It is set before the connection below and so does not appear
        // among the values seen.
        engines().setProgressForTesting(0.37);

        QList<double> seen;
        const auto watch
            = connect(&engines(), &EngineManager::progressChanged, this, [&] { seen.append(engines().progress()); });
        const auto error = download(server.url(kPath));
        // The lambda refers to the local list, so the connection must end before this function can
        // return.
        disconnect(watch);

        QVERIFY(!error);
        QCOMPARE(readFile(destination()), bytes);
        QCOMPARE(engines().progress(), expected);
        if (withLength) {
            QVERIFY(!seen.isEmpty());
            // Equal neighbours are allowed; progress must only never go back.
            QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
        } else {
            QVERIFY(seen.isEmpty());
        }
    }

    void replacesAnEarlierFile()
    {
        TestServer server;
        server.setReply(kPath, ok("fresh archive"));
        // Longer than the new contents, so that writing over it without truncating would leave its
        // tail behind.
        writeFile(destination(), "an archive left over from an earlier run, longer than the new one");

        QVERIFY(!download(server.url(kPath)));
        QCOMPARE(readFile(destination()), QByteArray("fresh archive"));
    }

    void requestsCarryTheAppAndNoCookies()
    {
        TestServer server;
        TestServer::Reply first = status(500);
        // The first answer fails and sets a cookie. A client that stored it would send it back
        // with the second attempt, which is why two requests are needed.
        first.headers.insert("Set-Cookie", "session=abc; Path=/");
        server.setReplies(kPath, {first, ok("archive")});

        QVERIFY(!download(server.url(kPath)));

        const auto requests = server.requests();
        QCOMPARE(requests.size(), 2);
        for (const auto& request : requests) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.headers.value("user-agent"), (QStringLiteral("Quillfern/") + AppInfo::version()).toUtf8());
            QVERIFY(!request.headers.contains("cookie"));
        }
    }

    void fileAddressesNeedNoStatus()
    {
        QTemporaryDir source;
        const QString archive = source.filePath(QStringLiteral("winecx.tar.gz"));
        writeFile(archive, archiveBytes());

        // A local file comes without an HTTP status, so the status check must let it pass, while
        // the pin still applies. Its size is known, so progress ends at 1.
        QVERIFY(!download(QUrl::fromLocalFile(archive), sha256(archiveBytes())));
        QCOMPARE(readFile(destination()), archiveBytes());
        QCOMPARE(engines().progress(), 1.0);
    }

    void sourcesPinOnlyTheBuiltInAddress()
    {
        const EngineDownload::Source staging {
            QUrl(QStringLiteral("https://github.com/maker/staging.tar.xz")), sha256("staging")};
        const EngineDownload::Source wineCX {
            QUrl(QStringLiteral("https://github.com/maker/winecx.tar.gz")), sha256("winecx")};
        EngineDownload::setFallbacksForTesting(staging, wineCX);
        // With no engine entry in the configuration, both sources are the fallbacks, pins
        // included.
        QCOMPARE(EngineDownload::stagingSource(), staging);
        QCOMPARE(EngineDownload::wineCXSource(), wineCX);

        // A configuration that names another address for the game engine: that address, unpinned.
        Defaults::shared().setData(QStringLiteral("config.cache"),
            QByteArray("{\"schema\": 1, \"engine\": {\"winecx\": "
                       "{\"url\": \"https://github.com/maker/winecx-27.tar.gz\"}}}"));
        // The stored configuration takes effect with this reload.
        RemoteConfig::shared().reloadForTesting();
        QCOMPARE(EngineDownload::wineCXSource().url, QUrl(QStringLiteral("https://github.com/maker/winecx-27.tar.gz")));
        // The built-in hash belongs to the built-in file. Kept for another address, it would
        // reject each download from there.
        QVERIFY(!EngineDownload::wineCXSource().sha256);
        // The configuration names only the game engine, so the Steam engine keeps its fallback and
        // its pin.
        QCOMPARE(EngineDownload::stagingSource(), staging);
    }
};

QUILLFERN_TEST_MAIN(TestEngineDownload)
#include "TestEngineDownload.moc"
