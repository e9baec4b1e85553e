#include "engine/WinePreheater.h"

#include "engine/EngineManager.h"
#include "planning/PerformanceMonitor.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"
#include "prefix/BottleManager.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>

namespace {

QString dataRoot()
{
    return EngineManager::requireQuillfernDirectory();
}

QString record(const QString& name)
{
    return dataRoot() + QLatin1Char('/') + name;
}

QStringList recordedLines(const QString& name)
{
    return TestSupport::readText(record(name)).split(u'\n', Qt::SkipEmptyParts);
}

enum class Command { exits, hangs };

// Another server of the play prefix, there when the warm-up begins: none, one that ends when waited
// for (a preparation's short-lived server), or one that stays (Steam runs on it).
enum class OtherServer { none, ends, stays };

// Stand-ins for the game engine: `wineserver` records its arguments and, started as the persistent
// server, stays up until it is asked to stop (SIGINT, which it records, or SIGTERM), or exits at
// once with 2 while another server holds the prefix, as Wine's does; `wineserver -w` waits for that
// other server. `wine` records its WINEPREFIX and arguments and exits, or waits to be ended and
// records the terminate request.
void installEngine(Command command, bool withServer = true, OtherServer other = OtherServer::none)
{
    const QString bin = EngineManager::wineCXWineDirectory() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    const QString otherServer = record(QStringLiteral("other-server"));
    if (other != OtherServer::none)
        TestSupport::writeFile(otherServer, other == OtherServer::ends ? "ends" : "stays");
    if (withServer)
        TestSupport::writeScript(EngineManager::wineCXWineserver(),
            QStringLiteral("echo \"$*\" >> '%1'\n"
                           "case \"$1\" in\n"
                           "--persistent*)\n"
                           "  [ -e '%3' ] && exit 2\n"
                           "  trap 'echo angehalten >> \"%2\"; kill $child; exit 0' INT\n"
                           "  trap 'kill $child; exit 0' TERM\n"
                           "  sleep 600 & child=$!\n"
                           "  wait;;\n"
                           "-w)\n"
                           "  grep -q ends '%3' 2>/dev/null && rm -f '%3'\n"
                           "  [ -e '%3' ] && exec sleep 600;;\n"
                           "esac\nexit 0\n")
                .arg(record(QStringLiteral("servers.txt")), record(QStringLiteral("server-ended.txt")), otherServer));
    const QString recordRun
        = QStringLiteral("echo \"$WINEPREFIX $*\" >> '%1'\n").arg(record(QStringLiteral("wine.txt")));
    const QString hang
        = QStringLiteral("trap 'echo beendet >> \"%1\"; kill $child; exit 0' TERM\nsleep 600 & child=$!\nwait\n")
              .arg(record(QStringLiteral("wine.txt")));
    TestSupport::writeScript(
        EngineManager::wineCXWine(), recordRun + (command == Command::hangs ? hang : QStringLiteral("exit 0\n")));
}

} // namespace

// The warm-up of the play prefix's Wine server with stand-in engines, and the quit-time stop with
// stand-ins for the process tools.
class TestWinePreheater : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void warmUpReachesReady();
    void keptServerIsNotStartedTwice();
    void guardsLeaveEverythingAsItWas_data();
    void guardsLeaveEverythingAsItWas();
    void hungCommandIsAskedToEndAndStillReady();
    void missingServerStillRunsTheCommandAndStaysCold();
    void anotherServerIsWaitedFor_data();
    void anotherServerIsWaitedFor();
    void quitStopsTheServerOnlyWhenNoProgramRuns_data();
    void quitStopsTheServerOnlyWhenNoProgramRuns();

private:
    void reset();
    void endServer();
    std::unique_ptr<QTemporaryDir> m_tools;
};

void TestWinePreheater::reset()
{
    WinePreheater::shared().resetForTesting();
}

void TestWinePreheater::endServer()
{
    if (const auto& server = WinePreheater::shared().serverProcess())
        server->sendSignal(SIGTERM);
}

void TestWinePreheater::init()
{
    TestSupport::PrivateHome::reset();
    reset();
    // Made, the prefix manager tells the warm-up which prefix to warm.
    BottleManager::shared();
    EngineManager::shared().setEngineReadyForTesting(true);
    PerformanceMonitor::shared().setRunningForTesting(false);
    m_tools = std::make_unique<QTemporaryDir>();
    // 30 s become 0.3 s.
    Timing::setScale(0.01);
}

void TestWinePreheater::cleanup()
{
    endServer();
    reset();
    EngineManager::shared().setEngineReadyForTesting(false);
    PerformanceMonitor::shared().setRunningForTesting(false);
    SystemTools::resetForTesting();
    Timing::setScale(1.0);
}

