#include "steam/SteamApp.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/Paths.h"
#include "platform/Timing.h"
#include "remote/HttpsFixture.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

using namespace TestSupport;

namespace {

const QString installerPath = QStringLiteral("/client/installer/SteamSetup.exe");

QString helperPath()
{
    return SteamApp::webHelperFolder() + QStringLiteral("/steamwebhelper.exe");
}

QString realHelperPath()
{
    return SteamApp::webHelperFolder() + QStringLiteral("/steamwebhelper-real.exe");
}

QByteArray builtStarter()
{
    return readBytes(Paths::resourcesDirectory() + QStringLiteral("/helperstub.exe"));
}

bool running(const QString& pattern)
{
    return await(SteamApp::processRunning(pattern));
}

} // namespace

// The client's installation, start, shutdown and reset with the game engine built from
// Debian's Wine, the fake Steam installer served by a local HTTPS server, the fake client and web
// helper, and the app's own starter in front of the helper.
class TestSteamClientWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void installedClientStartsItsHelperThroughTheStarter();
    void failedInstaller_data();
    void failedInstaller();
    void resetRestartsTheClientWithoutItsCaches();
    void clientThatIgnoresTheRequestIsLeftRunning();

private:
    // The fake client and its web helper, placed as Steam's installer places them.
    void placeClient(const QMap<QString, QString>& settings);

    HttpsFixture m_https;
    std::unique_ptr<WinePrefix> m_prefix;
};

void TestSteamClientWine::initTestCase()
{
    // The start returns once the client's window shows: on the X server of xvfb-run.
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "the window tests run under xvfb-run");
    QVERIFY(m_https.start());
    QVERIFY2(!builtStarter().isEmpty(), "the build's resources hold no helperstub.exe");
    SteamApp::setInstallerAddressForTesting(m_https.server().url(installerPath));
}

void TestSteamClientWine::cleanupTestCase()
{
    SteamApp::setInstallerAddressForTesting(std::nullopt);
}

void TestSteamClientWine::init()
{
    PrivateHome::reset();
    Timing::setScale(0.25);
    QVERIFY(installEngines(EngineManager::requireQuillfernDirectory()));
    // The path getters create no folder; the prefix is copied into its place below Bottles.
    QVERIFY(QDir().mkpath(QFileInfo(SteamApp::playPrefix()).path()));
    m_prefix = std::make_unique<WinePrefix>(SteamApp::playPrefix());
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->errorString()));
}

void TestSteamClientWine::cleanup()
{
    m_prefix.reset();
    SteamApp::shared().setActivity(QString());
    Timing::setScale(1);
}

void TestSteamClientWine::placeClient(const QMap<QString, QString>& settings)
{
    QVERIFY(WindowsPrograms::install(WindowsPrograms::steam(), SteamApp::steamExe()));
    QVERIFY(WindowsPrograms::install(WindowsPrograms::webHelper(), helperPath()));
    QVERIFY(WindowsPrograms::configure(SteamApp::steamExe(), settings));
}

