/*
 * Drives MainWindow from the outside: its action runner, its start-up task with the refresh loop,
 * and the actions that buttons, pickers and error fixes call. Most tests prepare the shared models
 * and ViewTable first, build a window, trigger one action and then poll through the event loop
 * until the window is idle again. A Gate keeps an action open where the state in the middle
 * matters, and Shown records actions too short to be seen otherwise. Showing a window starts its
 * start-up task, so tests that count game readings or scans depend on whether and when they show
 * it. init() and cleanup() reset the singletons around every test and data row.
 */
#include "app/MainWindow.h"

#include "AppFixture.h"
#include "app/Navigation.h"
#include "doctor/Doctor.h"
#include "engine/EngineManager.h"
#include "planning/PerformanceMonitor.h"
#include "prefix/BottleManager.h"
#include "programs/ProgramLibrary.h"
#include "remote/AppInfo.h"
#include "remote/HttpsFixture.h"
#include "steam/GameLibrary.h"
#include "steam/SteamApp.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"
#include "ui/design/DesignSystem.h"

#include <QDialog>
#include <QLabel>
#include <QSignalSpy>

#include <memory>
#include <stdexcept>

using AppFixture::Gate;

namespace {

// What the window shows while actions run: "<key> · <status>" at every change of the busy key, "-"
// once it is idle again. Operations that never suspend run and end within the call that starts
// them, so this is how a test sees their key and text.
class Shown : public QObject
{
public:
    explicit Shown(MainWindow& window)
    {
        // With this object as the receiver the connection ends together with it. Declare it after
        // the window, so that it is destroyed first and does not outlive the window it refers to.
        connect(&window, &MainWindow::busyChanged, this, [this, &window] {
            seen << (window.busy() ? *window.busy() + QStringLiteral(" · ") + window.statusText()
                                   : QStringLiteral("-"));
        });
    }

    // One action that ran alone leaves two entries, such as "steam · Steam wird geöffnet…" and
    // then "-". An empty list means that the window was never busy.
    QStringList seen;
};

} // namespace

// The main window drives the real models wherever they exist; the models still being built are
// doubles filled into ModelWiring, and the sheets built elsewhere are stand-in dialogs.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runnerTurnsAFailureIntoTheAlert_data();
    void runnerTurnsAFailureIntoTheAlert();
    void overlappingActionsKeepTheWindowBusyUntilTheLastEnds();
    void errorSheetShowsTheAlertAndClosingItClearsIt();
    void aFailedToolkitImportEndsInTheAlert();
    void liveStatusTakesTheFirstRunningSource();

    void startUpRunsItsStepsInOrder();
    void startUpShowsTheGamesWhileTheConfigurationDownloadHangs();
    void gamesReadAheadAreThereBeforeTheWindowIsShown_data();
    void gamesReadAheadAreThereBeforeTheWindowIsShown();
    void startUpWithTheSteamClientOffReadsNoGames();
    void startUpOpensTheRequestedDetailSheet_data();
    void startUpOpensTheRequestedDetailSheet();
    void refreshLoopReadsTheGamesEveryPeriodButNotWhileMeasuring();
    void closingTheWindowDuringThePauseEndsTheLoop();
    void aSwitchedOffPageFallsBackToPrograms_data();
    void aSwitchedOffPageFallsBackToPrograms();

    void playStopsOnlyForVanguardAndFaceit_data();
    void playStopsOnlyForVanguardAndFaceit();
    void installersNamedLikeVanguardOrFaceitDoNotRun_data();
    void installersNamedLikeVanguardOrFaceitDoNotRun();
    void addProgramStoresTheWindowsFormOfThePath_data();
    void addProgramStoresTheWindowsFormOfThePath();
    void openSteamInstallsOnlyWhenMissing_data();
    void openSteamInstallsOnlyWhenMissing();
    void aFailedProgramStartDoesNotCountAsUse();
    void pickersAskForTheirFilesAndHandThemOn_data();
    void pickersAskForTheirFilesAndHandThemOn();
    void fixesCloseTheErrorSheetOrLeaveItOpen_data();
    void fixesCloseTheErrorSheetOrLeaveItOpen();
    void repairEngineWhileASetUpRunsSaysSo();
    void logsNothingCanShowAreNamedToTheUser();

    void noGraphicsEffectSitsInsideAnother_data();
    void noGraphicsEffectSitsInsideAnother();
    void screenshots();

private:
    // Sets the game list as the prefix manager's library scan would.
    static void publishGames(const QList<SteamGame>& games) { BottleManager::shared().publishGamesForTesting(games); }
    // A game the library scan finds: its manifest in the play prefix's Steam library and its folder
    // with one executable and, when given, an anti-cheat system's marker file.
    static SteamGame installGame(const QString& appID, const QString& name, const QString& marker = {});
    // Handed to the fingerprint scan as the way to find a game's main executable. It names the
    // game.exe that installGame() puts into the folder.
    static std::optional<QString> mainExecutableOf(const QString& installDir);
    static std::unique_ptr<MainWindow> shownWindow();
    // Looks a program up by its exact Windows path; null when the library holds none.
    static const WindowsProgram* programAt(const QString& windowsPath);

    // Readings of the game list: every one publishes the list, also unchanged.
    int m_gameReads = 0;
    // The receiver of the connections that count or record signals during a test. Destroying it
    // cuts all of them at once.
    std::unique_ptr<QObject> m_watching;
    std::unique_ptr<TestSupport::RecordingWorkspace> m_workspace;
};

void TestMainWindow::initTestCase()
{
    DesignSystem::install();
}

// The empty list is published before the counter is connected, so this publishing is not counted
// and every test starts with m_gameReads at 0.
void TestMainWindow::init()
{
    AppFixture::reset();
    publishGames({});
    PerformanceMonitor::shared().setRunningForTesting(false);
    EngineManager::shared().setWorkingForTesting(false);
    EngineManager::shared().setStatusMessageForTesting(QString());
    BottleManager::shared().setActivity(QString());
    m_gameReads = 0;
    m_watching = std::make_unique<QObject>();
    connect(&BottleManager::shared(), &BottleManager::gamesChanged, m_watching.get(), [this] { ++m_gameReads; });
    m_workspace = std::make_unique<TestSupport::RecordingWorkspace>();
}

// The order matters. The connections go first, because some of their lambdas refer to locals of
// the test that has just returned and must not run while settle() finishes what is left. The
// recording workspace stays until that is done, so late calls still end in it.
void TestMainWindow::cleanup()
{
    m_watching.reset();
    AppFixture::settle();
    m_workspace.reset();
}

// Lays the game out on disk as Steam would: a manifest named after the app id, and the folder
// common/<name> that its "installdir" entry points to. Since the folder is named after the game,
// two games in one test need different names.
SteamGame TestMainWindow::installGame(const QString& appID, const QString& name, const QString& marker)
{
    const QString library = SteamApp::steamApps();
    const QString folder = library + QStringLiteral("/common/") + name;
    TestSupport::writeFile(library + QStringLiteral("/appmanifest_") + appID + QStringLiteral(".acf"),
        "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appID.toUtf8() + "\"\n\t\"name\"\t\t\"" + name.toUtf8()
            + "\"\n\t\"installdir\"\t\t\"" + name.toUtf8() + "\"\n}\n");
    // QVERIFY contains a plain "return;", which does not compile in a function that returns a
    // SteamGame, so it sits in a lambda of its own. A failure is recorded and leaves only the
    // lambda; the function goes on.
    [&] {
        QVERIFY(TestSupport::WindowsPrograms::install(
            TestSupport::WindowsPrograms::pe64Graphics(), folder + QStringLiteral("/game.exe")));
    }();
    // The marker holds nothing but the word "driver", so an anti-cheat system can be recognised by
    // the file's name alone.
    if (!marker.isEmpty())
        TestSupport::writeFile(folder + QLatin1Char('/') + marker, "driver");
    // canonicalFilePath() is empty for a path that does not exist, so the value has to be made
    // after the files are written. It also resolves links, so that the result can equal what the
    // library scan publishes.
    return SteamGame {appID, name, QFileInfo(folder).canonicalFilePath()};
}

