/*
 * Runs SteamApp::launch() against small Windows programs placed at the paths of Steam and its web
 * helper, then checks what the start leaves behind: windows, recorded command lines, activity
 * texts, log files and the error thrown. init() prepares an empty home, engines and a prefix;
 * placeClient() then installs the programs with settings that script their behaviour, so it has to
 * run before the launch. The _data functions supply such settings with the expected outcome.
 * SteamApp::shared() and the time scale outlive a test, so cleanup() resets both.
 */
#include "ActivityLog.h"
#include "steam/SteamApp.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "engine/WineProcessQuery.h"
#include "platform/Defaults.h"
#include "platform/Timing.h"
#include "platform/WindowList.h"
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

// givenUpDownload() puts this line, behind a time stamp, into the bootstrap log itself to imitate
// an earlier start. The texts below are compared word for word, so a new wording in the
// application has to be repeated here.
const QString fatalLine = QStringLiteral("Error: Failed to determine download location for universe");
const QString ready = QStringLiteral("Steam ist bereit.");
const QString notInTime
    = QStringLiteral("Steam hat sich nicht rechtzeitig geöffnet. Versuch es erneut oder nutze „Steam neu aufsetzen“.");
const QString downloadAborted = QStringLiteral(
    "Steam hat seinen Update-Download abgebrochen. Die geladenen Dateien bleiben für einen erneuten Start erhalten.");
const QString noWindow = QStringLiteral(
    "Steam läuft, aber sein Fenster ist nicht erschienen. Versuch „Steam neu aufsetzen“ in Quillfern.");
const QString resumeText = QStringLiteral("Steam setzt das heruntergeladene Update fort…");

using Settings = QMap<QString, QString>;

QString helperPath()
{
    return SteamApp::webHelperFolder() + QStringLiteral("/steamwebhelper.exe");
}

bool running(const QString& pattern)
{
    return await(SteamApp::processRunning(pattern));
}

// Every run of the program adds an entry, even one that only hands its command line to a client
// already open. The size therefore counts starts, not living clients.
QStringList clientStarts()
{
    return WindowsPrograms::recordedCommandLines(SteamApp::steamExe());
}

// The on-screen windows of the client and its web helpers.
QList<QRect> clientWindows()
{
    // A window may belong to either process, so the ids of both are united before the owners are
    // compared.
    const QSet<qint32> ids = await(WineProcessQuery::ids(SteamApp::clientPattern, SteamApp::playPrefix()))
        | await(WineProcessQuery::ids(SteamApp::webHelperPattern, SteamApp::playPrefix()));
    QList<QRect> windows;
    for (const WindowList::Window& window : WindowList::onScreen()) {
        if (ids.contains(window.ownerPid))
            windows.append(window.bounds);
    }
    return windows;
}

} // namespace

// The start of the fake Steam client with the game engine built from Debian's Wine, under an X
// server of the test's own: the start returns once the client's window is on screen, and the
// client's scripted timelines (update download, window size, a given-up download) drive the watch
// through its limits, shrunk by Timing.
class TestSteamStartWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startReturnsOnceTheWindowShows();
    void concurrentCallsStartOneClient();
    void windowSize_data();
    void windowSize();
    void bootstrapLogProgress_data();
    void bootstrapLogProgress();
    void givenUpDownload_data();
    void givenUpDownload();

private:
    void placeClient(const Settings& settings);

    // Held by pointer because a prefix lasts for one test: init() makes it once its parent folder
    // exists, cleanup() destroys it.
    std::unique_ptr<WinePrefix> m_prefix;
};

void TestSteamStartWine::initTestCase()
{
    // A failure here makes Qt Test skip all test functions, so a missing display gives one clear
    // message.
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "the window tests run under xvfb-run");
}

void TestSteamStartWine::init()
{
    // The home is emptied first, since the engines and the prefix are put in afterwards.
    PrivateHome::reset();
    // Limits governed by Timing shrink to a quarter, 240 s to 60 s for example. The deadline of
    // await() is not scaled and stays at 240 real seconds.
    Timing::setScale(0.25);
    QVERIFY(installEngines(EngineManager::requireQuillfernDirectory()));
    // The path getters create no folder; the prefix is copied into its place below Bottles.
    QVERIFY(QDir().mkpath(QFileInfo(SteamApp::playPrefix()).path()));
    m_prefix = std::make_unique<WinePrefix>(SteamApp::playPrefix());
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->errorString()));
}

void TestSteamStartWine::cleanup()
{
    m_prefix.reset();
    // The shared SteamApp would otherwise carry its remembered processes and its activity text
    // into the next test.
    SteamApp::shared().forgetRunningProcessesForTesting();
    SteamApp::shared().setActivity(QString());
    Timing::setScale(1);
}

