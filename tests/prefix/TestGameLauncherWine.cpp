#include "prefix/BottleManager.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "planning/CrashSentry.h"
#include "planning/OverlayPanel.h"
#include "planning/PerfSettings.h"
#include "planning/PerformanceMonitor.h"
#include "platform/Defaults.h"
#include "platform/Timing.h"
#include "prefix/GameLauncher.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"
#include "steam/SteamApp.h"
#include "LaunchRecorders.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

using namespace TestSupport;

namespace {

QStringList clientCommandLines()
{
    return WindowsPrograms::recordedCommandLines(SteamApp::steamExe());
}

QStringList applaunches()
{
    return readText(SteamApp::steamFolder() + QStringLiteral("/logs/applaunch_log.txt"))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Games started with the game engine built from Debian's Wine in a copy of a booted prefix placed as
// the play prefix: the fake game started directly and confirmed, a game that ends at once, and the
// way through the fake Steam client, which runs under the test's own X server.
class TestGameLauncherWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void directStartIsConfirmed_data();
    void directStartIsConfirmed();
    void gameThatEndsAtOnce();
    void startThroughSteam();

private:
    // The fake game as "<folder>/<name>.exe", by default in "C:\Games\<name>" of the play prefix,
    // with its settings.
    SteamGame placeGame(const QString& appID, const QString& name, const QMap<QString, QString>& settings = {},
        const QString& folder = {});
    QString executableOf(const SteamGame& game) const;

    std::unique_ptr<WinePrefix> m_prefix;
    std::unique_ptr<RecordingPanel> m_panel;
    std::unique_ptr<QTemporaryDir> m_otherDrive;
};

void TestGameLauncherWine::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "Steam's window must show: the test runs under xvfb-run");
}

void TestGameLauncherWine::init()
{
    PrivateHome::reset();
    Timing::setScale(1);
    BottleManager::shared().forgetPlayHostPreparedForTesting();
    QVERIFY(installEngines(EngineManager::requireQuillfernDirectory()));
    m_prefix = std::make_unique<WinePrefix>(BottleManager::playHost());
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->errorString()));
    m_panel = std::make_unique<RecordingPanel>();
    OverlayPanel::install(m_panel.get());
}

void TestGameLauncherWine::cleanup()
{
    PerformanceMonitor::shared().stop();
    m_prefix.reset();
    BottleManager& bottles = BottleManager::shared();
    for (const DetachedProcess& process : bottles.runningProcesses())
        process.sendSignal(SIGKILL);
    bottles.forgetRunningProcessesForTesting();
    bottles.setActivity(QString());
    SteamApp::shared().forgetRunningProcessesForTesting();
    SteamApp::shared().setActivity(QString());
    SteamApp::shared().setPendingGraphics({});
    OverlayPanel::install(nullptr);
    m_panel.reset();
    m_otherDrive.reset();
    Timing::setScale(1);
}

SteamGame TestGameLauncherWine::placeGame(
    const QString& appID, const QString& name, const QMap<QString, QString>& settings, const QString& where)
{
    const QString folder = where.isEmpty() ? m_prefix->hostPath(QStringLiteral("C:\\Games\\") + name) : where;
    const QString executable = folder + QLatin1Char('/') + name + QStringLiteral(".exe");
    [&] {
        QVERIFY(WindowsPrograms::install(WindowsPrograms::game(), executable));
        QVERIFY(WindowsPrograms::configure(executable, settings));
    }();
    return SteamGame {appID, name, folder};
}

QString TestGameLauncherWine::executableOf(const SteamGame& game) const
{
    return game.installDir + QLatin1Char('/') + game.name + QStringLiteral(".exe");
}

void TestGameLauncherWine::directStartIsConfirmed_data()
{
    QTest::addColumn<QString>("library"); // where the game's folder lies
    QTest::newRow("in the play prefix") << QStringLiteral("prefix");
    QTest::newRow("in another prefix's Steam library") << QStringLiteral("other prefix");
    QTest::newRow("in a library folder on another drive") << QStringLiteral("other drive");
    QTest::newRow("behind the shared-library link") << QStringLiteral("shared link");
}