std::optional<QString> TestMainWindow::mainExecutableOf(const QString& installDir)
{
    return installDir + QStringLiteral("/game.exe");
}

// Showing the window sets its start-up task going. Configuration, arguments and installed games
// therefore have to be in place before this is called.
std::unique_ptr<MainWindow> TestMainWindow::shownWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->resize(1100, 720);
    window->show();
    return window;
}

const WindowsProgram* TestMainWindow::programAt(const QString& windowsPath)
{
    for (const WindowsProgram& program : ProgramLibrary::shared().programs()) {
        if (program.windowsPath == windowsPath)
            return &program;
    }
    return nullptr;
}

// Runner ------------------------------------------------------------------------------------------

void TestMainWindow::runnerTurnsAFailureIntoTheAlert_data()
{
    QTest::addColumn<int>("failure"); // 0 none, 1 QuillfernError, 2 another error
    QTest::addColumn<QString>("message");
    QTest::addColumn<std::optional<QString>>("details");
    QTest::addColumn<std::optional<QString>>("logName");
    QTest::addColumn<std::optional<QString>>("guideID");
    const std::optional<QString> none;
    QTest::newRow("success: no alert") << 0 << QString() << none << none << none;
    QTest::newRow("the four texts of a QuillfernError")
        << 1 << QStringLiteral("Steam ließ sich nicht starten.") << std::optional(QStringLiteral("Exit-Code 3"))
        << std::optional(QStringLiteral("steam")) << std::optional(QStringLiteral("steam-start"));
    // A plain standard exception has only its what() text, so the alert must leave the other three
    // fields unset.
    QTest::newRow("another error: its description only")
        << 2 << QStringLiteral("Kein Speicherplatz") << none << none << none;
}

// One action is followed from its start to its end. The checks before the gate opens look at the
// running state, those after it at what the runner leaves behind on success and on both kinds of
// failure.
void TestMainWindow::runnerTurnsAFailureIntoTheAlert()
{
    QFETCH(int, failure);
    QFETCH(QString, message);
    QFETCH(std::optional<QString>, details);
    QFETCH(std::optional<QString>, logName);
    QFETCH(std::optional<QString>, guideID);

    MainWindow window;
    Gate gate;
    // The body runs inside this call as far as gate.pass(). The prefix activity is thus already
    // set when the next lines look at the window.
    window.work(QStringLiteral("steam"), QStringLiteral("Steam wird geöffnet…"), [&]() -> QCoro::Task<> {
        // A model operation that leaves its status text behind, as a failing one may.
        BottleManager::shared().setActivity(QStringLiteral("Windows-Umgebung wird vorbereitet…"));
        co_await gate.pass();
        if (failure == 1)
            throw QuillfernError(message, details, logName, guideID);
        if (failure == 2)
            throw std::runtime_error(message.toStdString());
    });
    QCOMPARE(window.busy(), std::optional(QStringLiteral("steam")));
    // The window's own status text stays that of the action, although the prefix manager has
    // meanwhile set a text of its own.
    QCOMPARE(window.statusText(), QStringLiteral("Steam wird geöffnet…"));

    gate.open();
    QTRY_VERIFY(!window.busy());
    QCOMPARE(window.statusText(), QString());
    // Null and not merely empty: an empty activity still counts as a running source of the live
    // status, so clearing it to "" would leave the window showing a blank status.
    QVERIFY(BottleManager::shared().activity().isNull());
    // The runner reads the game list again after an action, also after a failed one. The window is
    // never shown here, so no reading of the start-up task mixes into the count.
    QTRY_COMPARE(m_gameReads, 1);
    if (failure == 0) {
        QVERIFY(!window.alert());
        return;
    }
    QVERIFY(window.alert());
    QCOMPARE(window.alert()->title, QStringLiteral("Etwas ist schiefgelaufen"));
    QCOMPARE(window.alert()->message, message);
    QCOMPARE(window.alert()->details, details);
    QCOMPARE(window.alert()->logName, logName);
    QCOMPARE(window.alert()->guideID, guideID);
}

// Two actions run at once, first with the earlier one ending first and then the other way round.
// In both orders the window shows the newest action that is still running and becomes idle only
// after the last.
void TestMainWindow::overlappingActionsKeepTheWindowBusyUntilTheLastEnds()
{
    MainWindow window;
    Gate first;
    Gate second;
    window.work(QStringLiteral("gptk"), QStringLiteral("Game Porting Toolkit wird importiert…"),
        [&]() -> QCoro::Task<> { co_await first.pass(); });
    window.work(QStringLiteral("rosetta"), QStringLiteral("Rosetta wird installiert…"), [&]() -> QCoro::Task<> {
        co_await second.pass();
        throw QuillfernError(QStringLiteral("Rosetta fehlt."));
    });
    // The later action has taken over key and text while the earlier one is still waiting at its
    // gate.
    QCOMPARE(window.busy(), std::optional(QStringLiteral("rosetta")));
    QCOMPARE(window.liveStatus(), std::optional(QStringLiteral("Rosetta wird installiert…")));

    // The earlier one ends first: the later one still runs and still shows.
    first.open();
    QTRY_COMPARE(m_gameReads, 1);
    QCOMPARE(window.busy(), std::optional(QStringLiteral("rosetta")));
    QCOMPARE(window.statusText(), QStringLiteral("Rosetta wird installiert…"));

    second.open();
    QTRY_VERIFY(!window.busy());
    QCOMPARE(window.statusText(), QString());
    QCOMPARE(window.liveStatus(), std::nullopt);
    // One reading for each action that has ended, so the failed one counts too.
    QTRY_COMPARE(m_gameReads, 2);
    QVERIFY(window.alert());
    QCOMPARE(window.alert()->message, QStringLiteral("Rosetta fehlt."));

    // The other way round: the later one ends first and the earlier one shows again.
    Gate third;
    Gate fourth;
    window.work(QStringLiteral("engine"), QStringLiteral("Engine wird neu eingerichtet…"),
        [&]() -> QCoro::Task<> { co_await third.pass(); });
    window.work(QStringLiteral("explorer"), QStringLiteral("Dateimanager wird geöffnet…"),
        [&]() -> QCoro::Task<> { co_await fourth.pass(); });
    // The newest action ends first. The window has to go back to the key and text of the older
    // one, so it must have remembered them.
    fourth.open();
    QTRY_COMPARE(window.busy(), std::optional(QStringLiteral("engine")));
    QCOMPARE(window.statusText(), QStringLiteral("Engine wird neu eingerichtet…"));
    third.open();
    QTRY_VERIFY(!window.busy());
}

