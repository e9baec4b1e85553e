/*
 * Drives the first-run set-up through Rosetta, engine, environment and Steam, and checks the steps
 * it publishes, the failure text and guide it ends with, and what counts as complete. init()
 * prepares a working Rosetta probe and a local server that has no engines to offer. A test then
 * installs scripted engines, may store the Steam choice and replace the Steam installation through
 * ModelWiring, and calls the helper run(), which records the steps until the set-up ends.
 * FirstRunSetup is one shared object: a choice written straight to Defaults needs
 * reloadForTesting() before the run, and a run still going must end before the next test.
 */
#include "app/FirstRunSetup.h"

#include "AppFixture.h"
#include "engine/EngineDownload.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "engine/Rosetta.h"
#include "platform/SystemTools.h"
#include "prefix/BottleManager.h"
#include "remote/HttpsFixture.h"
#include "steam/SteamApp.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QTemporaryDir>

using Step = FirstRunSetup::Step;

// Test data columns go through Qt's meta types: addColumn() records the type and QFETCH compares
// against it.
Q_DECLARE_METATYPE(std::optional<bool>)

// The first-run set-up against the real engine manager, prefix manager and Rosetta check, with
// engines whose `wine` is a script: it answers "--version" as told, `wineboot` writes the prefix's
// system.reg and every other run succeeds. Rosetta's probe and installers are fake tools that share
// one marker file: Rosetta works exactly while it exists. The Steam client's installation is
// driven by the test.
class TestFirstRunSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readyEnginesSkipTheEngineStep();
    void missingRosettaIsInstalledWithItsLog();
    void aRosettaInstallationThatFailsStopsOnRosetta();
    void anEngineThatDoesNotStartIsSetUpAgain();
    void theSteamStep_data();
    void theSteamStep();
    void aFailedSteamStepCanBeDeferred();
    void theSteamClientsOwnInstallationRunsWithoutAnEntry();
    void otherErrorsShowTheirDescriptionWithoutGuide();
    void aSecondRunWhileOneRunsDoesNothing();
    void completeness_data();
    void completeness();

private:
    QString file(const QString& name) const { return m_tools.filePath(name); }
    QString rosettaMarker() const { return file(QStringLiteral("rosetta-works")); }
    // Both engines, their `wine` answering "--version" with `versionStatus`.
    void installEngines(int versionStatus = 0);
    void setRosetta(bool works);
    // Runs the set-up to its end and returns every step it published, in order.
    QList<Step> run();

    // Lives as long as the test object, so scripts and marker of an earlier test are still there
    // when the next one starts; init() puts the probe and the marker back.
    QTemporaryDir m_tools;
    // Replaced for every test, so request counts start at zero.
    std::unique_ptr<TestSupport::TestServer> m_server;
};

void TestFirstRunSetup::initTestCase()
{
    QVERIFY(m_tools.isValid());
}

void TestFirstRunSetup::init()
{
    AppFixture::reset();
    Timing::setScale(0.1); // the engine download's retry pauses, the engine test's time limit
    // Drops the installers an earlier test replaced, before the probe is set again.
    SystemTools::resetForTesting();
    // The probe runs "arch -x86_64 /usr/bin/true"; it succeeds while the marker exists.
    const QString probe = QStringLiteral("[ \"$1\" = -x86_64 ] && [ -e '%1' ]\n").arg(rosettaMarker());
    // The script's exit status is the probe's answer: it succeeds if the first argument is -x86_64
    // and the marker exists. setRosetta() can therefore change the answer without touching the
    // script.
    SystemTools::setForTesting(QStringLiteral("arch"), TestSupport::writeScript(file(QStringLiteral("arch")), probe));
    setRosetta(true);
    // Nothing to fetch: every engine download meets a server that has none.
    m_server = std::make_unique<TestSupport::TestServer>();
    TestSupport::TestServer::Reply missing;
    missing.status = 404;
    m_server->setReply(QStringLiteral("/staging.tar.xz"), missing);
    m_server->setReply(QStringLiteral("/winecx.tar.gz"), missing);
    // The addresses come from m_server, so this has to follow its creation.
    EngineDownload::setFallbacksForTesting(
        EngineDownload::Source {m_server->url(QStringLiteral("/staging.tar.xz")), {}},
        EngineDownload::Source {m_server->url(QStringLiteral("/winecx.tar.gz")), {}});
    // The reset removed the engines from disk; without a new look the manager could still report
    // those of the previous test.
    EngineManager::shared().refreshStatus();
}