void TestWinePreheater::warmUpReachesReady()
{
    installEngine(Command::exits);
    WinePreheater& preheater = WinePreheater::shared();
    QSignalSpy states(&preheater, &WinePreheater::stateChanged);

    preheater.preheat();
    QCOMPARE(preheater.state(), WinePreheater::State::warming);
    // A second warm-up while the first runs changes nothing.
    preheater.preheat();
    QTRY_COMPARE(preheater.state(), WinePreheater::State::ready);
    QCOMPARE(states.size(), 2);
    QVERIFY(preheater.lastPreheat().isValid());

    QCOMPARE(
        recordedLines(QStringLiteral("servers.txt")), QStringList {QStringLiteral("--persistent=900 --foreground")});
    const QString prefix = dataRoot() + QStringLiteral("/Bottles/SteamGames");
    QCOMPARE(recordedLines(QStringLiteral("wine.txt")), QStringList {prefix + QStringLiteral(" cmd /c exit")});
    QVERIFY(preheater.serverProcess() && preheater.serverProcess()->isRunning());
}

void TestWinePreheater::keptServerIsNotStartedTwice()
{
    installEngine(Command::exits);
    WinePreheater& preheater = WinePreheater::shared();
    preheater.preheat();
    QTRY_COMPARE(preheater.state(), WinePreheater::State::ready);
    const qint64 server = preheater.serverProcess()->pid();

    preheater.preheat();
    QCOMPARE(preheater.state(), WinePreheater::State::warming);
    QTRY_COMPARE(preheater.state(), WinePreheater::State::ready);
    QCOMPARE(recordedLines(QStringLiteral("servers.txt")).size(), 1);
    QCOMPARE(recordedLines(QStringLiteral("wine.txt")).size(), 2);
    QCOMPARE(preheater.serverProcess()->pid(), server);

    // Once the kept server has ended, the next warm-up starts a new one.
    endServer();
    QTRY_VERIFY(!preheater.serverProcess()->isRunning());
    preheater.preheat();
    QTRY_COMPARE(preheater.state(), WinePreheater::State::ready);
    QCOMPARE(recordedLines(QStringLiteral("servers.txt")).size(), 2);
    QVERIFY(preheater.serverProcess()->pid() != server);
}

void TestWinePreheater::guardsLeaveEverythingAsItWas_data()
{
    QTest::addColumn<bool>("gameWatched");
    QTest::addColumn<bool>("enginesReady");
    QTest::newRow("a game is being watched") << true << true;
    QTest::newRow("the engines are not installed") << false << false;
}

void TestWinePreheater::guardsLeaveEverythingAsItWas()
{
    QFETCH(bool, gameWatched);
    QFETCH(bool, enginesReady);
    installEngine(Command::exits);
    PerformanceMonitor::shared().setRunningForTesting(gameWatched);
    EngineManager::shared().setEngineReadyForTesting(enginesReady);
    WinePreheater& preheater = WinePreheater::shared();
    QSignalSpy states(&preheater, &WinePreheater::stateChanged);

    // The guard is decided before preheat returns: a warm-up would be under way by now.
    preheater.preheat();
    QCOMPARE(preheater.state(), WinePreheater::State::cold);
    QVERIFY(!preheater.isPreheating());
    QCOMPARE(states.size(), 0);
}

void TestWinePreheater::hungCommandIsAskedToEndAndStillReady()
{
    installEngine(Command::hangs);
    WinePreheater& preheater = WinePreheater::shared();
    preheater.preheat();
    QTRY_COMPARE(preheater.state(), WinePreheater::State::ready);
    QTRY_COMPARE(recordedLines(QStringLiteral("wine.txt")).size(), 2);
    QCOMPARE(recordedLines(QStringLiteral("wine.txt")).last(), QStringLiteral("beendet"));
}

void TestWinePreheater::missingServerStillRunsTheCommandAndStaysCold()
{
    installEngine(Command::exits, false);
    WinePreheater& preheater = WinePreheater::shared();
    QSignalSpy states(&preheater, &WinePreheater::stateChanged);
    preheater.preheat();
    QCOMPARE(preheater.state(), WinePreheater::State::warming);
    QTRY_COMPARE(states.size(), 2);
    QCOMPARE(preheater.state(), WinePreheater::State::cold);
    QVERIFY(!preheater.serverProcess());
    QVERIFY(!preheater.lastPreheat().isValid());
    QCOMPARE(recordedLines(QStringLiteral("wine.txt")).size(), 1);
}

void TestWinePreheater::anotherServerIsWaitedFor_data()
{
    QTest::addColumn<int>("other"); // OtherServer
    QTest::addColumn<QStringList>("serverRuns"); // the wineserver runs, in order
    QTest::addColumn<int>("commands"); // runs of cmd /c exit
    QTest::addColumn<bool>("ready");

    const QString kept = QStringLiteral("--persistent=900 --foreground");
    const QString wait = QStringLiteral("-w");
    QTest::newRow("a preparation's server still holds the prefix: waited for, then the kept one starts")
        << int(OtherServer::ends) << QStringList {kept, wait, kept} << 2 << true;
    QTest::newRow("a server that stays (Steam runs): no kept server, cold")
        << int(OtherServer::stays) << QStringList {kept, wait} << 1 << false;
}