void TestMainWindow::errorSheetShowsTheAlertAndClosingItClearsIt()
{
    ViewTable::shared().errorSheet = [](MainWindow& window, const AppAlert& alert) {
        return AppFixture::sheet(&window, QStringLiteral("errorSheet"),
            {alert.title, alert.message, alert.details.value_or(QString()), alert.guideID.value_or(QString())});
    };
    MainWindow window;
    window.show();
    auto fail = [&](const QString& message) {
        // The message is captured by value. As a parameter, message is only a reference to a
        // string that lives for the length of the call to fail().
        window.work(QStringLiteral("engine"), QStringLiteral("…"), [message]() -> QCoro::Task<> {
            throw QuillfernError(
                message, QStringLiteral("Log-Ende"), QStringLiteral("engine"), QStringLiteral("engine-download"));
            // Never reached, but it is needed: without a co_return the lambda would be an ordinary
            // function and not a coroutine.
            co_return;
        });
    };
    // Reads the labels of the sheet only while it is visible; with no sheet, or a hidden one, the
    // list is empty.
    auto labels = [&] {
        QStringList texts;
        if (auto* sheet = window.findChild<QDialog*>(QStringLiteral("errorSheet")); sheet && sheet->isVisible()) {
            for (QLabel* label : sheet->findChildren<QLabel*>())
                texts.append(label->text());
        }
        return texts;
    };

    fail(QStringLiteral("Die Engine fehlt."));
    QTRY_COMPARE(labels(),
        (QStringList {QStringLiteral("Etwas ist schiefgelaufen"), QStringLiteral("Die Engine fehlt."),
            QStringLiteral("Log-Ende"), QStringLiteral("engine-download")}));
    // The id tells two alerts apart whose texts are the same. Comparing texts could not show that
    // the second failure replaced the first.
    const QUuid first = window.alert()->id;

    // A second failure replaces the shown alert, also with the same texts.
    fail(QStringLiteral("Die Engine fehlt."));
    QTRY_VERIFY(window.alert()->id != first);
    // Waits until the replaced sheet is really gone, so that the user is left with one sheet and
    // not a pile of them.
    QTRY_COMPARE(window.findChildren<QDialog*>(QStringLiteral("errorSheet")).size(), 1);
    QCOMPARE(labels().value(1), QStringLiteral("Die Engine fehlt."));

    // Closing the sheet is the dismiss action.
    window.findChild<QDialog*>(QStringLiteral("errorSheet"))->reject();
    // The alert belongs to the window and not to the sheet, so it has to be cleared when the sheet
    // is rejected.
    QVERIFY(!window.alert());
}

void TestMainWindow::aFailedToolkitImportEndsInTheAlert()
{
    MainWindow window;
    const QString image = TestSupport::PrivateHome::path() + QStringLiteral("/Downloads/kein-image.dmg");
    // The file exists but is no disk image, so the import itself has to fail, not the search for
    // the file.
    TestSupport::writeFile(image, "not a disk image");
    window.importGPTK(image);
    QCOMPARE(window.busy(), std::optional(QStringLiteral("gptk")));
    QCOMPARE(window.statusText(), QStringLiteral("Game Porting Toolkit wird importiert…"));
    QTRY_VERIFY_WITH_TIMEOUT(window.alert(), 30000);
    QCOMPARE(window.alert()->message, QStringLiteral("DMG konnte nicht eingebunden werden."));
    // Checked without another wait: as soon as the alert can be seen, the runner must already be
    // idle.
    QVERIFY(!window.busy());
}

// The sources are switched on from the lowest rank to the highest, and each new one covers the one
// before: the runner's action, then the prefix manager's activity, then the engine at work.
void TestMainWindow::liveStatusTakesTheFirstRunningSource()
{
    MainWindow window;
    QSignalSpy changes(&window, &MainWindow::liveStatusChanged);
    QCOMPARE(window.liveStatus(), std::nullopt);

    Gate gate;
    // The action is started with an empty status text, so the window falls back to its general
    // waiting text.
    window.work(QStringLiteral("steam"), QString(), [&]() -> QCoro::Task<> { co_await gate.pass(); });
    QCOMPARE(window.liveStatus(), std::optional(QStringLiteral("Bitte warten…")));

    // An empty but non-null string counts as a running activity and covers the runner's text. A
    // null string would mean that there is no activity.
    BottleManager::shared().setActivity(QString(""));
    QCOMPARE(window.liveStatus(), std::optional(QString("")));

    // The engine covers both other sources. As it has no message yet, its own general text stands
    // in.
    EngineManager::shared().setWorkingForTesting(true);
    QCOMPARE(window.liveStatus(), std::optional(QStringLiteral("Wird eingerichtet…")));
    EngineManager::shared().setStatusMessageForTesting(QStringLiteral("Spiele-Engine wird geladen…"));
    QCOMPARE(window.liveStatus(), std::optional(QStringLiteral("Spiele-Engine wird geladen…")));
    // One change each for the action, the activity, the engine at work and the engine's message.
    QCOMPARE(changes.size(), 4);

    // With the engine idle, the activity would show again. It needs no clearing here, since the
    // runner clears it when the action ends, and the status becomes nothing.
    EngineManager::shared().setWorkingForTesting(false);
    gate.open();
    QTRY_COMPARE(window.liveStatus(), std::nullopt);
}

// Start-up task -----------------------------------------------------------------------------------

void TestMainWindow::startUpRunsItsStepsInOrder()
{
    HttpsFixture https;
    QVERIFY(https.start());
    // The answer takes its time, so that the reading of the game list at the very start has ended
    // before the configuration arrives.
    TestSupport::TestServer::Reply config = HttpsFixture::reply(200, R"({"schema": 1})");
    // The delay is a full second, so the time scale stays at its full length until the
    // configuration has arrived; the handler below shortens it only then.
    config.delayMs = 1000;
    https.server().setReply(QStringLiteral("/config.json"), config);
    AppInfo::setServerRootForTesting(https.server().url(QStringLiteral("/")).toString());
    Consent::shared().acceptLegal();
    Navigation::setArgumentsForTesting(QStringList {QStringLiteral("quillfern"), QStringLiteral("--detail=620")});

    const SteamGame portal = installGame(QStringLiteral("620"), QStringLiteral("Portal 2"));
    QStringList steps;
    // The receiver for the recorders below. It is declared after steps and is therefore destroyed
    // before the list its lambdas write to.
    QObject watching;
    connect(&RemoteConfig::shared(), &RemoteConfig::valuesChanged, &watching, [&] {
        steps << QStringLiteral("config");
        // The download had its full time; the loop's pauses that follow are short.
        Timing::setScale(0.01);
    });
    connect(
        &BottleManager::shared(), &BottleManager::gamesChanged, &watching, [&] { steps << QStringLiteral("games"); });
    // The signal comes at the beginning and at the end of a scan. Testing isScanning() records the
    // beginning only, so one scan gives one step.
    connect(&ProgramLibrary::shared(), &ProgramLibrary::isScanningChanged, &watching, [&] {
        if (ProgramLibrary::shared().isScanning())
            steps << QStringLiteral("programs");
    });
    connect(&GameLibrary::shared(), &GameLibrary::scanningChanged, &watching, [&] {
        if (GameLibrary::shared().scanning().contains(QStringLiteral("620")))
            steps << QStringLiteral("fingerprint");
    });

    std::unique_ptr<MainWindow> window = shownWindow();
    connect(window.get(), &MainWindow::detailGameChanged, &watching, [&] { steps << QStringLiteral("detail"); });
    // Four readings mean the two of the start-up task and at least two more from the refresh loop.
    // By then the six steps compared below have been recorded.
    QTRY_VERIFY_WITH_TIMEOUT(steps.count(QStringLiteral("games")) >= 4, 60000);

    // The game list is read from the disk at once, and again under the downloaded configuration.
    // The play prefix cannot be prepared here (no engine): that failure is dropped and the rest runs.
    QCOMPARE(steps.mid(0, 6),
        (QStringList {QStringLiteral("games"), QStringLiteral("config"), QStringLiteral("games"),
            QStringLiteral("programs"), QStringLiteral("detail"), QStringLiteral("fingerprint")}));
    // The loop has gone round by now, but it reads games only and does not ask for the
    // configuration again.
    QCOMPARE(https.server().requestCount(QStringLiteral("/config.json")), 1);
    QCOMPARE(window->detailGame(), std::optional(portal));
    QVERIFY(!window->alert());
    // The list of steps shows only that the fingerprint scan began; its result arrives later, so
    // it is waited for.
    QTRY_VERIFY(GameLibrary::shared().fingerprint(portal));
    // The server root is a static setting that outlives the window, so it is taken back before the
    // local server goes away.
    AppInfo::setServerRootForTesting(std::nullopt);
}