void TestFirstRunSetup::cleanup()
{
    // The addresses go before the server they point to is destroyed below.
    EngineDownload::setFallbacksForTesting(std::nullopt, std::nullopt);
    SystemTools::resetForTesting();
    m_server.reset();
    // A test that failed halfway may have left a run going. It has to end here, or it would write
    // into the state of the next test.
    QTRY_VERIFY(!FirstRunSetup::shared().isRunning());
    AppFixture::settle();
}

// QVERIFY returns from this helper only: a failure is recorded, but the calling test carries on.
void TestFirstRunSetup::setRosetta(bool works)
{
    QFile marker(rosettaMarker());
    // Opening for writing creates the file. It stays empty, as only its existence matters.
    if (works)
        QVERIFY(marker.open(QIODevice::WriteOnly));
    else if (marker.exists())
        QVERIFY(marker.remove());
}

void TestFirstRunSetup::installEngines(int versionStatus)
{
    QVERIFY(TestSupport::installScriptEngines(versionStatus));
    EngineManager::shared().refreshStatus();
    // Has to hold for every versionStatus, 1 included: readiness does not depend on how `wine`
    // answers.
    QVERIFY(EngineManager::shared().isEngineReady());
}

// Lists changes only, not the step the set-up stands on when it begins. After a reset that is
// Rosetta, so a smooth first run gives environment, done; a second one begins at done and
// therefore lists rosetta first.
QList<Step> TestFirstRunSetup::run()
{
    FirstRunSetup& setup = FirstRunSetup::shared();
    QList<Step> steps;
    const auto watch
        = connect(&setup, &FirstRunSetup::currentStepChanged, this, [&] { steps.append(setup.currentStep()); });
    QList<bool> running;
    const auto watchRunning
        = connect(&setup, &FirstRunSetup::isRunningChanged, this, [&] { running.append(setup.isRunning()); });
    // Runs the event loop until the coroutine has ended, so both lists are complete when they are
    // read.
    TestSupport::await(setup.run());
    // The lambdas refer to local lists while FirstRunSetup lives on; a connection left in place
    // would write into dead variables at the next change.
    disconnect(watch);
    disconnect(watchRunning);
    // A failing QCOMPARE executes a plain `return;`, which a function returning a list can't
    // contain. The lambda takes that return, so the mismatch is recorded and the steps are still
    // handed back.
    [&] { QCOMPARE(running, (QList<bool> {true, false})); }();
    return steps;
}

void TestFirstRunSetup::readyEnginesSkipTheEngineStep()
{
    installEngines();
    FirstRunSetup& setup = FirstRunSetup::shared();
    QVERIFY(!setup.isComplete()); // no program prefix yet

    // A fresh installation counts the Steam step as deferred: it never appears.
    QCOMPARE(run(), (QList<Step> {Step::environment, Step::done}));
    QCOMPARE(setup.currentStep(), Step::done);
    QVERIFY(!setup.failure());
    // Written by the fake `wineboot`, hence proof that the environment step really ran.
    QVERIFY(QFileInfo::exists(BottleManager::programHost() + QStringLiteral("/system.reg")));
    // The probe succeeded at once, so no installer ran and there is no log to write.
    QVERIFY(!QFileInfo::exists(*EngineManager::logsDirectory() + QStringLiteral("/rosetta.log")));
    QVERIFY(setup.isComplete());

    // Every run starts again from Rosetta.
    QCOMPARE(run(), (QList<Step> {Step::rosetta, Step::environment, Step::done}));
}

void TestFirstRunSetup::missingRosettaIsInstalledWithItsLog()
{
    installEngines();
    setRosetta(false);
    // The fake installer does two things that can be checked: its output line must turn up in the
    // log, and the marker it creates makes the probe succeed from then on.
    const QString installs = QStringLiteral("echo 'Rosetta installiert'\ntouch '%1'\n").arg(rosettaMarker());
    SystemTools::setForTesting(
        QStringLiteral("softwareupdate"), TestSupport::writeScript(file(QStringLiteral("softwareupdate")), installs));

    // The steps are not compared here; the failure, the last step and the log below tell how the
    // run went.
    run();

    FirstRunSetup& setup = FirstRunSetup::shared();
    QVERIFY2(!setup.failure(), qPrintable(setup.failure().value_or(QString())));
    QCOMPARE(setup.currentStep(), Step::done);
    // Compares the whole file, so the log may hold nothing besides the installer's output.
    QCOMPARE(TestSupport::readText(*EngineManager::logsDirectory() + QStringLiteral("/rosetta.log")),
        QStringLiteral("Rosetta installiert\n"));
}