// A failed check marks the test as failed but leaves only this function; the calling test goes on.
// An empty map keeps the client's default behaviour.
void TestSteamStartWine::placeClient(const Settings& settings)
{
    QVERIFY(WindowsPrograms::install(WindowsPrograms::steam(), SteamApp::steamExe()));
    QVERIFY(WindowsPrograms::install(WindowsPrograms::webHelper(), helperPath()));
    QVERIFY(WindowsPrograms::configure(SteamApp::steamExe(), settings));
}

void TestSteamStartWine::startReturnsOnceTheWindowShows()
{
    // The delay separates the start of the process from its window: a launch() that returned as
    // soon as the process ran would find no window below.
    placeClient({{QStringLiteral("window_delay"), QStringLiteral("2")}});
    SteamApp& steam = SteamApp::shared();
    ActivityLog activity(steam);

    await(steam.launch());

    // Back only with the window on screen.
    QVERIFY(!clientWindows().isEmpty());
    QCOMPARE(activity.texts.first(), QStringLiteral("Steam wird gestartet…"));
    // Only the last two texts are fixed, the ready message and the clearing null string. What
    // comes between depends on how long the start takes.
    QCOMPARE(activity.texts.mid(activity.texts.size() - 2), (QStringList {ready, QString()}));
    QCOMPARE(clientStarts().size(), 1);
    QVERIFY(QFileInfo::exists(EngineManager::logFile(QStringLiteral("steamapp"))));
    QCOMPARE(Defaults::shared().string(SteamApp::graphicsSignatureKey),
        std::optional<QString>(SteamApp::graphicsSignature(steam.environment())));

    // A second start hands its command line to the running client, which is ready at once.
    Defaults::shared().setString(SteamApp::graphicsSignatureKey, QStringLiteral("vorher"));
    activity.texts.clear();
    await(steam.launch());
    // The whole list is compared here, so a hand-over must not announce a new start.
    QCOMPARE(activity.texts, (QStringList {ready, QString()}));
    QCOMPARE(clientStarts().size(), 2);
    QVERIFY(QFileInfo::exists(EngineManager::logFile(QStringLiteral("steamapp-activate"))));
    // The marker must survive: the running client keeps the environment it was started with, so a
    // hand-over may not store a new signature.
    QCOMPARE(
        Defaults::shared().string(SteamApp::graphicsSignatureKey), std::optional<QString>(QStringLiteral("vorher")));
}

void TestSteamStartWine::concurrentCallsStartOneClient()
{
    placeClient({});
    SteamApp& steam = SteamApp::shared();

    // A QCoro task begins to run when it is called, so both launches are under way before the
    // first await() enters the event loop.
    QCoro::Task<> first = steam.launch();
    QCoro::Task<> second = steam.launch();
    await(std::move(first));
    await(std::move(second));

    // One entry shows that the second call joined the first. A hand-over to the running client
    // would have recorded a second command line.
    QCOMPARE(clientStarts().size(), 1);
    QVERIFY(!clientWindows().isEmpty());
    QVERIFY(steam.activity().isNull());
}

void TestSteamStartWine::windowSize_data()
{
    QTest::addColumn<QSize>("size"); // of the client's window; empty: no window
    QTest::addColumn<bool>("counts");

    QTest::newRow("120 x 90 is Steam's window") << QSize(120, 90) << true;
    // Both rejected sizes are long in one direction, so a rule based on area would accept them:
    // 100 x 600 gives 60000, while the accepted 120 x 90 gives only 10800. Width and height each
    // need their own minimum.
    QTest::newRow("100 x 600 is too narrow") << QSize(100, 600) << false;
    QTest::newRow("600 x 80 is too low") << QSize(600, 80) << false;
    QTest::newRow("a helper but no window for 60 s") << QSize() << false;
}