void TestMainWindow::startUpShowsTheGamesWhileTheConfigurationDownloadHangs()
{
    // A network that takes the request and then says nothing: the download runs towards its
    // 10-second limit, and the games must not wait for it.
    HttpsFixture https;
    QVERIFY(https.start());
    TestSupport::TestServer::Reply silent = HttpsFixture::reply(200, R"({"schema": 1})");
    // With a stall after 0 bytes the request is accepted and no part of an answer is sent.
    silent.stallAfter = 0;
    https.server().setReply(QStringLiteral("/config.json"), silent);
    AppInfo::setServerRootForTesting(https.server().url(QStringLiteral("/")).toString());
    Consent::shared().acceptLegal();
    const SteamGame portal = installGame(QStringLiteral("620"), QStringLiteral("Portal 2"));
    // Stays at 0 for the whole test, which proves that the games below did not come from a reading
    // after the configuration.
    QSignalSpy configs(&RemoteConfig::shared(), &RemoteConfig::valuesChanged);

    std::unique_ptr<MainWindow> window = shownWindow();
    QTRY_COMPARE(BottleManager::shared().games(), QList<SteamGame> {portal});
    // The games stood before the configuration came: the download is sent (on a loaded machine it
    // may reach the server only after the games were read) and stays unanswered.
    QCOMPARE(configs.size(), 0);
    QTRY_COMPARE(https.server().requestCount(QStringLiteral("/config.json")), 1);
    QCOMPARE(configs.size(), 0);
    // No load has been completed either, so the window is not working with a configuration it
    // takes for fresh.
    QVERIFY(!RemoteConfig::shared().lastLoaded());
    // For review: the games page with its tile while the download still hangs.
    QVERIFY(TestSupport::render(window.get())
                .save(TestSupport::screenshotsDirectory() + QStringLiteral("/main-window-before-configuration.png")));
    QCOMPARE(configs.size(), 0);
    // The window goes while its download is still unanswered, and before the server root is taken
    // back.
    window.reset();
    AppInfo::setServerRootForTesting(std::nullopt);
}

void TestMainWindow::gamesReadAheadAreThereBeforeTheWindowIsShown_data()
{
    QTest::addColumn<bool>("steamClient");
    QTest::addColumn<bool>("readByTheOpener");
    QTest::newRow("Steam client on: read before the show, not again before the configuration") << true << false;
    QTest::newRow("Steam client off: nothing read") << false << false;
    QTest::newRow("read by the opener: not again by the window") << true << true;
    QTest::newRow("read by the opener, Steam client off: nothing read") << false << true;
}

// Counts the readings in two stages: those before the window is shown, where only the reading
// ahead can have run, and those after the start-up task has come as far as its program scan.
void TestMainWindow::gamesReadAheadAreThereBeforeTheWindowIsShown()
{
    QFETCH(bool, steamClient);
    QFETCH(bool, readByTheOpener);
    // A recent configuration: the start-up task downloads nothing and runs straight through.
    AppFixture::setConfig(
        steamClient ? AppFixture::features({}) : AppFixture::features({{QStringLiteral("steamClient"), false}}));
    Consent::shared().acceptLegal();
    const SteamGame portal = installGame(QStringLiteral("620"), QStringLiteral("Portal 2"));

    // As the content view opens it: the reading starts before the pages are built, by the window
    // itself or by the opening that shows the window's first picture before the window exists.
    std::unique_ptr<MainWindow> window;
    if (readByTheOpener) {
        // The return value says whether a reading was started. With the Steam client switched off
        // there is nothing to read and it is false.
        QCOMPARE(MainWindow::startReadingGames(), steamClient);
        // gamesBeingRead tells the window that a reading is already on its way, so it starts none
        // of its own. When the opener's call started nothing, the window is opened with
        // readGamesFirst and decides for itself.
        window = std::make_unique<MainWindow>(nullptr, nullptr,
            steamClient ? MainWindow::Opening::gamesBeingRead : MainWindow::Opening::readGamesFirst);
    } else {
        window = std::make_unique<MainWindow>(nullptr, nullptr, MainWindow::Opening::readGamesFirst);
    }
    // Still hidden, so the start-up task has not begun and the count below belongs to the reading
    // ahead.
    QVERIFY(!window->isVisible());
    if (steamClient)
        QTRY_COMPARE(BottleManager::shared().games(), QList<SteamGame> {portal});
    QCOMPARE(m_gameReads, steamClient ? 1 : 0);

    // Started before show(), because the scan belongs to the task that show() sets off.
    QSignalSpy scans(&ProgramLibrary::shared(), &ProgramLibrary::isScanningChanged);
    window->resize(1100, 720);
    window->show();
    // By the program scan the start-up task has read the list once, under the configuration,
    // and not a second time before it.
    QTRY_COMPARE(scans.size(), 2);
    // One reading ahead plus one under the configuration makes 2. The loop adds none in this time,
    // since its pause has its full 8 seconds here.
    QCOMPARE(m_gameReads, steamClient ? 2 : 0);
    window.reset();
}

void TestMainWindow::startUpWithTheSteamClientOffReadsNoGames()
{
    AppFixture::setConfig(AppFixture::features({{QStringLiteral("steamClient"), false}}));
    Navigation::setArgumentsForTesting(QStringList {QStringLiteral("quillfern"), QStringLiteral("--detail=620")});
    // Makes the 8-second period 16 ms, so the sleep of 8 * 5 seconds below lasts 80 ms, the length
    // of five periods.
    Timing::setScale(0.002);
    QSignalSpy scans(&ProgramLibrary::shared(), &ProgramLibrary::isScanningChanged);

    std::unique_ptr<MainWindow> window = shownWindow();
    QTRY_COMPARE(scans.size(), 2);
    // Several periods of the loop pass without a reading of the game list.
    TestSupport::await(Timing::sleep(8 * 5));
    QCOMPARE(m_gameReads, 0);
    QVERIFY(!window->detailGame());
    // The library is the page a window otherwise starts on. With the Steam client off it is not
    // available, and the window has moved on to Programs.
    QCOMPARE(Navigation::shared().screen(), Screen::programs);
}

void TestMainWindow::startUpOpensTheRequestedDetailSheet_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<std::optional<QString>>("opened");
    QTest::newRow("an installed game") << QStringLiteral("--detail=570") << std::optional(QStringLiteral("570"));
    // Both ids belong to installed games, so only the order of the arguments can decide between
    // them.
    QTest::newRow("the first argument decides")
        << QStringLiteral("--detail=620 --detail=570") << std::optional(QStringLiteral("620"));
    QTest::newRow("an empty id matches no game") << QStringLiteral("--detail=") << std::optional<QString>();
    QTest::newRow("an id of no installed game") << QStringLiteral("--detail=999") << std::optional<QString>();
    // 57 is the beginning of the installed 570; a comparison by prefix would open the wrong game.
    QTest::newRow("the app id must match exactly") << QStringLiteral("--detail=57") << std::optional<QString>();
}

