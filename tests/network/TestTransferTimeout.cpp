/*
 * Runs requests through a real QNetworkAccessManager against a local test server to pin both sides
 * of a transfer limit: a silent server is given up no earlier than the limit, and an answer inside
 * the limit comes through whole. Each test sets the reply for a path, fetches it with get(), and
 * judges the error, body or elapsed time returned.
 */
#include "network/TransferTimeout.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using TestSupport::TestServer;

class TestTransferTimeout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_server = std::make_unique<TestServer>(); }
    void cleanupTestCase() { m_server.reset(); }

    void silentServerIsLeftNoEarlierThanTheLimit_data();
    void silentServerIsLeftNoEarlierThanTheLimit();
    void answerWithinTheLimitArrives();

private:
    struct Result {
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        qint64 elapsedNs = 0;
    };

    // The clock starts before the request is sent, so the measured time covers the whole watched
    // span. A reply that has already finished is not waited for, as its signal would not come
    // again.
    Result get(const QUrl& url, std::chrono::milliseconds limit)
    {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(url)));
        TransferTimeout::watch(reply.get(), limit);
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(20000);
        Result result;
        result.elapsedNs = clock.nsecsElapsed();
        result.error = reply->error();
        result.body = reply->readAll();
        return result;
    }

    QNetworkAccessManager m_network;
    std::unique_ptr<TestServer> m_server; // one for all: its end waits for every delayed answer
};

void TestTransferTimeout::silentServerIsLeftNoEarlierThanTheLimit_data()
{
    QTest::addColumn<int>("limitMs");
    QTest::newRow("50 ms") << 50;
    QTest::newRow("400 ms") << 400;
    QTest::newRow("700 ms") << 700;
}

void TestTransferTimeout::silentServerIsLeftNoEarlierThanTheLimit()
{
    QFETCH(int, limitMs);
    TestServer::Reply silent;
    silent.body = "zu spät";
    // Longer than the largest limit of 700 ms, so in every row the limit ends the request and not
    // the answer.
    silent.delayMs = 1000;
    m_server->setReply(QStringLiteral("/still"), silent);

    for (int run = 0; run < 4; ++run) {
        const Result result = get(m_server->url(QStringLiteral("/still")), std::chrono::milliseconds(limitMs));
        QCOMPARE(result.error, QNetworkReply::OperationCanceledError);
        // Compared in nanoseconds, so rounding hides no early end: 50 ms must reach 50000000. The
        // cast precedes the multiplication because an int would overflow from 2148 ms on.
        QVERIFY2(result.elapsedNs >= qint64(limitMs) * 1000000,
            qPrintable(QStringLiteral("run %1 ended after %2 ms").arg(run).arg(result.elapsedNs / 1e6)));
    }
}

void TestTransferTimeout::answerWithinTheLimitArrives()
{
    TestServer::Reply prompt;
    prompt.body = "rechtzeitig";
    prompt.delayMs = 100;
    m_server->setReply(QStringLiteral("/bald"), prompt);

    const Result result = get(m_server->url(QStringLiteral("/bald")), 2s);
    QCOMPARE(result.error, QNetworkReply::NoError);
    QCOMPARE(result.body, QByteArray("rechtzeitig"));
}

QUILLFERN_TEST_MAIN(TestTransferTimeout)
#include "TestTransferTimeout.moc"
