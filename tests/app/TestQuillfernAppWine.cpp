/*
 * Checks a quit while a game runs under Wine. The preheater first brings up the kept Wine server,
 * then a fake game that stays for 600 s starts in the play prefix, and the quit is requested with
 * the exit replaced by a counter. The game is looked for in two ways, through its QProcess and
 * through WineProcessQuery, before and after the quit.
 */
#include "app/QuillfernApp.h"

#include "AppFixture.h"
#include "engine/EngineManager.h"
#include "engine/WinePreheater.h"
#include "engine/WineProcessQuery.h"
#include "platform/ExtendedRegex.h"
#include "prefix/BottleManager.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include <QProcess>

// Quitting with the real game engine (Debian's Wine): a game that runs in the play prefix keeps
// running, and so does the kept Wine server it needs.
class TestQuillfernAppWine : public QObject
{
    Q_OBJECT

private slots:
    void quitLeavesARunningGameAlive();
};

void TestQuillfernAppWine::quitLeavesARunningGameAlive()
{
    AppFixture::reset();
    QVERIFY(TestSupport::installEngines(EngineManager::requireQuillfernDirectory()));
    EngineManager::shared().refreshStatus();
    QVERIFY(EngineManager::shared().isEngineReady());
    TestSupport::WinePrefix prefix(BottleManager::bottlesDir() + QStringLiteral("/SteamGames"));
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));

    WinePreheater& preheater = WinePreheater::shared();
    // The server has to be ready before the game starts, so that the quit meets a kept server that
    // is in use.
    preheater.preheat();
    QTRY_COMPARE_WITH_TIMEOUT(preheater.state(), WinePreheater::State::ready, 120000);

    const QString windowsPath = QStringLiteral("C:\\Games\\Spiel.exe");
    QVERIFY(TestSupport::WindowsPrograms::install(TestSupport::WindowsPrograms::game(), prefix.hostPath(windowsPath)));
    std::unique_ptr<QProcess> game = prefix.start(windowsPath, {QStringLiteral("--stay=600")});
    // The path holds backslashes and a dot, which mean something else in a regular expression, so
    // it is escaped. The query has to find exactly the process started above: its command line
    // begins with the Windows path.
    const QString pattern = QStringLiteral("^") + ExtendedRegex::escape(windowsPath);
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::await(WineProcessQuery::ids(pattern, prefix.path())),
        QSet<qint32> {qint32(game->processId())}, 60000);

    auto& app = *static_cast<QuillfernApp*>(QCoreApplication::instance());
    int exits = 0;
    app.setExitForTesting([&] { ++exits; });
    app.requestQuit();
    // The quit ends while the game runs on: it does not wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(exits, 1, 60000);
    QCOMPARE(game->state(), QProcess::Running);
    // QProcess learns of an exit through the event loop and could still say Running, so the
    // system's processes are asked as well.
    QCOMPARE(
        TestSupport::await(WineProcessQuery::ids(pattern, prefix.path())), QSet<qint32> {qint32(game->processId())});

    // The game would stay for up to ten minutes, so it is ended and awaited before the prefix goes
    // out of scope.
    game->kill();
    QVERIFY(game->waitForFinished(30000));
}

QUILLFERN_TEST_MAIN_WITH(TestQuillfernAppWine, QuillfernApp)
#include "TestQuillfernAppWine.moc"