// Started as the launch starts it: by its host path, with no working folder of its own, so Wine
// leaves it in the app's folder; only in the first row does its folder lie in the play prefix.
void TestGameLauncherWine::directStartIsConfirmed()
{
    QFETCH(QString, library);
    const QString steamapps = QStringLiteral("/drive_c/Program Files (x86)/Steam/steamapps");
    const QString otherLibrary = BottleManager::bottlesDir() + QStringLiteral("/Main") + steamapps;
    QString folder;
    if (library == QStringLiteral("other prefix")) {
        folder = otherLibrary + QStringLiteral("/common/Spiel");
    } else if (library == QStringLiteral("other drive")) {
        m_otherDrive = std::make_unique<QTemporaryDir>();
        folder = m_otherDrive->filePath(QStringLiteral("SteamLibrary/steamapps/common/Spiel"));
    } else if (library == QStringLiteral("shared link")) {
        QVERIFY(QDir().mkpath(otherLibrary + QStringLiteral("/common")));
        const QString link = m_prefix->path() + steamapps;
        QVERIFY(QDir().mkpath(QFileInfo(link).path()));
        QVERIFY(QFile::link(otherLibrary, link));
        folder = link + QStringLiteral("/common/Spiel");
    }
    const SteamGame game = placeGame(QStringLiteral("3000"), QStringLiteral("Spiel"), {}, folder);
    QVERIFY(!QDir::currentPath().startsWith(m_prefix->path()));
    const QString redist = game.installDir + QStringLiteral("/_CommonRedist/vcredist/VC_redist.x64.exe");
    QVERIFY(WindowsPrograms::install(WindowsPrograms::runtimeInstaller(), redist));
    Defaults::shared().setBool(GamePreferences::key(game.appID, QStringLiteral("viaSteam")), false);
    PerfSettings::setOverlayStyle(OverlayStyle::quillfern);
    StatusLines status;

    await(BottleManager::shared().launchGame(game));

    QCOMPARE(status.texts.mid(status.texts.size() - 3),
        (QStringList {QStringLiteral("Spiel wird gestartet…"), QStringLiteral("Spiel startet…"), QString()}));
    // The game knows its app id from both places Steam's library looks.
    QCOMPARE(readBytes(game.installDir + QStringLiteral("/steam_appid.txt")), QByteArray("3000"));
    // Wine counts the game as the prefix's from its first contact with the server, a moment before
    // the program itself runs and records its start.
    QTRY_COMPARE_WITH_TIMEOUT(WindowsPrograms::recordedCommandLines(executableOf(game)).size(), 1, 30000);
    // Its working folder is the last of its records.
    QTRY_VERIFY_WITH_TIMEOUT(!WindowsPrograms::recordedWorkingDirectory(executableOf(game)).isEmpty(), 30000);
    const QMap<QString, QString> environment = WindowsPrograms::recordedEnvironment(executableOf(game));
    QCOMPARE(environment.value(QStringLiteral("SteamAppId")), QStringLiteral("3000"));
    QCOMPARE(environment.value(QStringLiteral("SteamGameId")), QStringLiteral("3000"));
    QCOMPARE(environment.value(QStringLiteral("WINEDLLOVERRIDES")),
        GameLauncher::environment(*BottleManager::shared().lastPlan(), game.appID)
            .value(QStringLiteral("WINEDLLOVERRIDES")));
    QCOMPARE(WindowsPrograms::recordedCommandLines(executableOf(game)).size(), 1);
    // The runtime it brought ran once, silently, before the game.
    const QStringList installs = WindowsPrograms::recordedCommandLines(redist);
    QCOMPARE(installs.size(), 1);
    QVERIFY2(installs.first().endsWith(QStringLiteral(" /install /quiet /norestart")), qPrintable(installs.first()));
    QVERIFY(QFileInfo::exists(GameLauncher::runtimeMarker(game.appID)));
    // Confirmed and handed over.
    QVERIFY(!Defaults::shared().array(QStringLiteral("sentry.3000.pending")));
    QCOMPARE(Defaults::shared().integer(QStringLiteral("sentry.3000.failures")), std::optional<qint64>(0));
    QVERIFY(PerformanceMonitor::shared().isRunning());
    // The session's monitor sees the game as Wine shows it.
    QTRY_VERIFY_WITH_TIMEOUT(PerformanceMonitor::shared().lastLaunchSeconds(), 30000);
    QVERIFY(Defaults::shared().real(QStringLiteral("history.3000.last")));
    QCOMPARE(m_panel->calls, QStringList {QStringLiteral("show")});
    // It runs in the folder it was started from, outside the prefix's drive.
    QVERIFY2(!WindowsPrograms::recordedWorkingDirectory(executableOf(game)).startsWith(QStringLiteral("C:")),
        qPrintable(WindowsPrograms::recordedWorkingDirectory(executableOf(game))));
}