void TestSteamClientWine::installedClientStartsItsHelperThroughTheStarter()
{
    const QByteArray setup = readBytes(WindowsPrograms::steamSetup());
    m_https.server().setReply(installerPath, HttpsFixture::reply(200, setup, "application/octet-stream"));
    QStringList texts;
    SteamApp& steam = SteamApp::shared();
    QObject context;
    connect(&steam, &SteamApp::activityChanged, &context, [&] { texts.append(steam.activity()); });

    await(steam.install());

    QVERIFY(SteamApp::isInstalled());
    QVERIFY(QFileInfo::exists(SteamApp::installedMarker()));
    QCOMPARE(readBytes(helperPath()), readBytes(WindowsPrograms::webHelper()));
    QCOMPARE(readBytes(SteamApp::setupExe()), setup);
    QCOMPARE(WindowsPrograms::recordedCommandLines(SteamApp::setupExe()),
        QStringList {QStringLiteral("\"C:\\SteamSetup.exe\" /S")});
    // The installer ran in the client's environment.
    QCOMPARE(WindowsPrograms::recordedEnvironment(SteamApp::setupExe()).value(QStringLiteral("ROSETTA_ADVERTISE_AVX")),
        QStringLiteral("1"));
    QCOMPARE(texts,
        (QStringList {
            QStringLiteral("Steam wird heruntergeladen…"), QStringLiteral("Steam wird installiert…"), QString()}));

    // Installed now: nothing is fetched again, and the starter takes the helper's place.
    await(steam.install());
    QCOMPARE(m_https.server().requestCount(installerPath), 1);
    QVERIFY(readBytes(helperPath()).startsWith(builtStarter()));
    QCOMPARE(readBytes(realHelperPath()), readBytes(WindowsPrograms::webHelper()));

    // Steam starts the starter, the starter the genuine helper with the in-process GPU switches.
    QVERIFY(WindowsPrograms::configure(SteamApp::steamExe(), {{QStringLiteral("login_delay"), QStringLiteral("2")}}));
    QVERIFY(WindowsPrograms::configure(realHelperPath(), {{QStringLiteral("linger"), QStringLiteral("2")}}));
    // On a loaded machine the client may log on before its window shows and the start returns.
    const SteamApp::LoginLogMark beforeStart = SteamApp::markLoginLog();
    await(steam.launch());
    QVERIFY(await(steam.waitForLogin(90, beforeStart)));
    // The start's watch may have seen the starter before the helper behind it and ended both once
    // for want of the switches: Steam then starts them again, so there may be two runs.
    QTRY_VERIFY_WITH_TIMEOUT(!WindowsPrograms::recordedCommandLines(realHelperPath()).isEmpty(), 60000);
    for (const QString& helperRun : WindowsPrograms::recordedCommandLines(realHelperPath()))
        QVERIFY2(helperRun.contains(QStringLiteral(" -steampid="))
                && helperRun.contains(QStringLiteral(" -nocrashdialog"))
                && helperRun.contains(QStringLiteral("--in-process-gpu"))
                && helperRun.contains(QStringLiteral("--disable-gpu-sandbox")),
            qPrintable(helperRun));
    QVERIFY(running(SteamApp::clientPattern));

    // Asked to quit, the client goes, and its helper a moment later (the shutdown waits for the
    // helper only a bounded number of passes, which a loaded machine can outlast).
    await(steam.shutdown());
    QVERIFY(!running(SteamApp::clientPattern));
    QTRY_VERIFY_WITH_TIMEOUT(!running(SteamApp::webHelperPattern), 30000);
    QVERIFY(readText(SteamApp::bootstrapLog()).contains(QStringLiteral("Shutdown")));
}

void TestSteamClientWine::failedInstaller_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("message");

    QTest::newRow("status 2") << "exit=2"
                              << "Steam-Installation fehlgeschlagen (2).";
    QTest::newRow("status 0 without a client") << "install=0"
                                               << "Steam-Installation fehlgeschlagen.";
}

void TestSteamClientWine::failedInstaller()
{
    QFETCH(QString, setting);
    QFETCH(QString, message);
    m_https.server().setReply(
        installerPath, HttpsFixture::reply(200, readBytes(WindowsPrograms::steamSetup()), "application/octet-stream"));
    // Beside the place the download goes to, so the downloaded installer reads it.
    QVERIFY(WindowsPrograms::configure(SteamApp::setupExe(), {{setting.section('=', 0, 0), setting.section('=', 1)}}));

    try {
        await(SteamApp::shared().install());
        QFAIL("the installation succeeded");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message, message);
        QCOMPARE(error.logName, std::optional<QString>(QStringLiteral("steamapp-setup")));
        const QString tail = SteamApp::logTail(QStringLiteral("steamapp-setup"), 40);
        QCOMPARE(error.details, tail.isEmpty() ? std::nullopt : std::optional<QString>(tail));
        QCOMPARE(error.guideID, std::nullopt);
    }
    QVERIFY(!SteamApp::isInstalled());
    QCOMPARE(WindowsPrograms::recordedCommandLines(SteamApp::setupExe()).size(), 1);
    QVERIFY(SteamApp::shared().activity().isNull());
}