void TestMainWindow::startUpOpensTheRequestedDetailSheet()
{
    QFETCH(QString, argument);
    QFETCH(std::optional<QString>, opened);
    // A row holds its arguments in one string; splitting at the blanks turns "--detail=620
    // --detail=570" into two. The program's name comes first, as on a real command line.
    Navigation::setArgumentsForTesting(QStringList {QStringLiteral("quillfern")} + argument.split(QLatin1Char(' ')));
    installGame(QStringLiteral("570"), QStringLiteral("Dota 2"));
    installGame(QStringLiteral("620"), QStringLiteral("Portal 2"));
    ViewTable::shared().gameDetailSheet = [](MainWindow& window, const SteamGame& game) {
        return AppFixture::sheet(&window, QStringLiteral("detailSheet"), {game.name});
    };
    // The detail sheet is decided on after the program scan has begun, so waiting for the scan's
    // end gives the rows without a match their time too.
    QSignalSpy scans(&ProgramLibrary::shared(), &ProgramLibrary::isScanningChanged);

    std::unique_ptr<MainWindow> window = shownWindow();
    QTRY_COMPARE(scans.size(), 2);
    QTRY_COMPARE(window->detailGame().has_value(), opened.has_value());
    if (!opened)
        return;
    QCOMPARE(window->detailGame()->appID, *opened);
    auto* sheet = window->findChild<QDialog*>(QStringLiteral("detailSheet"));
    QVERIFY(sheet && sheet->isVisible());
    sheet->reject();
    // Rejecting the sheet also clears the game in the window, so the state does not claim a sheet
    // that is closed.
    QVERIFY(!window->detailGame());
}

void TestMainWindow::refreshLoopReadsTheGamesEveryPeriodButNotWhileMeasuring()
{
    Timing::setScale(0.002); // a period of 16 ms
    std::unique_ptr<MainWindow> window = shownWindow();
    // The start-up task accounts for two readings. From the third on they come from the loop, so
    // four show that it repeats.
    QTRY_VERIFY(m_gameReads >= 4);

    PerformanceMonitor::shared().setRunningForTesting(true);
    // A read already under way when the measuring began still ends and counts; give it time first.
    TestSupport::await(Timing::sleep(8 * 50));
    // The baseline is taken after 400 scaled seconds, which are 0.8 s, so that a reading already
    // under way is in it.
    const int before = m_gameReads;
    // Six periods, 96 ms in all, that must pass without a reading while the measuring runs.
    TestSupport::await(Timing::sleep(8 * 6));
    QCOMPARE(m_gameReads, before);

    PerformanceMonitor::shared().setRunningForTesting(false);
    // Two more and not just one: the loop has to keep going after the measuring, not merely make
    // up for one missed reading.
    QTRY_VERIFY(m_gameReads >= before + 2);
}

// Ends the window in the middle of the loop's long pause. The pause has to break off and the loop
// has to stop.
void TestMainWindow::closingTheWindowDuringThePauseEndsTheLoop()
{
    QSignalSpy scans(&ProgramLibrary::shared(), &ProgramLibrary::isScanningChanged);
    std::unique_ptr<MainWindow> window = shownWindow();
    QTRY_COMPARE(scans.size(), 2);
    // Read at once, and again after the configuration refresh.
    QCOMPARE(m_gameReads, 2);

    // The loop sleeps its 8 seconds now. Later pauses would be short: a loop that went on after
    // the window would read the games again and again.
    Timing::setScale(0.001);
    window.reset();
    // The limit of 4 seconds is below the 8 of the pause. The third reading can therefore come in
    // time only if closing the window cut the pause short.
    QTRY_COMPARE_WITH_TIMEOUT(m_gameReads, 3, 4000);
    // At this scale a period is 8 ms, so ten of them pass here. A loop that was still alive would
    // have raised the count.
    TestSupport::await(Timing::sleep(8 * 10));
    QCOMPARE(m_gameReads, 3);
}

void TestMainWindow::aSwitchedOffPageFallsBackToPrograms_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("at start-up, after the configuration refresh") << QStringLiteral("start");
    QTest::newRow("a new configuration while the window is open") << QStringLiteral("config");
    QTest::newRow("a writer picks a switched-off page") << QStringLiteral("navigation");
}

// The same fallback is reached in three ways. The first row has the configuration in place before
// the window opens; the other two receive it while the window is open, once with the switched-off
// page showing and once with another page.
void TestMainWindow::aSwitchedOffPageFallsBackToPrograms()
{
    QFETCH(QString, when);
    const QJsonObject off = AppFixture::features({{QStringLiteral("leistung"), false}});
    if (when == QStringLiteral("start")) {
        Navigation::setArgumentsForTesting(QStringList {QStringLiteral("--screen=performance")});
        // The arguments are replaced first and Navigation is reset after that, so its fresh state
        // is made with the new arguments in place.
        Navigation::shared().resetForTesting();
        AppFixture::setConfig(off);
    }
    if (when != QStringLiteral("navigation"))
        Navigation::shared().setScreen(Screen::performance);
    MainWindow window;
    window.show();
    if (when == QStringLiteral("start")) {
        QTRY_COMPARE(Navigation::shared().screen(), Screen::programs);
        return;
    }
    // Makes sure of the starting point: before the new configuration arrives, nothing may have
    // moved the user off the page.
    QCOMPARE(Navigation::shared().screen(), when == QStringLiteral("config") ? Screen::performance : Screen::library);
    QSignalSpy changes(&window, &MainWindow::availableScreensChanged);
    AppFixture::setConfig(off);
    // One signal for one configuration, so listeners do not rebuild their list of pages several
    // times.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(window.availableScreens(),
        (QList<Screen> {Screen::library, Screen::programs, Screen::diagnostics, Screen::supporter}));
    if (when == QStringLiteral("config")) {
        // No waiting here: the page must already be changed when setConfig() returns.
        QCOMPARE(Navigation::shared().screen(), Screen::programs);
        return;
    }
    // A page that is still available is accepted as it is. This shows that the next step is
    // refused because of its page and not because every change is.
    Navigation::shared().setScreen(Screen::diagnostics);
    QCOMPARE(Navigation::shared().screen(), Screen::diagnostics);
    Navigation::shared().setScreen(Screen::performance);
    QCOMPARE(Navigation::shared().screen(), Screen::programs);
}

// Actions -----------------------------------------------------------------------------------------

void TestMainWindow::playStopsOnlyForVanguardAndFaceit_data()
{
    QTest::addColumn<QString>("appID");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<std::optional<AntiCheat>>("stopper");
    QTest::addColumn<QString>("evidence");
    QTest::newRow("Riot Vanguard") << QStringLiteral("4201") << QStringLiteral("vgk.sys")
                                   << std::optional(AntiCheat::vanguard) << QStringLiteral("vgk.sys");
    // Marker and evidence differ on purpose: the folder holds the service's file, and the finding
    // names the driver. The evidence is thus not simply the name of the file that was found.
    QTest::newRow("FACEIT, shown by its driver") << QStringLiteral("4202") << QStringLiteral("faceitservice.exe")
                                                 << std::optional(AntiCheat::faceit) << QStringLiteral("faceit.sys");
    QTest::newRow("Easy Anti-Cheat starts")
        << QStringLiteral("4203") << QStringLiteral("easyanticheat_x64.dll") << std::optional<AntiCheat>() << QString();
    QTest::newRow("BattlEye starts") << QStringLiteral("4204") << QStringLiteral("beclient_x64.dll")
                                     << std::optional<AntiCheat>() << QString();
    // An empty marker also means that no fingerprint is made at all, so the game has to start
    // although nothing is known about it.
    QTest::newRow("a game never fingerprinted starts")
        << QStringLiteral("4205") << QString() << std::optional<AntiCheat>() << QString();
}