void TestGameLauncherWine::gameThatEndsAtOnce()
{
    const QString says = QStringLiteral("Spiel: keine passende Grafikkarte gefunden");
    const SteamGame game = placeGame(QStringLiteral("3100"), QStringLiteral("Spiel"),
        {{QStringLiteral("exit"), QStringLiteral("3")}, {QStringLiteral("say"), says}});
    Defaults::shared().setBool(GamePreferences::key(game.appID, QStringLiteral("viaSteam")), false);
    // The plan turns on a risky switch, and the game failed once before.
    GamePreferences::setIdentity(QStringLiteral("geForceRTX"), game.appID);
    Defaults::shared().setInteger(QStringLiteral("sentry.3100.failures"), 1);
    // The prefix's Wine server stays up, so the game's short life ends well before the first look,
    // 4 s after the start here.
    await(BottleManager::shared().ensurePlayHost());
    const std::optional<ProcessRunner::Environment> serverEnvironment
        = BottleManager::baseEnvironment(BottleManager::playHost());
    await(ProcessRunner::run(EngineManager::wineCXWineserver(), {QStringLiteral("-p")}, serverEnvironment, std::nullopt,
        std::nullopt, 60.0));
    Timing::setScale(8);
    // Only the first look must wait that long; the fifteen after it find nothing either way and
    // need not take a minute. The scale drops once the first pause has begun ("startet…" is set
    // right before it, and the pause keeps the length it began with).
    QObject firstLook;
    connect(&BottleManager::shared(), &BottleManager::activityChanged, &firstLook, [] {
        if (BottleManager::shared().activity().endsWith(QStringLiteral(" startet…")))
            QTimer::singleShot(0, [] { Timing::setScale(0.05); });
    });

    try {
        await(BottleManager::shared().launchGame(game));
        QFAIL("a game that ended at once counted as started");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message,
            QStringLiteral("Spiel ließ sich nicht starten. Quillfern hat „")
                + CrashSentry::title(QStringLiteral("spoof"))
                + QStringLiteral("“ für dieses Spiel abgeschaltet — versuch es gleich noch einmal."));
        QVERIFY2(
            error.details && error.details->endsWith(says), qPrintable(error.details.value_or(QStringLiteral("-"))));
        QCOMPARE(error.logName, std::optional(QStringLiteral("game-3100")));
        QCOMPARE(error.guideID, std::optional(QStringLiteral("spiel-startet-nicht")));
    }
    QCOMPARE(WindowsPrograms::recordedCommandLines(executableOf(game)).size(), 1);
    QCOMPARE(readBytes(game.installDir + QStringLiteral("/steam_appid.txt")), QByteArray("3100"));
    QCOMPARE(CrashSentry::blocked(game.appID), QSet<QString> {QStringLiteral("spoof")});
}