void TestSteamClientWine::resetRestartsTheClientWithoutItsCaches()
{
    placeClient({{QStringLiteral("login_delay"), QStringLiteral("3")}});
    SteamApp& steam = SteamApp::shared();
    const SteamApp::LoginLogMark beforeStart = SteamApp::markLoginLog();
    await(steam.launch());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(SteamApp::htmlCache()), 60000);
    // The first client's login is behind the mark the reset's wait begins with.
    QVERIFY(await(steam.waitForLogin(90, beforeStart)));
    writeFile(SteamApp::htmlCache() + QStringLiteral("/Cache/data_0"), "cache");
    writeFile(SteamApp::steamConfig(), "BootStrapperInhibitAll=enable\n");
    writeFile(SteamApp::crashMarker(), "1");
    writeFile(SteamApp::installedMarker(), "1700000000\n");
    writeFile(SteamApp::steamFolder() + QStringLiteral("/userdata/1/config/localconfig.vdf"), "user");

    const SteamApp::LoginLogMark beforeReset = SteamApp::markLoginLog();
    await(steam.reset());

    QVERIFY(!QFileInfo::exists(SteamApp::htmlCache() + QStringLiteral("/Cache/data_0")));
    QVERIFY(!QFileInfo::exists(SteamApp::steamConfig()));
    QVERIFY(!QFileInfo::exists(SteamApp::crashMarker()));
    QVERIFY(!QFileInfo::exists(SteamApp::installedMarker()));
    QCOMPARE(readText(SteamApp::steamFolder() + QStringLiteral("/userdata/1/config/localconfig.vdf")), "user");
    QVERIFY(readBytes(helperPath()).startsWith(builtStarter()));
    // The first client was asked to quit and did; the second start logs on anew.
    QVERIFY(readText(SteamApp::bootstrapLog()).contains(QStringLiteral("Shutdown")));
    QVERIFY(await(steam.waitForLogin(90, beforeReset)));
    const QStringList starts = WindowsPrograms::recordedCommandLines(SteamApp::steamExe());
    QCOMPARE(starts.size(), 3);
    QVERIFY(starts[1].endsWith(QStringLiteral(" -shutdown")));
    QVERIFY(running(SteamApp::clientPattern));
}

void TestSteamClientWine::clientThatIgnoresTheRequestIsLeftRunning()
{
    // The request's own 15 s limit scales too: at 0.25 Wine has almost 4 s to start it, which a
    // loaded machine needs (at 0.05 it was ended before it ran); the 20 looks take 5 s.
    Timing::setScale(0.25);
    placeClient({{QStringLiteral("ignore_shutdown"), QStringLiteral("1")}});
    SteamApp& steam = SteamApp::shared();
    await(steam.launch());
    QTRY_VERIFY_WITH_TIMEOUT(running(SteamApp::clientPattern), 60000);

    try {
        await(steam.shutdown());
        QFAIL("a client that ignores the request counted as stopped");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message,
            QStringLiteral("Steam ließ sich nicht beenden. Beende es über das Steam-Menü („Steam → Beenden“) und "
                           "versuch es erneut."));
    }
    QVERIFY(running(SteamApp::clientPattern));
    // The request's process writes its record when Wine has started it, maybe after the wait.
    QTRY_COMPARE(WindowsPrograms::recordedCommandLines(SteamApp::steamExe()).size(), 2);
    QVERIFY(steam.activity().isNull());
}

QUILLFERN_TEST_MAIN(TestSteamClientWine)

#include "TestSteamClientWine.moc"