// play() either stops with a finding or hands the game to the runner. The rows with a marker take
// a fingerprint first, since the decision rests on what the library already knows about the game.
void TestMainWindow::playStopsOnlyForVanguardAndFaceit()
{
    QFETCH(QString, appID);
    QFETCH(QString, marker);
    QFETCH(std::optional<AntiCheat>, stopper);
    QFETCH(QString, evidence);
    const SteamGame game = installGame(appID, QStringLiteral("Spiel"), marker);
    if (!marker.isEmpty()) {
        // Every marker has to be recognised as some anti-cheat system. Only then do the rows that
        // start prove that a known system is let through, and not that it was overlooked.
        const GameFingerprint fingerprint
            = TestSupport::await(GameLibrary::shared().fingerprint(game, mainExecutableOf));
        QCOMPARE(fingerprint.anticheat.has_value(), true);
    } else {
        QVERIFY(!GameLibrary::shared().fingerprint(game));
    }
    // The launch's own status lines show whether it ran, and for which game.
    QStringList launchSteps;
    // Tied to m_watching, so that the connection is cut in cleanup() before a late activity could
    // write to this local list.
    connect(&BottleManager::shared(), &BottleManager::activityChanged, m_watching.get(),
        [&launchSteps] { launchSteps << BottleManager::shared().activity(); });
    ViewTable::shared().antiCheatSheet = [](QWidget* parent, const AntiCheatFinding& finding) {
        return AppFixture::sheet(parent, QStringLiteral("antiCheatSheet"), {finding.subject});
    };

    MainWindow window;
    window.show();
    window.play(game);
    if (stopper) {
        // The finding is there as soon as play() returns, so a stopped game does not become busy
        // even for a moment.
        QCOMPARE(window.antiCheatFinding(), std::optional(AntiCheatFinding {*stopper, game.name, evidence}));
        QVERIFY(!window.busy());
        QVERIFY(launchSteps.isEmpty());
        auto* sheet = window.findChild<QDialog*>(QStringLiteral("antiCheatSheet"));
        QVERIFY(sheet && sheet->isVisible());
        sheet->reject();
        QVERIFY(!window.antiCheatFinding());
        return;
    }
    QVERIFY(!window.antiCheatFinding());
    // The key carries the app id, for example "game-4203", which lets the interface mark the one
    // game that is starting.
    QCOMPARE(window.busy(), std::optional(QStringLiteral("game-") + appID));
    QCOMPARE(window.statusText(), QStringLiteral("Spiel wird gestartet…"));
    QTRY_VERIFY(!window.busy());
    // Without an engine here the launch ends at the play prefix, with the engine's error.
    QCOMPARE(launchSteps.value(0), QStringLiteral("Spiel wird untersucht…"));
    QVERIFY(window.alert());
    QCOMPARE(window.alert()->message, QStringLiteral("Die Windows-Engine ist unvollständig oder startet nicht."));
}

void TestMainWindow::installersNamedLikeVanguardOrFaceitDoNotRun_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<std::optional<AntiCheat>>("stopper");
    QTest::newRow("a Riot installer") << QStringLiteral("Install VALORANT.exe") << std::optional(AntiCheat::vanguard);
    QTest::newRow("a FACEIT installer") << QStringLiteral("FACEIT-setup.exe") << std::optional(AntiCheat::faceit);
    // It runs; without an engine here it then fails, which leaves the page where it was.
    QTest::newRow("an Easy Anti-Cheat installer runs")
        << QStringLiteral("EasyAntiCheat_Setup.exe") << std::optional<AntiCheat>();
}

// Here the file name alone decides. All three files have the same content, so nothing inside them
// could tell them apart.
void TestMainWindow::installersNamedLikeVanguardOrFaceitDoNotRun()
{
    QFETCH(QString, file);
    QFETCH(std::optional<AntiCheat>, stopper);
    const QString path = TestSupport::PrivateHome::path() + QStringLiteral("/Downloads/") + file;
    TestSupport::writeFile(path, "MZ");
    QSignalSpy scans(&ProgramLibrary::shared(), &ProgramLibrary::isScanningChanged);
    // The page is set explicitly so that the last check can show that a failed installation leaves
    // the user there.
    Navigation::shared().setScreen(Screen::library);

    MainWindow window;
    Shown shown(window);
    window.runInstaller(path);
    if (stopper) {
        // For an installer the file name serves both as the subject of the finding and as its
        // evidence.
        QCOMPARE(window.antiCheatFinding(), std::optional(AntiCheatFinding {*stopper, file, file}));
        QVERIFY(shown.seen.isEmpty());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 60000);
    QCOMPARE(
        shown.seen, (QStringList {QStringLiteral("installer · Installationsprogramm läuft…"), QStringLiteral("-")}));
    QVERIFY(!window.antiCheatFinding());
    QVERIFY(window.alert());
    QCOMPARE(
        window.alert()->message, QStringLiteral("Die Windows-Engine startet nicht. Bitte die Einrichtung reparieren."));
    // No scan either: a failed installer has added no programs, so the library is not read again.
    QCOMPARE(scans.size(), 0);
    QCOMPARE(Navigation::shared().screen(), Screen::library);
}

void TestMainWindow::addProgramStoresTheWindowsFormOfThePath_data()
{
    QTest::addColumn<QString>("relative"); // below the data root's program prefix, or "~/…" below home
    QTest::addColumn<QString>("windowsPath"); // "~" stands for the home folder
    QTest::addColumn<QString>("name");
    QTest::newRow("below drive C: backslashes from C: on")
        << QStringLiteral("drive_c/Games/Tool/tool.exe") << QStringLiteral("C:\\Games\\Tool\\tool.exe")
        << QStringLiteral("tool");
    // The folder without anything below it gives "C:" with no trailing backslash, and its name is
    // the folder's own.
    QTest::newRow("the drive C folder itself")
        << QStringLiteral("drive_c") << QStringLiteral("C:") << QStringLiteral("drive_c");
    QTest::newRow("elsewhere: the path as it is")
        << QStringLiteral("~/Downloads/Mod Manager.v2.exe") << QStringLiteral("~/Downloads/Mod Manager.v2.exe")
        << QStringLiteral("Mod Manager.v2");
    // A test for the bare text "drive_c" at the beginning would accept this folder and turn it
    // into a path on C:. The check has to respect the end of the folder name. The "#" stands for
    // the program prefix.
    QTest::newRow("a sibling folder that only begins like drive C")
        << QStringLiteral("drive_c2/x.exe") << QStringLiteral("#/drive_c2/x.exe") << QStringLiteral("x");
}

// The rows cannot contain the private home or the prefix, as both are known only when the test
// runs. Short signs take their place in the data and are replaced here before the comparison.
void TestMainWindow::addProgramStoresTheWindowsFormOfThePath()
{
    QFETCH(QString, relative);
    QFETCH(QString, windowsPath);
    QFETCH(QString, name);
    const QString home = TestSupport::PrivateHome::path();
    const QString prefix = BottleManager::programHost();
    // "~/Downloads/x.exe" becomes the home folder plus "/Downloads/x.exe"; anything else is placed
    // below the program prefix.
    const QString file
        = relative.startsWith(QLatin1Char('~')) ? home + relative.mid(1) : prefix + QLatin1Char('/') + relative;
    // The same for the expected side, with "#" for the prefix: "#/drive_c2/x.exe" becomes the
    // prefix plus "/drive_c2/x.exe". Values such as "C:\Games\Tool\tool.exe" are already complete.
    const QString expected = windowsPath.startsWith(QLatin1Char('~')) ? home + windowsPath.mid(1)
        : windowsPath.startsWith(QLatin1Char('#'))                    ? prefix + windowsPath.mid(1)
                                                                      : windowsPath;
    Navigation::shared().setScreen(Screen::library);

    MainWindow window;
    window.addProgram(file);
    const WindowsProgram* program = programAt(expected);
    QVERIFY2(program, qPrintable(expected));
    QCOMPARE(program->name, name);
    // Not marked as discovered, which keeps a program the user added apart from those that a scan
    // finds.
    QVERIFY(!program->discovered);
    QVERIFY(!program->hidden);
    QCOMPARE(program->arguments, QString());
    QVERIFY(!program->lastUsedAt);
    // The window was on the library page, so adding the program is what moved it to Programs,
    // where the new entry can be seen.
    QCOMPARE(Navigation::shared().screen(), Screen::programs);
    QVERIFY(!window.busy());
}