void TestFirstRunSetup::aRosettaInstallationThatFailsStopsOnRosetta()
{
    installEngines();
    setRosetta(false);
    // Both tools have to fail, or the set-up could still get Rosetta through the other one.
    for (const QString& tool : {QStringLiteral("softwareupdate"), QStringLiteral("osascript")})
        SystemTools::setForTesting(tool, TestSupport::writeScript(file(tool), QStringLiteral("exit 1\n")));

    // Empty, because the run begins on Rosetta and never leaves it, and only changes are recorded.
    QCOMPARE(run(), QList<Step> {});

    FirstRunSetup& setup = FirstRunSetup::shared();
    QCOMPARE(setup.currentStep(), Step::rosetta);
    QVERIFY(setup.failure());
    QCOMPARE(setup.failureGuideID(), std::optional<QString>(QStringLiteral("rosetta")));
    // Reserved for a failure on the Steam step, so a failure on Rosetta must not set it.
    QVERIFY(!setup.steamStepFailed());
    // The set-up stops where it failed: the environment step, which would have created this file,
    // was not reached.
    QVERIFY(!QFileInfo::exists(BottleManager::programHost() + QStringLiteral("/system.reg")));
}

void TestFirstRunSetup::anEngineThatDoesNotStartIsSetUpAgain()
{
    // Both engine files exist, so the engines count as ready, but the game engine does not start.
    installEngines(1);

    // With a status of 0 the engine step is skipped; with 1 it appears, and the run ends there
    // because the server has no engines.
    QCOMPARE(run(), (QList<Step> {Step::engine}));

    FirstRunSetup& setup = FirstRunSetup::shared();
    QCOMPARE(setup.currentStep(), Step::engine);
    // The engine manager tried to fetch the engines again, failed, and said why.
    QVERIFY(m_server->requestCount(QStringLiteral("/staging.tar.xz")) > 0);
    // The set-up passes on the manager's last error: its message becomes failure(), its guideID
    // becomes failureGuideID().
    const std::optional<QuillfernError> error = EngineManager::shared().lastError();
    QVERIFY(error);
    QCOMPARE(setup.failure(), std::optional(error->message));
    QCOMPARE(setup.failureGuideID(), error->guideID);
    QCOMPARE(setup.failureGuideID(), std::optional<QString>(QStringLiteral("engine-download")));
    QVERIFY(!setup.isRunning());
    QVERIFY(!setup.isComplete());
}

// Only a stored false with the client switched on leads to an installation. Nothing stored behaves
// like a stored true, and the remote switch outweighs a stored false.
void TestFirstRunSetup::theSteamStep_data()
{
    QTest::addColumn<std::optional<bool>>("storedDeferred");
    QTest::addColumn<bool>("switchedOff");
    QTest::addColumn<bool>("installs");

    QTest::newRow("nothing stored: deferred, no Steam step") << std::optional<bool>() << false << false;
    QTest::newRow("stored true: no Steam step") << std::optional<bool>(true) << false << false;
    QTest::newRow("stored false: the client is installed") << std::optional<bool>(false) << false << true;
    QTest::newRow("stored false, switched off remotely: no Steam step") << std::optional<bool>(false) << true << false;
}

void TestFirstRunSetup::theSteamStep()
{
    QFETCH(std::optional<bool>, storedDeferred);
    QFETCH(bool, switchedOff);
    QFETCH(bool, installs);
    installEngines();
    if (storedDeferred)
        Defaults::shared().setBool(QStringLiteral("setup.steamDeferred"), *storedDeferred);
    FirstRunSetup::shared().reloadForTesting();
    if (switchedOff)
        AppFixture::setConfig(AppFixture::features({{QStringLiteral("steamClient"), false}}));
    int installations = 0;
    // Stored in the shared wiring, yet it refers to a local counter. That holds because run()
    // waits for the end of the set-up before the test returns.
    ModelWiring::shared().installSteam = [&installations]() -> QCoro::Task<> {
        ++installations;
        // Stands for the installed client. In the row that installs, Steam is not deferred, so
        // isComplete() below would be false without this file.
        TestSupport::writeFile(SteamApp::steamExe(), "MZ");
        co_return;
    };

    const QList<Step> steps = run();

    // The count and the published step are checked separately: a step could appear without
    // installing anything, or an installation run without its step.
    QCOMPARE(installations, installs ? 1 : 0);
    QCOMPARE(steps.contains(Step::steam), installs);
    QCOMPARE(FirstRunSetup::shared().currentStep(), Step::done);
    QVERIFY(FirstRunSetup::shared().isComplete());
}