void TestSteamStartWine::windowSize()
{
    QFETCH(QSize, size);
    QFETCH(bool, counts);
    // A default QSize is empty and selects the client without a window; otherwise the size is
    // passed as text such as 120x90.
    if (size.isEmpty())
        placeClient({{QStringLiteral("window"), QStringLiteral("0")}});
    else
        placeClient({{QStringLiteral("window_size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())}});
    // Replaces the scale set by init(), so the 60 s wait for a window takes 6 s.
    Timing::setScale(0.1);

    try {
        await(SteamApp::shared().launch());
        QVERIFY2(counts, "a window too small for Steam's ended the start");
    } catch (const QuillfernError& error) {
        QVERIFY2(!counts, qPrintable(error.message));
        QCOMPARE(error.message, noWindow);
        QCOMPARE(error.logName, std::optional<QString>(QStringLiteral("steamapp")));
        // The client is left to the user, who may still see it open.
        QVERIFY(running(SteamApp::clientPattern));
        QVERIFY(running(SteamApp::webHelperPattern));
    }
    // The window the watch judged is on screen, at exactly its size.
    QList<QSize> shown;
    for (const QRect& window : clientWindows())
        shown.append(window.size());
    // Comparing lists also checks the number: exactly one window, or none in the row without one.
    QCOMPARE(shown, size.isEmpty() ? QList<QSize> {} : QList<QSize> {size});
    QCOMPARE(clientStarts().size(), 1);
    QVERIFY(SteamApp::shared().activity().isNull());
}

// The rows tell a limit on silence from a limit on the whole start: 14 s of updating exceed 9.6 s,
// but the gaps are only 0.5 s. The first row passes only if each new line restarts the clock.
void TestSteamStartWine::bootstrapLogProgress_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<bool>("succeeds");

    // At this scale the 240 s stall limit is 9.6 s; the update writes a line every 0.5 s for 14 s.
    QTest::newRow("a log that grows outlasts the stall limit")
        << Settings {{QStringLiteral("update"), QStringLiteral("14")}} << true;
    QTest::newRow("a log that stands still for 240 s ends the start")
        << Settings {{QStringLiteral("hang"), QStringLiteral("1")}} << false;
}

void TestSteamStartWine::bootstrapLogProgress()
{
    QFETCH(Settings, settings);
    QFETCH(bool, succeeds);
    placeClient(settings);
    Timing::setScale(0.04);
    // Created before the launch so that it records the texts from the first one on.
    ActivityLog activity(SteamApp::shared());

    try {
        await(SteamApp::shared().launch());
        QVERIFY2(succeeds, "a start whose log stood still succeeded");
        QCOMPARE(activity.texts.mid(activity.texts.size() - 2), (QStringList {ready, QString()}));
    } catch (const QuillfernError& error) {
        QVERIFY2(!succeeds, qPrintable(error.message));
        QCOMPARE(error.message, notInTime);
        QCOMPARE(error.logName, std::optional<QString>(QStringLiteral("steamapp")));
        // Running out of time ends the wait, not the client.
        QVERIFY(running(SteamApp::clientPattern));
    }
    // A start that takes longer than 11 s tells that Steam is updating, with the seconds so far.
    const QStringList updates = activity.texts.filter(
        QStringLiteral("Steam aktualisiert sich beim ersten Start. Der Download läuft weiter · "));
    // Expected in both rows, as 11 s shrink to 0.44 s at this scale, long before the 9.6 s limit.
    // The filter text stops before the seconds, which vary.
    QVERIFY2(!updates.isEmpty(), qPrintable(activity.texts.join(QLatin1Char('\n'))));
    QVERIFY(SteamApp::shared().activity().isNull());
}

void TestSteamStartWine::givenUpDownload_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<bool>("lineBefore"); // the fatal line stands in the log before the start
    QTest::addColumn<int>("starts");
    QTest::addColumn<QString>("message"); // empty: the start succeeds

    QTest::newRow("given up after the start: started once more, with the window then")
        << Settings {{QStringLiteral("fatal_download"), QStringLiteral("once")}} << false << 2 << "";
    QTest::newRow("given up every time: repeated once only")
        << Settings {{QStringLiteral("fatal_download"), QStringLiteral("always")}} << false << 2 << downloadAborted;
    // The client itself behaves normally here. A watch that took the old line for a new one would
    // start it again and record 2 starts instead of 1.
    QTest::newRow("given up before the start: this start is not repeated") << Settings {} << true << 1 << "";
}

void TestSteamStartWine::givenUpDownload()
{
    QFETCH(Settings, settings);
    QFETCH(bool, lineBefore);
    QFETCH(int, starts);
    QFETCH(QString, message);
    placeClient(settings);
    // Has to be in the log before launch() is called, or it would count as a line of this start.
    if (lineBefore)
        writeFile(SteamApp::bootstrapLog(), ("[2024-04-30 09:00:00] " + fatalLine + "\n").toUtf8());
    ActivityLog activity(SteamApp::shared());

    try {
        await(SteamApp::shared().launch());
        QVERIFY2(message.isEmpty(), "a client that gave up every download counted as started");
        QVERIFY(!clientWindows().isEmpty());
        QCOMPARE(activity.texts.mid(activity.texts.size() - 2), (QStringList {ready, QString()}));
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message, message);
        // Unlike the errors for a missing window or a stalled log, this one names a guide instead
        // of a log.
        QCOMPARE(error.logName, std::nullopt);
        QCOMPARE(error.guideID, std::optional<QString>(QStringLiteral("steam-login")));
    }
    QCOMPARE(clientStarts().size(), starts);
    // Each repeat announces itself once: 2 starts give 1 such text, 1 start gives none. The retry
    // log below follows the same rule.
    QCOMPARE(activity.texts.count(resumeText), starts - 1);
    QCOMPARE(QFileInfo::exists(EngineManager::logFile(QStringLiteral("steamapp-retry"))), starts == 2);
}

QUILLFERN_TEST_MAIN(TestSteamStartWine)

#include "TestSteamStartWine.moc"