void TestMainWindow::openSteamInstallsOnlyWhenMissing_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("missing: installed, then started")
        << false << QStringLiteral("Steam wird installiert…")
        << QStringList {QStringLiteral("install"), QStringLiteral("launch")};
    QTest::newRow("present: started") << true << QStringLiteral("Steam wird geöffnet…")
                                      << QStringList {QStringLiteral("launch")};
}

// Both ways run as one action with the key "steam". Whether Steam is there is asked for the choice
// of the status text, and the same answer decides whether the installation comes before the
// launch.
void TestMainWindow::openSteamInstallsOnlyWhenMissing()
{
    QFETCH(bool, installed);
    QFETCH(QString, status);
    QFETCH(QStringList, calls);
    QStringList made;
    ModelWiring& models = ModelWiring::shared();
    models.steamInstalled = [&] { return installed; };
    models.installSteam = [&]() -> QCoro::Task<> {
        made << QStringLiteral("install");
        co_return;
    };
    models.launchSteam = [&]() -> QCoro::Task<> {
        made << QStringLiteral("launch");
        co_return;
    };
    MainWindow window;
    Shown shown(window);
    window.openSteam();
    QTRY_VERIFY(!window.busy());
    // Only one pair of entries, also for the installation: the launch that follows it belongs to
    // the same action, and the window does not become idle in between.
    QCOMPARE(shown.seen, (QStringList {QStringLiteral("steam · ") + status, QStringLiteral("-")}));
    QCOMPARE(made, calls);
}

void TestMainWindow::aFailedProgramStartDoesNotCountAsUse()
{
    // Without an engine the start fails in the prefix preparation; a confirmed start is shown with
    // Debian's Wine (TestMainWindowWine).
    const QString path = QStringLiteral("C:\\Tools\\tool.exe");
    ProgramLibrary::shared().add(WindowsProgram::make(QStringLiteral("Werkzeug"), path, false));
    // A copy, so that the entry itself can be looked up again after the start and compared with
    // its state in the library.
    const WindowsProgram program = *programAt(path);
    MainWindow window;
    Shown shown(window);
    window.launchProgram(program);
    QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 60000);
    // The action's key is built from the program's id as an upper-case UUID without braces. The
    // same form has to be used wherever the running program is recognised.
    const QString key = QStringLiteral("program-") + program.id.toString(QUuid::WithoutBraces).toUpper();
    QCOMPARE(shown.seen, (QStringList {key + QStringLiteral(" · Werkzeug wird gestartet…"), QStringLiteral("-")}));
    // The entry is looked up afresh, because the copy from before the start could not show a
    // change in the library.
    QVERIFY(!programAt(path)->lastUsedAt);
    QVERIFY(window.alert());
}

void TestMainWindow::pickersAskForTheirFilesAndHandThemOn_data()
{
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("extensions");
    QTest::newRow("toolkit") << QStringLiteral("gptk") << QStringLiteral("Game Porting Toolkit (DMG) auswählen")
                             << QStringList {QStringLiteral("dmg")};
    QTest::newRow("installer") << QStringLiteral("installer") << QStringLiteral("Installationsprogramm auswählen")
                               << QStringList {QStringLiteral("exe"), QStringLiteral("msi")};
    QTest::newRow("program") << QStringLiteral("program") << QStringLiteral("Programmdatei auswählen")
                             << QStringList {QStringLiteral("exe")};
}

// The file dialog is replaced by a double that notes what it was asked for and keeps the callback.
// The test can thus look at the state before a choice and then make the choice itself.
void TestMainWindow::pickersAskForTheirFilesAndHandThemOn()
{
    QFETCH(QString, picker);
    QFETCH(QString, title);
    QFETCH(QStringList, extensions);
    QString askedTitle;
    QStringList askedExtensions;
    std::function<void(QString)> chosen;
    ViewTable::shared().chooseFile = [&](QWidget*, QString t, QStringList e, std::function<void(QString)> then) {
        askedTitle = t;
        askedExtensions = e;
        chosen = then;
    };
    MainWindow window;
    if (picker == QStringLiteral("gptk"))
        window.pickGPTK();
    else if (picker == QStringLiteral("installer"))
        window.chooseInstaller();
    else
        window.chooseProgram();
    QCOMPARE(askedTitle, title);
    QCOMPARE(askedExtensions, extensions);
    // Nothing starts before a file is chosen; cancelling is never calling back.
    QVERIFY(!window.busy());

    // The name takes the first permitted extension, for example "Datei.dmg". No such file is
    // written, so the import and the installer are expected to begin and to end, not to succeed.
    const QString file = TestSupport::PrivateHome::path() + QStringLiteral("/Downloads/Datei.") + extensions.first();
    chosen(file);
    if (picker == QStringLiteral("gptk")) {
        QCOMPARE(window.busy(), std::optional(QStringLiteral("gptk")));
        // The action has to be over before the window goes out of scope at the end of the test.
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 30000);
    } else if (picker == QStringLiteral("installer")) {
        QCOMPARE(window.busy(), std::optional(QStringLiteral("installer")));
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 60000);
    } else {
        // The file lies outside the program prefix, so it is stored under its path unchanged and
        // can be found by it.
        QVERIFY(programAt(file));
    }
}

// An unset screen means that the fix does not change the page, which the test sets to the library
// beforehand.
void TestMainWindow::fixesCloseTheErrorSheetOrLeaveItOpen_data()
{
    QTest::addColumn<QString>("fix");
    QTest::addColumn<bool>("keepsSheet");
    QTest::addColumn<std::optional<Screen>>("screen");
    QTest::newRow("open an address") << QStringLiteral("openURL") << true << std::optional<Screen>();
    QTest::newRow("copy a text") << QStringLiteral("copyText") << true << std::optional<Screen>();
    QTest::newRow("show the logs") << QStringLiteral("openLogs") << true << std::optional<Screen>();
    QTest::newRow("open the settings") << QStringLiteral("openSettings") << false << std::optional(Screen::performance);
    QTest::newRow("repair everything") << QStringLiteral("repairAll") << false << std::optional(Screen::diagnostics);
    QTest::newRow("install Rosetta") << QStringLiteral("installRosetta") << false << std::optional<Screen>();
}