void TestWinePreheater::anotherServerIsWaitedFor()
{
    QFETCH(int, other);
    QFETCH(QStringList, serverRuns);
    QFETCH(int, commands);
    QFETCH(bool, ready);
    installEngine(Command::exits, true, OtherServer(other));
    WinePreheater& preheater = WinePreheater::shared();
    QSignalSpy states(&preheater, &WinePreheater::stateChanged);
    preheater.preheat();
    QTRY_COMPARE(states.size(), 2);
    QCOMPARE(preheater.state(), ready ? WinePreheater::State::ready : WinePreheater::State::cold);
    QCOMPARE(preheater.lastPreheat().isValid(), ready);
    QCOMPARE(preheater.serverProcess() && preheater.serverProcess()->isRunning(), ready);
    QCOMPARE(recordedLines(QStringLiteral("servers.txt")), serverRuns);
    QCOMPARE(recordedLines(QStringLiteral("wine.txt")).size(), commands);
    QVERIFY(!preheater.isPreheating());
}

// The tools report process 11 as one of Wine's services and 12 as another Windows program, each
// with a file in the play prefix and only when the row lists it.
void TestWinePreheater::quitStopsTheServerOnlyWhenNoProgramRuns_data()
{
    QTest::addColumn<bool>("serverStarted");
    QTest::addColumn<bool>("serviceRuns");
    QTest::addColumn<bool>("programRuns");
    QTest::addColumn<bool>("stopped");

    QTest::newRow("a game runs in the play prefix: the server stays") << true << true << true << false;
    QTest::newRow("only Wine's own services run: stopped") << true << true << false << true;
    QTest::newRow("nothing runs: stopped") << true << false << false << true;
    QTest::newRow("no server of ours: nothing is asked") << false << false << false << false;
}

void TestWinePreheater::quitStopsTheServerOnlyWhenNoProgramRuns()
{
    QFETCH(bool, serverStarted);
    QFETCH(bool, serviceRuns);
    QFETCH(bool, programRuns);
    QFETCH(bool, stopped);
    installEngine(Command::exits);
    WinePreheater& preheater = WinePreheater::shared();
    if (serverStarted) {
        preheater.preheat();
        QTRY_COMPARE(preheater.state(), WinePreheater::State::ready);
    }

    const QString prefix = dataRoot() + QStringLiteral("/Bottles/SteamGames");
    const QString asked = m_tools->filePath(QStringLiteral("pgrep-patterns"));
    // pgrep -f -- <pattern>: the services pattern names services.exe, the general one does not.
    QString pgrep = QStringLiteral("echo \"$3\" >> '%1'\ncase \"$3\" in *services*) %2;; *) %3;; esac\n")
                        .arg(asked, serviceRuns ? QStringLiteral("echo 11") : QStringLiteral("exit 1"));
    QStringList all;
    if (serviceRuns)
        all << QStringLiteral("11");
    if (programRuns)
        all << QStringLiteral("12");
    pgrep = pgrep.arg(all.isEmpty() ? QStringLiteral("exit 1")
                                    : QStringLiteral("printf '%1\\n'").arg(all.join(QStringLiteral("\\n"))));
    SystemTools::setForTesting(
        QStringLiteral("pgrep"), TestSupport::writeScript(m_tools->filePath(QStringLiteral("pgrep")), pgrep));
    // lsof -a -p <ids> -Fpn: each asked process holds a file in the play prefix.
    SystemTools::setForTesting(QStringLiteral("lsof"),
        TestSupport::writeScript(m_tools->filePath(QStringLiteral("lsof")),
            QStringLiteral(
                "for id in $(echo \"$3\" | tr ',' ' '); do printf 'p%s\\nn%1/drive_c/x.exe\\n' \"$id\"; done\n")
                .arg(prefix)));

    const std::optional<DetachedProcess> server = preheater.serverProcess();
    TestSupport::await(preheater.stopServerIfIdle());

    if (stopped) {
        // One stop request to the kept server, which is then forgotten.
        QTRY_VERIFY(!server->isRunning());
        QCOMPARE(recordedLines(QStringLiteral("server-ended.txt")), QStringList {QStringLiteral("angehalten")});
        QVERIFY(!preheater.serverProcess());
    } else if (serverStarted) {
        QVERIFY(server->isRunning());
        QCOMPARE(preheater.serverProcess()->pid(), server->pid());
    } else {
        QVERIFY(!QFileInfo::exists(asked));
    }
    // Stopping starts no server program of its own.
    QCOMPARE(recordedLines(QStringLiteral("servers.txt")).size(), serverStarted ? 1 : 0);
}

QUILLFERN_TEST_MAIN(TestWinePreheater)
#include "TestWinePreheater.moc"