void TestFirstRunSetup::aFailedSteamStepCanBeDeferred()
{
    installEngines();
    Defaults::shared().setBool(QStringLiteral("setup.steamDeferred"), false);
    FirstRunSetup& setup = FirstRunSetup::shared();
    setup.reloadForTesting();
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself instead of surfacing where the task is awaited.
    ModelWiring::shared().installSteam = []() -> QCoro::Task<> {
        throw QuillfernError(QStringLiteral("Steam konnte nicht geladen werden."), QStringLiteral("HTTP 503"),
            QStringLiteral("steam-install"), QStringLiteral("steam-login"));
        co_return;
    };

    QCOMPARE(run(), (QList<Step> {Step::environment, Step::steam}));
    QCOMPARE(setup.currentStep(), Step::steam);
    QCOMPARE(setup.failure(), std::optional<QString>(QStringLiteral("Steam konnte nicht geladen werden.")));
    // The guide is the error's last argument, "steam-login"; "steam-install" before it is not what
    // the set-up shows as its guide.
    QCOMPARE(setup.failureGuideID(), std::optional<QString>(QStringLiteral("steam-login")));
    QVERIFY(setup.steamStepFailed());
    QVERIFY(!setup.isComplete());

    QSignalSpy deferred(&setup, &FirstRunSetup::steamDeferredChanged);
    // Finishes the set-up without another run: it stores the choice, clears failure and guide and
    // moves on to done, so the environment made earlier is kept.
    setup.deferSteam();
    QCOMPARE(deferred.size(), 1);
    QVERIFY(setup.steamDeferred());
    QCOMPARE(Defaults::shared().boolValue(QStringLiteral("setup.steamDeferred")), std::optional<bool>(true));
    QVERIFY(!setup.failure());
    QVERIFY(!setup.failureGuideID());
    QCOMPARE(setup.currentStep(), Step::done);
    QVERIFY(!setup.steamStepFailed());
    QVERIFY(setup.isComplete());

    // The choice outlives the process.
    setup.reloadForTesting();
    QVERIFY(setup.steamDeferred());
    // Only the choice is stored. The step is not, so a reloaded set-up stands on Rosetta again
    // although it had reached done.
    QCOMPARE(setup.currentStep(), Step::rosetta);
}

void TestFirstRunSetup::theSteamClientsOwnInstallationRunsWithoutAnEntry()
{
    // Valve's server (a local one here) refuses the installer: the client's own installation
    // fails, and the set-up stops on the Steam step with its message and guide.
    HttpsFixture https;
    QVERIFY(https.start());
    https.server().setReply(QStringLiteral("/SteamSetup.exe"), HttpsFixture::reply(403, "nein", "text/plain"));
    SteamApp::setInstallerAddressForTesting(https.server().url(QStringLiteral("/SteamSetup.exe")));
    // A failing check returns from the test at once, so a plain line at the end could be skipped
    // and the local address would stay set for later tests.
    const auto restore = qScopeGuard([] { SteamApp::setInstallerAddressForTesting(std::nullopt); });
    installEngines();
    Defaults::shared().setBool(QStringLiteral("setup.steamDeferred"), false);
    FirstRunSetup& setup = FirstRunSetup::shared();
    // No installSteam is assigned in this test, so the set-up uses SteamApp's own installation,
    // which the request count below confirms.
    setup.reloadForTesting();

    QCOMPARE(run(), (QList<Step> {Step::environment, Step::steam}));
    // Exactly one request: a refusal with 403 is not tried again.
    QCOMPARE(https.server().requestCount(QStringLiteral("/SteamSetup.exe")), 1);
    QVERIFY(setup.failure());
    // Only the beginning of the message is fixed here; what follows it may change without breaking
    // the test.
    QVERIFY(setup.failure()->startsWith(QStringLiteral("Valves Server hat den Steam-Download abgelehnt.")));
    QCOMPARE(setup.failureGuideID(), std::optional<QString>(QStringLiteral("steam-login")));
    QVERIFY(setup.steamStepFailed());
    QVERIFY(!SteamApp::isInstalled());
}

void TestFirstRunSetup::otherErrorsShowTheirDescriptionWithoutGuide()
{
    installEngines();
    Defaults::shared().setBool(QStringLiteral("setup.steamDeferred"), false);
    FirstRunSetup::shared().reloadForTesting();
    ModelWiring::shared().installSteam = []() -> QCoro::Task<> {
        // Not a QuillfernError, so there is no guide to pass on; the text of what() becomes the
        // failure as it stands.
        throw std::runtime_error("Verbindung abgebrochen");
        co_return;
    };

    run();

    FirstRunSetup& setup = FirstRunSetup::shared();
    QCOMPARE(setup.failure(), std::optional<QString>(QStringLiteral("Verbindung abgebrochen")));
    QVERIFY(!setup.failureGuideID());
    QCOMPARE(setup.currentStep(), Step::steam);
}