void TestGameLauncherWine::startThroughSteam()
{
    QVERIFY(WindowsPrograms::install(WindowsPrograms::steam(), SteamApp::steamExe()));
    QVERIFY(WindowsPrograms::install(
        WindowsPrograms::webHelper(), SteamApp::webHelperFolder() + QStringLiteral("/steamwebhelper.exe")));
    QVERIFY(WindowsPrograms::configure(SteamApp::steamExe(), {{QStringLiteral("login_delay"), QStringLiteral("1")}}));
    const SteamGame game = placeGame(QStringLiteral("3200"), QStringLiteral("Spiel"));
    SteamApp& steam = SteamApp::shared();
    // The client runs, started by the user with other graphics variables than this game's.
    await(steam.launch());
    Defaults::shared().setString(SteamApp::graphicsSignatureKey, QStringLiteral("D3DM_VORHER=1"));
    const qsizetype starts = clientCommandLines().size();

    StatusLines status;
    await(BottleManager::shared().launchGame(game));

    // Restarted with the game's graphics, then asked to start the game.
    QVERIFY(
        status.texts.contains(QStringLiteral("Grafikeinstellungen ans Spiel bringen: Steam wird kurz neu gestartet…")));
    QVERIFY(status.texts.contains(QStringLiteral("Steam wird für die Anmeldung gestartet…")));
    QCOMPARE(status.texts.mid(status.texts.size() - 2),
        (QStringList {QStringLiteral("Spiel wird über Steam gestartet…"), QString()}));
    // The request is handed over without waiting for it to arrive.
    QTRY_COMPARE_WITH_TIMEOUT(applaunches(), QStringList {QStringLiteral("3200")}, 60000);
    const QStringList afterRestart = clientCommandLines().mid(starts);
    QVERIFY2(afterRestart.size() == 3 && afterRestart.first().endsWith(QStringLiteral(" -shutdown"))
            && afterRestart.last().endsWith(QStringLiteral(" -applaunch 3200")),
        qPrintable(afterRestart.join(QLatin1Char('\n'))));
    const TranslationPlan plan = *BottleManager::shared().lastPlan();
    const BottleManager::Environment graphics = SteamApp::graphicsPart(plan.environment);
    QCOMPARE(steam.pendingGraphics(), graphics);
    QCOMPARE(Defaults::shared().string(SteamApp::graphicsSignatureKey),
        std::optional(steam.graphicsSignatureWith(graphics)));
    QVERIFY(!QFileInfo::exists(game.installDir + QStringLiteral("/steam_appid.txt")));

    // The next launch finds the client with this game's graphics: no restart, only the request.
    const qsizetype before = clientCommandLines().size();
    status.texts.clear();
    await(BottleManager::shared().launchGame(game));
    QVERIFY(!status.texts.contains(
        QStringLiteral("Grafikeinstellungen ans Spiel bringen: Steam wird kurz neu gestartet…")));
    QTRY_COMPARE_WITH_TIMEOUT(applaunches().size(), 2, 60000);
    QCOMPARE(clientCommandLines().size(), before + 1);

    // With an argument of the user's the game starts directly, Steam running beside it.
    GameSettings::setExtraArguments(QStringLiteral("-windowed"), game.appID);
    await(BottleManager::shared().launchGame(game));
    QCOMPARE(clientCommandLines().size(), before + 1);
    const QStringList gameStarts = WindowsPrograms::recordedCommandLines(executableOf(game));
    QCOMPARE(gameStarts.size(), 1);
    QVERIFY2(gameStarts.first().endsWith(QStringLiteral(" -windowed")), qPrintable(gameStarts.first()));
    QCOMPARE(readBytes(game.installDir + QStringLiteral("/steam_appid.txt")), QByteArray("3200"));
    QCOMPARE(applaunches().size(), 2);
}

QUILLFERN_TEST_MAIN(TestGameLauncherWine)
#include "TestGameLauncherWine.moc"
