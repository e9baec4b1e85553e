#include "engine/WinePreheater.h"

#include "engine/EngineManager.h"
#include "engine/ProcessRunner.h"
#include "engine/WineProcessQuery.h"
#include "platform/ExtendedRegex.h"
#include "prefix/BottleManager.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

QString commandLine(qint64 pid)
{
    QByteArray bytes = TestSupport::readBytes(QStringLiteral("/proc/%1/cmdline").arg(pid));
    bytes.replace('\0', ' ');
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace

// The warm-up and the quit-time stop with the real game engine (Debian's Wine) in a copy of a booted
// prefix placed as the play prefix.
class TestWinePreheaterWine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void warmServerOutlivesAGameAndStopsWhenNoneRuns_data();
    void warmServerOutlivesAGameAndStopsWhenNoneRuns();
    void warmUpRightAfterWineRanKeepsAServer();

private:
    std::unique_ptr<TestSupport::WinePrefix> m_prefix;
};

void TestWinePreheaterWine::init()
{
    TestSupport::PrivateHome::reset();
    QVERIFY(TestSupport::installEngines(EngineManager::requireQuillfernDirectory()));
    EngineManager::shared().setEngineReadyForTesting(true);
    // Made, the prefix manager tells the warm-up which prefix to warm.
    BottleManager::shared();
    m_prefix = std::make_unique<TestSupport::WinePrefix>(BottleManager::bottlesDir() + QStringLiteral("/SteamGames"));
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->errorString()));
}

void TestWinePreheaterWine::cleanup()
{
    m_prefix.reset();
    EngineManager::shared().setEngineReadyForTesting(false);
}

void TestWinePreheaterWine::warmServerOutlivesAGameAndStopsWhenNoneRuns_data()
{
    QTest::addColumn<bool>("byHostPath");
    QTest::newRow("a program started by its Windows path in the prefix") << false;
    // As the launch starts a game directly: its host path, a library outside the prefix, the app's
    // own working folder; Linux Wine lists it under that host path.
    QTest::newRow("a game started by its host path from a library outside the prefix") << true;
}

void TestWinePreheaterWine::warmServerOutlivesAGameAndStopsWhenNoneRuns()
{
    QFETCH(bool, byHostPath);
    WinePreheater& preheater = WinePreheater::shared();
    preheater.preheat();
    QTRY_COMPARE_WITH_TIMEOUT(preheater.state(), WinePreheater::State::ready, 120000);
    QVERIFY(preheater.serverProcess() && preheater.serverProcess()->isRunning());
    const DetachedProcess server = *preheater.serverProcess();
    QVERIFY2(
        commandLine(server.pid()).contains(QStringLiteral("--persistent=900")), qPrintable(commandLine(server.pid())));

    // The kept server is used again, not a second one started.
    preheater.preheat();
    QTRY_COMPARE_WITH_TIMEOUT(preheater.state(), WinePreheater::State::ready, 120000);
    QCOMPARE(preheater.serverProcess()->pid(), server.pid());
    QVERIFY(server.isRunning());

    // A game in the play prefix keeps the server at quit.
    const QString windowsPath = QStringLiteral("C:\\Games\\Spiel.exe");
    const QTemporaryDir library;
    const QString hostPath = byHostPath ? library.filePath(QStringLiteral("steamapps/common/Spiel/Spiel.exe"))
                                        : m_prefix->hostPath(windowsPath);
    QVERIFY(TestSupport::WindowsPrograms::install(TestSupport::WindowsPrograms::game(), hostPath));
    std::unique_ptr<QProcess> game = m_prefix->start(byHostPath ? hostPath : windowsPath, {QStringLiteral("--stay=600")});
    const QString shown = byHostPath ? hostPath : windowsPath;
    const QString pattern = QStringLiteral("^") + ExtendedRegex::escape(shown) + QStringLiteral(" ");
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::await(WineProcessQuery::ids(pattern, m_prefix->path())),
        QSet<qint32> {qint32(game->processId())}, 60000);
    TestSupport::await(preheater.stopServerIfIdle());
    QVERIFY(server.isRunning());
    QCOMPARE(game->state(), QProcess::Running);

    // Without it, only Wine's own services are left, and the server is stopped.
    game->kill();
    QVERIFY(game->waitForFinished(30000));
    TestSupport::await(preheater.stopServerIfIdle());
    QTRY_VERIFY_WITH_TIMEOUT(!server.isRunning(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(
        TestSupport::await(WineProcessQuery::ids(QStringLiteral("^C:"), m_prefix->path())), QSet<qint32> {}, 30000);
}

// A preparation that has just run Wine (the registry writes) leaves its short-lived server holding
// the prefix for a few seconds; the kept server must still be there when the warm-up says ready.
void TestWinePreheaterWine::warmUpRightAfterWineRanKeepsAServer()
{
    const QStringList command {QStringLiteral("reg"), QStringLiteral("add"),
        QStringLiteral("HKCU\\Software\\Quillfern"), QStringLiteral("/v"), QStringLiteral("Probe"),
        QStringLiteral("/d"), QStringLiteral("1"), QStringLiteral("/f")};
    const std::optional<ProcessRunner::Environment> environment
        = BottleManager::baseEnvironment(m_prefix->path());
    QCOMPARE(TestSupport::await(ProcessRunner::run(EngineManager::wineCXWine(), command, environment)), 0);

    WinePreheater& preheater = WinePreheater::shared();
    QSignalSpy states(&preheater, &WinePreheater::stateChanged);
    preheater.preheat();
    QTRY_COMPARE_WITH_TIMEOUT(states.size(), 2, 120000);
    QCOMPARE(preheater.state(), WinePreheater::State::ready);
    QVERIFY(preheater.serverProcess() && preheater.serverProcess()->isRunning());
    const qint64 server = preheater.serverProcess()->pid();
    QVERIFY2(commandLine(server).contains(QStringLiteral("--persistent=900")), qPrintable(commandLine(server)));

    TestSupport::await(preheater.stopServerIfIdle());
    QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::isRunning(server), 30000);
}

QUILLFERN_TEST_MAIN(TestWinePreheaterWine)
#include "TestWinePreheaterWine.moc"
