/*
 * Tests the process-wide QuillfernApp object: the open file limit it raises, the requests its
 * launch task sends, and a quit that ends exactly once. A local HTTPS server answers in place of
 * the real one; init() points AppInfo at it and cleanup() takes that address back. The launch test
 * compares the paths the server received with the accepted legal version, and the quit test swaps
 * the process exit for a counter so that the program lives on to check it.
 */
#include "app/QuillfernApp.h"

#include "AppFixture.h"
#include "app/AppWindow.h"
#include "remote/AppInfo.h"
#include "remote/HttpsFixture.h"
#include "remote/Updater.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QSignalSpy>

#include <sys/resource.h>

// The application object itself: this test program runs with it in place of a plain QApplication.
class TestQuillfernApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void theOpenFileLimitIsRaisedBeforeAnythingRuns();
    void theLaunchTaskWaitsForTheLegalTexts_data();
    void theLaunchTaskWaitsForTheLegalTexts();
    // Last: a quit happens once per process.
    void closingTheWindowQuitsOnceWithoutAServerToStop();

private:
    // The cast holds because QUILLFERN_TEST_MAIN_WITH at the end names QuillfernApp as the
    // application class.
    QuillfernApp& app() { return *static_cast<QuillfernApp*>(QCoreApplication::instance()); }

    HttpsFixture m_https;
};

void TestQuillfernApp::initTestCase()
{
    QVERIFY(m_https.start());
    TestSupport::TestServer& server = m_https.server();
    server.setReply(QStringLiteral("/config.json"), HttpsFixture::reply(200, R"({"schema": 1})"));
    // The update check gets a 404, and the ping is still expected after it: a failed check doesn't
    // stop the launch task.
    server.setReply(QStringLiteral("/appcast.json"), HttpsFixture::reply(404, "{}"));
    server.setReply(QStringLiteral("/api/ping"), HttpsFixture::reply(200, "{}"));
}

void TestQuillfernApp::init()
{
    AppFixture::reset();
    Updater::shared().reloadForTesting();
    AppInfo::setServerRootForTesting(m_https.server().url(QStringLiteral("/")).toString());
}

void TestQuillfernApp::cleanup()
{
    AppInfo::setServerRootForTesting(std::nullopt);
    AppFixture::reset();
}

void TestQuillfernApp::theOpenFileLimitIsRaisedBeforeAnythingRuns()
{
    rlimit limit {};
    // A hard limit of 4,096 asks for 4,096 here, and one of 1,048,576 asks for 10,240.
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Every value tried is at least 10,240, each capped at the hard limit.
    QVERIFY(limit.rlim_cur >= std::min<rlim_t>(limit.rlim_max, 10240));
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Quillfern"));
}

void TestQuillfernApp::theLaunchTaskWaitsForTheLegalTexts_data()
{
    QTest::addColumn<int>("legalVersion");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("first start: nothing goes out") << 0 << QStringList {};
    QTest::newRow("an older legal version: nothing goes out") << 3 << QStringList {};
    QTest::newRow("accepted: configuration, update check, ping, in this order")
        << 4
        << QStringList {QStringLiteral("/config.json"), QStringLiteral("/appcast.json"), QStringLiteral("/api/ping")};
}

void TestQuillfernApp::theLaunchTaskWaitsForTheLegalTexts()
{
    QFETCH(int, legalVersion);
    QFETCH(QStringList, requests);
    // The version is written straight to the stored settings, so Consent has to reload before it
    // sees it.
    Defaults::shared().setInteger(QStringLiteral("consent.legalVersion"), legalVersion);
    Consent::shared().reloadForTesting();
    // Analytics is on in all three rows, so a missing ping comes from the legal version and not
    // from this switch.
    Consent::shared().setAnalyticsEnabled(true);
    // The server keeps its requests across rows; counting from here leaves out those of earlier
    // rows.
    const qsizetype before = m_https.server().requests().size();

    TestSupport::await(QuillfernApp::launch());
    QStringList paths;
    for (const TestSupport::TestServer::Request& request : m_https.server().requests().mid(before))
        paths << request.path;
    QCOMPARE(paths, requests);
}

void TestQuillfernApp::closingTheWindowQuitsOnceWithoutAServerToStop()
{
    int exits = 0;
    app().setExitForTesting([&] { ++exits; });
    QSignalSpy finished(&app(), &QuillfernApp::quitFinished);
    app().start();
    AppWindow* window = app().window();
    QVERIFY(window && window->isVisible());

    // Closing hides the window and marks the quit at once, while the exit follows through the
    // event loop and is therefore awaited.
    window->close();
    QVERIFY(app().isQuitting());
    QVERIFY(!window->isVisible());
    QTRY_COMPARE(exits, 1);
    QCOMPARE(finished.size(), 1);

    // A second request while quitting (the quit item, another close) changes nothing.
    app().requestQuit();
    emit window->quitRequested();
    // Gives a second exit the chance to arrive before the counter is read again.
    QCoreApplication::processEvents();
    QCOMPARE(exits, 1);
}

QUILLFERN_TEST_MAIN_WITH(TestQuillfernApp, QuillfernApp)
#include "TestQuillfernApp.moc"