// Puts up an alert with its sheet, applies one fix and compares three things: whether the alert is
// still there, how many sheets remain and which page is shown. After that come the effects that
// belong to the single fix.
void TestMainWindow::fixesCloseTheErrorSheetOrLeaveItOpen()
{
    QFETCH(QString, fix);
    QFETCH(bool, keepsSheet);
    QFETCH(std::optional<Screen>, screen);
    ViewTable::shared().errorSheet
        = [](MainWindow& window, const AppAlert&) { return AppFixture::sheet(&window, QStringLiteral("errorSheet")); };
    // The complete repair examines first (nothing has been examined yet), with the game list.
    QList<QList<SteamGame>> examined;
    Doctor::shared().resetForTesting();
    // The examination is replaced by one that notes the games it was given and finds nothing, so
    // the complete repair runs without touching the system.
    Doctor::shared().setExamineForTesting([&](QList<SteamGame> games) -> QCoro::Task<QList<Finding>> {
        examined << games;
        co_return QList<Finding> {};
    });
    const SteamGame game = installGame(QStringLiteral("620"), QStringLiteral("Portal 2"));
    // The list is read and checked before the window exists. The repair takes its games from this
    // list, so an empty one would make the comparison with the examined games worthless.
    TestSupport::await(BottleManager::shared().refreshGames());
    QCOMPARE(BottleManager::shared().games(), QList<SteamGame> {game});
    Navigation::shared().setScreen(Screen::library);
    MainWindow window;
    window.show();
    // The alert is made from an exception, the way a failed action gives one, but without running
    // an action, so the window is not busy when the fix is applied.
    window.setAlert(AppAlert::from(std::make_exception_ptr(QuillfernError(QStringLiteral("Fehler")))));
    QVERIFY(window.findChild<QDialog*>(QStringLiteral("errorSheet")));

    if (fix == QStringLiteral("openURL"))
        window.fixOpenURL(QUrl(QStringLiteral("https://example.org/hilfe")));
    else if (fix == QStringLiteral("copyText"))
        window.fixCopyText(QStringLiteral("Bericht"));
    else if (fix == QStringLiteral("openLogs"))
        window.fixOpenLogs();
    else if (fix == QStringLiteral("openSettings"))
        window.fixOpenSettings();
    else if (fix == QStringLiteral("repairAll"))
        window.fixRepairAll();
    else
        window.fixInstallRosetta();

    // The alert is cleared within the call. The dialog object may go a little later, which is why
    // the next check waits.
    QCOMPARE(window.alert().has_value(), keepsSheet);
    QTRY_COMPARE(window.findChildren<QDialog*>(QStringLiteral("errorSheet")).size(), keepsSheet ? 1 : 0);
    QCOMPARE(Navigation::shared().screen(), screen.value_or(Screen::library));
    if (fix == QStringLiteral("openURL"))
        QCOMPARE(m_workspace->openedUrls, QList<QUrl> {QUrl(QStringLiteral("https://example.org/hilfe"))});
    if (fix == QStringLiteral("copyText"))
        QCOMPARE(m_workspace->clipboard, QStringList {QStringLiteral("Bericht")});
    if (fix == QStringLiteral("openLogs"))
        QCOMPARE(m_workspace->revealedFiles, QStringList {*EngineManager::logsDirectory()});
    if (fix == QStringLiteral("repairAll")) {
        QTRY_VERIFY(!Doctor::shared().isFixingAll());
        // Examined once, with the one installed game.
        QCOMPARE(examined, QList<QList<SteamGame>> {{game}});
        QCOMPARE(Doctor::shared().lastFixResult(), std::optional(QStringLiteral("Es gab nichts zu reparieren.")));
        // The repair reports its work through Doctor and does not occupy the window's runner.
        QVERIFY(!window.busy());
    }
    // The double refers to the local list of examined games, so it has to be removed before the
    // function returns.
    Doctor::shared().setExamineForTesting(nullptr);
    Doctor::shared().resetForTesting();
    if (fix == QStringLiteral("installRosetta")) {
        QCOMPARE(window.busy(), std::optional(QStringLiteral("rosetta")));
        QCOMPARE(window.statusText(), QStringLiteral("Rosetta wird installiert…"));
        // Only the end of the action is waited for. Whether the installation succeeds depends on
        // the machine and is not asked.
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 60000);
    }
}

void TestMainWindow::logsNothingCanShowAreNamedToTheUser()
{
    // A desktop without a file manager: "Protokolle öffnen" must not just do nothing.
    m_workspace->opens = false;
    MainWindow window;
    window.show();
    QVERIFY(!window.alert());
    window.fixOpenLogs();
    const QString logs = *EngineManager::logsDirectory();
    // The folder is still offered to the workspace first; the alert comes only after that attempt
    // has failed.
    QCOMPARE(m_workspace->revealedFiles, QStringList {logs});
    QVERIFY(window.alert());
    QCOMPARE(window.alert()->message,
        QStringLiteral("Kein Dateimanager konnte den Ordner mit den Protokollen öffnen. Sein Pfad liegt in der "
                       "Zwischenablage."));
    QCOMPARE(window.alert()->details, std::optional(logs));
    // The message says that the path is on the clipboard, so it really has to be there.
    QCOMPARE(m_workspace->clipboard, QStringList {logs});
    // Cleared so that the check after the second call can tell a new alert from this one.
    window.setAlert(std::nullopt);

    // Where a file manager shows the folder, nothing more is said.
    m_workspace->opens = true;
    window.fixOpenLogs();
    QVERIFY(!window.alert());
}

// Asks for a repair while the engine is marked as working. The request must end with its own
// explanation and must not start a second set-up.
void TestMainWindow::repairEngineWhileASetUpRunsSaysSo()
{
    EngineManager& engine = EngineManager::shared();
    engine.setWorkingForTesting(true);
    // An error left over from an earlier set-up. Passing it on would tell the user about a failure
    // that has nothing to do with this request.
    engine.setLastErrorForTesting(QuillfernError(QStringLiteral("Ein alter Fehler.")));
    MainWindow window;
    Shown shown(window);
    window.fixRepairEngine();
    QTRY_VERIFY(!window.busy());
    // The request still goes through the runner: the window is busy for a moment and idle again
    // before the alert is judged.
    QCOMPARE(shown.seen, (QStringList {QStringLiteral("engine · Engine wird neu eingerichtet…"), QStringLiteral("-")}));
    QVERIFY(window.alert());
    QCOMPARE(window.alert()->message, QStringLiteral("Die Windows-Engine wird gerade schon eingerichtet."));
    engine.setWorkingForTesting(false);
    engine.setLastErrorForTesting(std::nullopt);
}

void TestMainWindow::noGraphicsEffectSitsInsideAnother_data()
{
    QTest::addColumn<bool>("motion");
    QTest::newRow("at rest") << false;
    QTest::newRow("while pages move in") << true;
}

void TestMainWindow::noGraphicsEffectSitsInsideAnother()
{
    // Qt's effects do not nest: a control with an effect inside another paints nothing. Every page
    // of the window, with games in the library and a game being measured, at rest and in the
    // middle of its entrance.
    QFETCH(bool, motion);
    // The games exist only in the published list; their folders do not exist. Tiles and the
    // measured game need nothing more here.
    publishGames({SteamGame {QStringLiteral("620"), QStringLiteral("Lanterns"), QStringLiteral("/nowhere/Lanterns")},
        SteamGame {QStringLiteral("1086940"), QStringLiteral("Night Harbor"), QStringLiteral("/nowhere/NH")}});
    PerformanceMonitor::shared().setRunningForTesting(true);
    // Reduced motion is the opposite of the row's value: with motion on, the pages come in with
    // their entrance.
    ReduceMotion::setForTesting(!motion);
    const std::unique_ptr<MainWindow> window = shownWindow();
    for (const Screen screen : RawValue::allCases<Screen>()) {
        Navigation::shared().setScreen(screen);
        // One pass through the event loop and no longer wait: the new page is laid out, but with
        // motion on its entrance is still under way.
        QCoreApplication::processEvents();
        const QStringList nested = TestSupport::nestedEffects(window.get());
        // The failure names the page and the nested widgets, because one test function walks
        // through all pages.
        QVERIFY2(nested.isEmpty(), qPrintable(RawValue::toString(screen) + QStringLiteral(": ") + nested.join(u'\n')));
    }
    // ReduceMotion and the monitor are shared, so what this test switched on is switched back.
    ReduceMotion::setForTesting(true);
    PerformanceMonitor::shared().setRunningForTesting(false);
}

void TestMainWindow::screenshots()
{
    Timing::setScale(0.01);
    const auto [light, dark] = TestSupport::saveScreenshots(
        QStringLiteral("main-window"), [] { return new MainWindow; }, QSize(1100, 720));
    QCOMPARE(light.size(), QSize(1100, 720));
    // The window lies on the application background of its appearance.
    QVERIFY(qGray(light.pixel(550, 700)) > 150);
    // qGray runs from 0 for black to 255 for white. The point lies in the middle of the width and
    // 20 pixels above the lower edge of the 720. The limits of 150 and 110 leave a gap, so one
    // middle grey cannot pass as both appearances.
    QVERIFY(qGray(dark.pixel(550, 700)) < 110);
}

QUILLFERN_TEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