void TestFirstRunSetup::aSecondRunWhileOneRunsDoesNothing()
{
    installEngines();
    Defaults::shared().setBool(QStringLiteral("setup.steamDeferred"), false);
    FirstRunSetup& setup = FirstRunSetup::shared();
    setup.reloadForTesting();
    AppFixture::Gate gate;
    int installations = 0;
    // Needs no co_return, since co_await already makes it a coroutine. It refers to the gate and
    // the counter, so the first run has to finish before this test returns.
    ModelWiring::shared().installSteam = [&]() -> QCoro::Task<> {
        ++installations;
        co_await gate.pass();
        TestSupport::writeFile(SteamApp::steamExe(), "MZ");
    };

    // A QCoro task starts when it is called, not when it is awaited, so the first run is already
    // under way here. Keeping the task allows waiting for its end later.
    QCoro::Task<> first = setup.run();
    // Lets the event loop run until the first set-up is held at the gate; only then is a second
    // run certain to meet one in progress.
    QTRY_COMPARE(setup.currentStep(), Step::steam);
    // Created after the Steam step was reached, so it sees only what the second call changes. A
    // restart would go back to Rosetta and be counted.
    QSignalSpy stepChanges(&setup, &FirstRunSetup::currentStepChanged);
    TestSupport::await(setup.run()); // returns at once
    // Still the first run: the second call must not report the end of a run that isn't its own.
    QVERIFY(setup.isRunning());
    QCOMPARE(stepChanges.size(), 0);

    gate.open();
    // A task can be moved but not copied, so it is handed over to be awaited.
    TestSupport::await(std::move(first));
    QCOMPARE(installations, 1);
    QCOMPARE(setup.currentStep(), Step::done);
}

void TestFirstRunSetup::completeness_data()
{
    QTest::addColumn<bool>("engines");
    QTest::addColumn<bool>("programPrefix");
    // A QVariant, because three kinds of stored value have to fit in one column; an invalid one
    // means that nothing is written.
    QTest::addColumn<QVariant>("storedDeferred"); // nothing, a Bool or a text
    QTest::addColumn<bool>("steamInstalled");
    QTest::addColumn<bool>("complete");

    QTest::newRow("everything there") << true << true << QVariant(false) << true << true;
    QTest::newRow("no engines") << false << true << QVariant() << false << false;
    QTest::newRow("no system.reg in the program prefix") << true << false << QVariant() << false << false;
    QTest::newRow("Steam outstanding") << true << true << QVariant(false) << false << false;
    QTest::newRow("Steam deferred") << true << true << QVariant(true) << false << true;
    // The text is not interpreted: "nein" does not count as a no. Steam is missing in this row, so
    // it is complete only because the step counts as deferred.
    QTest::newRow("a stored value that is no Bool counts as deferred")
        << true << true << QVariant(QStringLiteral("nein")) << false << true;
}

void TestFirstRunSetup::completeness()
{
    QFETCH(bool, engines);
    QFETCH(bool, programPrefix);
    QFETCH(QVariant, storedDeferred);
    QFETCH(bool, steamInstalled);
    QFETCH(bool, complete);
    if (engines)
        installEngines();
    if (programPrefix)
        TestSupport::writeFile(
            BottleManager::programHost() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    const QString key = QStringLiteral("setup.steamDeferred");
    // Asks for the exact type. toBool() on the text "nein" would give true and store a real Bool,
    // and the row about a value of another type would no longer test that.
    if (storedDeferred.typeId() == QMetaType::Bool)
        Defaults::shared().setBool(key, storedDeferred.toBool());
    else if (storedDeferred.isValid())
        Defaults::shared().setString(key, storedDeferred.toString());
    if (steamInstalled)
        TestSupport::writeFile(SteamApp::steamExe(), "MZ");
    // After all writes to the store, as the set-up would otherwise answer with the choice it read
    // earlier.
    FirstRunSetup::shared().reloadForTesting();

    // No run takes place here: completeness follows from the engines, the prefix and the Steam
    // state as found, not from having reached the last step.
    QCOMPARE(FirstRunSetup::shared().isComplete(), complete);
}

QUILLFERN_TEST_MAIN(TestFirstRunSetup)
#include "TestFirstRunSetup.moc"
