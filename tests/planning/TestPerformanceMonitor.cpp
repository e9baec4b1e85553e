/*
 * Plays whole game sessions through the performance monitor at a twentieth of their real pace and
 * checks what it publishes while sampling and what is stored once a session ends. The tests share
 * process-wide objects, a settable clock and a fixture tree; init() sets these up and cleanup()
 * hands them back. Real time drives the ticks, but launch and play times follow the settable
 * clock, which stands still until a test moves it. Several tests kill or replace the game from
 * inside a sampleChanged slot, which ties the event to one sample and makes the sample counts
 * exact.
 */
#include "planning/PerformanceMonitor.h"

#include "engine/EngineManager.h"
#include "engine/WinePreheater.h"
#include "planning/BenchmarkStore.h"
#include "planning/FramePolicy.h"
#include "planning/TranslationPlan.h"
#include "platform/Defaults.h"
#include "platform/SystemRoot.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"
#include "prefix/BottleManager.h"
#include "prefix/SteamGame.h"
#include "steam/GameHistory.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

// The monitor watches real renamed children (found by the real pgrep, restricted to this test's
// children), reads GPU and power figures from a fixture tree and the children's CPU time from the
// real /proc, and ends a session into the real measurements store, play history and warm-up.
class TestPerformanceMonitor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once, but init() and cleanup() around each test and, for tests
    // with data, around each row. A row therefore cannot rely on anything an earlier row stored.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with its data by name: findPID_data() fills the table and findPID()
    // then runs once per row. Renaming one without the other breaks the pair.
    void findPID_data();
    void findPID();
    void sessionEndsOnTheFifthMissInOrder();
    void gameAppearingLateIsStillWatched_data();
    void gameAppearingLateIsStillWatched();
    void gameThatNeverAppearsEndsAfterTheGraceAndRecordsNothing();
    void withoutProcessNameTheFifthTickEnds();
    void secondStartEndsTheFirstSilently();
    void processFoundAgainByNameKeepsTheSession();
    void historiesKeepTheNewestSixty();
    void cpuCoresBusy_data();
    void cpuCoresBusy();
    void machineWithoutGPUStatistics();
    void idleBaseline_data();
    void idleBaseline();
    void storedFacts_data();
    void storedFacts();

private:
    void setGpu(int percent);
    // Holds the pgrep wrapper, written once in initTestCase(), so it has to live as long as the
    // test object. The fixture tree in m_root is replaced before each test instead, which deletes
    // the previous one.
    QTemporaryDir m_tools;
    std::unique_ptr<QTemporaryDir> m_root;
};

namespace {

const QString appID = QStringLiteral("526870");
// The time the monitor and the store see, read through the lambdas set in init(). Adding 180 s
// here makes a session three minutes long while only a second or two of real time goes by.
QDateTime g_now;

// One monitor serves the whole program, so a running session, its histories and its clock outlive
// the test that set them. That is why cleanup() stops it after each test.
PerformanceMonitor& monitor()
{
    return PerformanceMonitor::shared();
}

BenchmarkStore& store()
{
    return BenchmarkStore::shared();
}

// A name no other process of the machine carries.
QString uniqueName()
{
    // Id128 gives 32 hexadecimal digits without dashes, of which 12 are kept. The blanks, brackets
    // and dots around them make each lookup in these tests cope with characters that have a
    // meaning in a pattern.
    return QStringLiteral("Probe %1 (DX12).exe").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// The program really runs, but its command line begins with a Windows path, as a game under Wine
// would show it. The monitor is given only the name, so it has to match the last part of that
// path. The default program sleeps and uses next to no CPU time.
std::unique_ptr<QProcess> startGame(const QString& name, const QString& program = QStringLiteral("/bin/sleep"),
    const QStringList& arguments = {QStringLiteral("600")})
{
    return TestSupport::startNamed(QStringLiteral("C:\\Games\\Satisfactory\\") + name, program, arguments);
}

// Waiting matters as much as killing: once waitForFinished() returns, the process has been reaped
// and is gone from /proc, so the next tick cannot find it any more.
void end(const std::unique_ptr<QProcess>& process)
{
    process->kill();
    process->waitForFinished();
}

QString prefix()
{
    return EngineManager::requireQuillfernDirectory() + QStringLiteral("/Bottles/SteamGames");
}

// Unreal's usual place for logs below the user's local application data. The project folder has to
// be the same text as unrealProject in unreal5(), and the tests name the log file after it as
// well.
QString logFolder()
{
    return prefix() + QStringLiteral("/drive_c/users/crossover/AppData/Local/FactoryGame/Saved/Logs");
}

GameFingerprint unreal5()
{
    GameFingerprint fingerprint;
    fingerprint.engine = GameEngineKind::unreal5;
    fingerprint.availableAPIs = {RenderAPI::d3d12};
    fingerprint.unrealProject = QStringLiteral("FactoryGame");
    return fingerprint;
}

TranslationPlan plan()
{
    TranslationPlan plan;
    plan.api = RenderAPI::d3d12;
    plan.backend = GraphicsBackend::d3dMetal;
    return plan;
}

SteamGame satisfactory()
{
    return SteamGame {appID, QStringLiteral("Satisfactory"), QStringLiteral("/games/Satisfactory")};
}

// An Unreal log with `rates` frame rates of 50 frames per second, its lines half a second apart
// from `from` seconds after `start` on.
QByteArray logText(const QDateTime& start, double from, int rates)
{
    QByteArray text = "Log file open\r\n";
    for (int i = 0; i <= rates; ++i) {
        // The stamp is written in local time. For a start at 20:00 UTC and `from` = 61, the first
        // line begins with [2025.03.14-21.01.01:000][  0] and the second with
        // [2025.03.14-21.01.01:500][ 25].
        const QDateTime moment = start.addMSecs(qint64(from * 1000) + i * 500).toLocalTime();
        text += "[" + moment.toString(QStringLiteral("yyyy.MM.dd-HH.mm.ss:zzz")).toLatin1() + "]["
            + QByteArray::number((i * 25) % 1000).rightJustified(3, ' ') + "]LogRHI: frame\r\n";
    }
    return text;
}

// Stand-ins for both engines, so that the warm-up runs: they record their start and exit.
void installStandInEngines()
{
    const QString record = EngineManager::requireQuillfernDirectory() + QStringLiteral("/engine-runs.txt");
    const QString body = QStringLiteral("echo \"$*\" >> '%1'\nexit 0\n").arg(record);
    // The folders are created first because init() has just reset the home. Callers have to run
    // refreshStatus() afterwards, so that the engine manager takes note of the new files. The
    // record lies in the same private home and goes away with it.
    for (const QString& path :
        {EngineManager::stagingWine(), EngineManager::wineCXWine(), EngineManager::wineCXWineserver()}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        TestSupport::writeScript(path, body);
    }
}

// Collects the stored keys of the three per-game families, whichever game they belong to. An empty
// list thus shows that nothing was stored under the tested ID or any other.
QStringList keys()
{
    QStringList keys;
    for (const QString& family : {QStringLiteral("launch."), QStringLiteral("bottleneck."), QStringLiteral("history.")})
        keys += Defaults::shared().keys(family);
    return keys;
}

} // namespace

void TestPerformanceMonitor::initTestCase()
{
    // A zone that differs from UTC, by one hour on the test's date in March. Log stamps are local
    // while the test clock is UTC, so mixing up the two would move the log by an hour, out of the
    // three-minute session.
    qputenv("TZ", "Europe/Berlin");
    // Made, the prefix manager tells the warm-up which prefix to warm after a session.
    BottleManager::shared();
    // Other programs of the machine (other tests among them) never count.
    TestSupport::writeScript(m_tools.filePath(QStringLiteral("pgrep")),
        QStringLiteral("exec /usr/bin/pgrep -P %1 \"$@\"\n").arg(QCoreApplication::applicationPid()));
}

// Sets the load the second card reports from the next read on. The figure is plain text in
// percent, and the tests may change it between two ticks.
void TestPerformanceMonitor::setGpu(int percent)
{
    TestSupport::writeFile(
        m_root->filePath(QStringLiteral("sys/class/drm/card1/device/gpu_busy_percent")), QByteArray::number(percent));
}

void TestPerformanceMonitor::init()
{
    // The home is reset before the store reloads. The store is a shared object that outlives each
    // test, and reloading makes it start from the fresh home instead of from what an earlier test
    // left.
    TestSupport::PrivateHome::reset();
    // A fixed start in UTC keeps the expected launch times, play times and log stamps the same on
    // every run.
    g_now = QDateTime(QDate(2025, 3, 14), QTime(20, 0), Qt::UTC);
    monitor().setClockForTesting([] { return g_now; });
    store().setClockForTesting([] { return g_now; });
    store().reloadForTesting();
    SystemTools::setForTesting(QStringLiteral("pgrep"), m_tools.filePath(QStringLiteral("pgrep")));

    // A machine with a second card that reports its load (the first reports none), a connector
    // entry, and a battery that feeds it 8 W; the processes are the real ones.
    m_root = std::make_unique<QTemporaryDir>();
    QDir root(m_root->path());
    root.mkpath(QStringLiteral("sys/class/drm/card0/device"));
    root.mkpath(QStringLiteral("sys/class/drm/card1-HDMI-A-1"));
    setGpu(90);
    TestSupport::writeFile(m_root->filePath(QStringLiteral("sys/class/drm/card1/device/mem_info_vram_used")),
        QByteArray::number(512LL * 1024 * 1024));
    // The kernel reports power in microwatts and energy in microwatt-hours: 8000000 stands for 8 W
    // and 40000000 for 40 Wh, the figures the samples are compared with later.
    for (const auto& [attribute, value] : {std::pair {"type", "Battery"}, std::pair {"status", "Discharging"},
             std::pair {"power_now", "8000000"}, std::pair {"energy_now", "40000000"}})
        TestSupport::writeFile(
            m_root->filePath(QStringLiteral("sys/class/power_supply/BAT0/") + QLatin1String(attribute)), value);
    TestSupport::makeLink(QStringLiteral("/proc"), m_root->filePath(QStringLiteral("proc")));
    SystemRoot::setForTesting(m_root->path());

    // A tick every 50 ms, a start-up grace of 6 s.
    Timing::setScale(0.05);
}

void TestPerformanceMonitor::cleanup()
{
    // Qt Test calls cleanup() after a failed test too, so a session left open by an early return
    // still ends here, before its clock, tools and fixture tree are taken away.
    monitor().stop();
    // A session that ended may have started a warm-up, which runs programs from the private home.
    // The next init() resets that home, so the warm-up has to finish first.
    QTRY_VERIFY(WinePreheater::shared().state() != WinePreheater::State::warming);
    monitor().setClockForTesting({});
    store().setClockForTesting({});
    SystemRoot::setForTesting(std::nullopt);
    SystemTools::resetForTesting();
    Timing::setScale(1.0);
}

void TestPerformanceMonitor::findPID_data()
{
    QTest::addColumn<QString>("shown"); // the command line's start; %1 is the unique part
    QTest::addColumn<QString>("name"); // what the monitor looks for
    QTest::addColumn<bool>("found");

    // The rows set the rules of the match. It covers the whole last part of the path, after a
    // backslash, a slash or nothing, and ignores case. A longer name that merely ends or begins
    // with the searched text is no match.
    QTest::newRow("a Windows path with brackets and blanks") << "C:\\Program Files (x86)\\Game %1\\Game %1 (DX12).exe"
                                                             << "Game %1 (DX12).exe" << true;
    QTest::newRow("a relative Unix path") << "./Game %1 (DX12).exe"
                                          << "Game %1 (DX12).exe" << true;
    QTest::newRow("the bare name") << "Game %1 (DX12).exe"
                                   << "Game %1 (DX12).exe" << true;
    QTest::newRow("another spelling of the same Windows name") << "C:\\Games\\GAME %1 (dx12).EXE"
                                                               << "Game %1 (DX12).exe" << true;
    QTest::newRow("a longer name ending in the same text") << "C:\\Games\\MyGame %1 (DX12).exe"
                                                           << "Game %1 (DX12).exe" << false;
    QTest::newRow("a name that only begins with it") << "C:\\Games\\Game %1.exe.bak"
                                                     << "Game %1.exe" << false;
    // As a regular expression, brackets only form a group, so "Game %1 (DX12).exe" would match the
    // text "Game %1 DX12.exe". The name has to be taken literally, and the same goes for the dots
    // in the next two rows.
    QTest::newRow("brackets are no pattern") << "C:\\Games\\Game %1 DX12.exe"
                                             << "Game %1 (DX12).exe" << false;
    QTest::newRow("a dot is no wildcard") << "C:\\Games\\Game %1.exe"
                                          << "Game %1.ex." << false;
    QTest::newRow("a lone dot matches no stranger") << "C:\\Games\\Game %1.exe"
                                                    << "." << false;
    // pgrep reads a leading -v as an option that inverts the match. The name must still reach it
    // as text and find this one process.
    QTest::newRow("a name like an option") << "C:\\Games\\-v%1"
                                           << "-v%1" << true;
    QTest::newRow("an empty name finds nothing") << "C:\\Games\\Game %1.exe"
                                                 << "" << false;
}

void TestPerformanceMonitor::findPID()
{
    QFETCH(QString, shown);
    QFETCH(QString, name);
    QFETCH(bool, found);
    const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const auto process
        = TestSupport::startNamed(shown.arg(unique), QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    // The starter has replaced itself with the named program.
    QTRY_VERIFY(TestSupport::readBytes(QStringLiteral("/proc/%1/cmdline").arg(process->processId()))
                    .startsWith(shown.arg(unique).toUtf8() + '\0'));
    // Two rows search for a name without the placeholder. QString::arg() prints a warning when it
    // finds nothing to replace, so those names are passed on unchanged.
    const std::optional<qint32> pid
        = PerformanceMonitor::findPID(name.contains(QLatin1String("%1")) ? name.arg(unique) : name);
    QCOMPARE(pid, found ? std::optional(qint32(process->processId())) : std::nullopt);
    end(process);
}

void TestPerformanceMonitor::sessionEndsOnTheFifthMissInOrder()
{
    installStandInEngines();
    EngineManager::shared().refreshStatus();
    QVERIFY(EngineManager::shared().isEngineReady());
    store().beginSession(satisfactory(), plan(), unreal5(), prefix());
    QVERIFY(store().session());
    // The log covers 61 s to 81 s after the start, which lies inside the session once the clock
    // has moved on by 180 s. Its steady pace is why the median further down is exactly 50.
    TestSupport::writeFile(logFolder() + QStringLiteral("/FactoryGame.log"), logText(g_now, 61, 40));
    const QString name = uniqueName();
    auto game = startGame(name);

    // What each later step finds of the earlier ones when it happens.
    QStringList events;
    QObject context;
    // Each slot notes not only that its step happened but what was already stored by then. The
    // list therefore proves the order: the bottleneck is stored before the stop is announced, the
    // play time before the measurement, and the measurement before the warm-up starts.
    connect(&monitor(), &PerformanceMonitor::isRunningChanged, &context, [&] {
        if (!monitor().isRunning())
            events << QStringLiteral("stop, bottleneck %1, history %2")
                          .arg(RawValue::toString(PerformanceMonitor::lastBottleneck(appID).value_or(Bottleneck::idle)),
                              GameHistory::hoursPlayed(appID) ? QStringLiteral("yes") : QStringLiteral("no"));
    });
    connect(&store(), &BenchmarkStore::measurementsChanged, &context, [&] {
        events << QStringLiteral("measurements, history %1")
                      .arg(GameHistory::hoursPlayed(appID) ? QStringLiteral("yes") : QStringLiteral("no"));
    });
    connect(&WinePreheater::shared(), &WinePreheater::stateChanged, &context, [&] {
        if (WinePreheater::shared().state() == WinePreheater::State::warming)
            events << QStringLiteral("warm-up, %1 measurement").arg(store().measurements().size());
    });
    // After 25 samples three minutes have passed and the game quits between two ticks.
    int samplesAfterQuit = -1;
    QList<double> cpuAfterQuit;
    // The signal comes before the sample joins the history, so a size of 24 means that the 25th
    // sample is being announced. The clock moves before the game is killed, so the session has its
    // three minutes when the misses begin. From then on the slot counts the samples and collects
    // their CPU figures.
    connect(&monitor(), &PerformanceMonitor::sampleChanged, &context, [&] {
        if (samplesAfterQuit >= 0) {
            ++samplesAfterQuit;
            cpuAfterQuit << monitor().sample().cpuCoresBusy;
        } else if (monitor().gpuHistory().size() >= 24) {
            g_now = g_now.addSecs(180);
            end(game);
            samplesAfterQuit = 0;
        }
    });

    monitor().start(name, appID, 60);
    QVERIFY(monitor().isRunning());
    QVERIFY(FramePolicy::shared().isObserving());
    // Waits for a tick to find the game. The clock has not moved since the start, so the launch
    // time is exactly 0 s.
    QTRY_COMPARE(monitor().lastLaunchSeconds(), std::optional(0.0));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 3, 60000);

    QCOMPARE(events,
        QStringList({QStringLiteral("stop, bottleneck gpu, history no"), QStringLiteral("measurements, history yes"),
            QStringLiteral("warm-up, 1 measurement")}));
    // The first four misses still publish their sample; the fifth ends the session.
    QCOMPARE(samplesAfterQuit, PerformanceMonitor::missesToEnd - 1);
    QCOMPARE(cpuAfterQuit, QList<double>(PerformanceMonitor::missesToEnd - 1, 0.0));
    // The load comes from the fixture tree and not from the game, so the four misses that publish
    // a sample lengthen this history as well: 25 + 4 = 29.
    QCOMPARE(monitor().gpuHistory().size(), 25 + PerformanceMonitor::missesToEnd - 1);
    QVERIFY(!FramePolicy::shared().isObserving());
    // The 180 s on the test clock are 3 minutes, or 3/60 of an hour. The real duration of the test
    // does not enter into it.
    QCOMPARE(GameHistory::hoursPlayed(appID), std::optional(3.0 / 60.0));
    QCOMPARE(store().measurements().size(), 1);
    QCOMPARE(store().measurements().first().median, 50.0);
    // Found at start: a launch time of 0 s, which the stored reader does not count.
    QCOMPARE(Defaults::shared().real(QStringLiteral("launch.") + appID + QStringLiteral(".seconds")), 0.0);
    QCOMPARE(PerformanceMonitor::lastLaunchSeconds(appID), std::nullopt);

    // The sample of the last tick is kept: the battery's 8 W, 90 % on the second card with its 512 MiB.
    const PerformanceMonitor::Sample& sample = monitor().sample();
    QCOMPARE(sample.gpuUtilization, 90.0);
    QCOMPARE(sample.gpuMemoryMB, 512.0);
    QCOMPARE(sample.watts, 8.0);
    QCOMPARE(sample.batteryWatts, 8.0);
    QCOMPARE(sample.remainingWattHours, 40.0);
    QCOMPARE(sample.power.source, PowerState::Source::battery);
    QCOMPARE(sample.bottleneck, Bottleneck::gpu);
    QCOMPARE(monitor().wattHistory().last(), 8.0);

    TestSupport::PrivateHome::reset();
    EngineManager::shared().refreshStatus();
}

void TestPerformanceMonitor::gameAppearingLateIsStillWatched_data()
{
    QTest::addColumn<int>("lateBy"); // seconds on the clock until the game shows
    QTest::addColumn<std::optional<double>>("launchTime");

    QTest::newRow("after 20 s") << 20 << std::optional(20.0);
    QTest::newRow("after 300 s no launch time") << 300 << std::optional<double>();
}

void TestPerformanceMonitor::gameAppearingLateIsStillWatched()
{
    QFETCH(int, lateBy);
    QFETCH(std::optional<double>, launchTime);
    const QString name = uniqueName();
    std::unique_ptr<QProcess> game;
    int samples = 0;
    int samplesAfterQuit = -1;
    bool firstSampleOfTheGame = false;
    QObject context;
    // Samples 1 to 10 see the game, and the slot kills it during the tenth. `samples` is checked
    // at the first one to show that nothing was published while the monitor was still waiting for
    // the game.
    connect(&monitor(), &PerformanceMonitor::sampleChanged, &context, [&] {
        ++samples;
        if (samples == 1)
            firstSampleOfTheGame = game && game->state() == QProcess::Running;
        if (samplesAfterQuit >= 0)
            ++samplesAfterQuit;
        else if (samples == 2 * PerformanceMonitor::missesToEnd) {
            end(game);
            samplesAfterQuit = 0;
        }
    });
    // The game shows after the time of twice as many misses as end a session of a game that was
    // seen; until then the monitor waits.
    QTimer::singleShot(Timing::scaled(2.0 * PerformanceMonitor::missesToEnd), &context, [&] {
        g_now = g_now.addSecs(lateBy);
        game = startGame(name);
    });

    monitor().start(name, appID, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!monitor().isRunning(), 30000);
    QVERIFY(firstSampleOfTheGame);
    // Ten samples with the game and four misses make 14. The ticks spent waiting add nothing, and
    // 14 is short enough for the history to hold them all.
    QCOMPARE(samples, 2 * PerformanceMonitor::missesToEnd + PerformanceMonitor::missesToEnd - 1);
    QCOMPARE(samplesAfterQuit, PerformanceMonitor::missesToEnd - 1);
    // Only ticks with the game are observations.
    QCOMPARE(monitor().gpuHistory().size(), samples);
    // The first call is the member function, which gives the value of the current session; the
    // second is static and reads what was stored for the game. After 300 s both have to be empty.
    QCOMPARE(monitor().lastLaunchSeconds(), launchTime);
    QCOMPARE(PerformanceMonitor::lastLaunchSeconds(appID), launchTime);
}

// A game that never comes up, with a measured session whose log would give a measurement, an idle
// GPU that would let the ceiling rise, and three minutes on the clock: nothing of it is recorded.
void TestPerformanceMonitor::gameThatNeverAppearsEndsAfterTheGraceAndRecordsNothing()
{
    installStandInEngines();
    EngineManager::shared().refreshStatus();
    setGpu(10);
    store().beginSession(satisfactory(), plan(), unreal5(), prefix());
    TestSupport::writeFile(logFolder() + QStringLiteral("/FactoryGame.log"), logText(g_now, 61, 40));
    QSignalSpy samples(&monitor(), &PerformanceMonitor::sampleChanged);
    QSignalSpy warmUps(&WinePreheater::shared(), &WinePreheater::stateChanged);
    QElapsedTimer clock;
    clock.start();
    monitor().start(uniqueName(), appID, 60);
    // Three minutes pass on the test clock right after the start, more than the grace of 120 s
    // before scaling. The elapsed time checked below still has to reach 6 s, so the grace runs on
    // real time and a jump of the clock does not cut it short.
    g_now = g_now.addSecs(180);
    QTRY_VERIFY_WITH_TIMEOUT(!monitor().isRunning(), 60000);
    QVERIFY(clock.elapsed() >= Timing::scaled(PerformanceMonitor::startupGraceSeconds).count());

    QCOMPARE(samples.count(), 0);
    QCOMPARE(monitor().gpuHistory(), QList<double>());
    QCOMPARE(monitor().lastLaunchSeconds(), std::nullopt);
    QVERIFY(!FramePolicy::shared().isObserving());
    QCOMPARE(FramePolicy::ceiling(appID), std::nullopt);
    QCOMPARE(keys(), QStringList());
    QCOMPARE(GameHistory::hoursPlayed(appID), std::nullopt);
    QCOMPARE(PerformanceMonitor::lastBottleneck(appID), std::nullopt);
    QVERIFY(!store().session());
    QCOMPARE(store().measurements().size(), 0);
    QCOMPARE(warmUps.count(), 0);

    TestSupport::PrivateHome::reset();
    EngineManager::shared().refreshStatus();
}

void TestPerformanceMonitor::withoutProcessNameTheFifthTickEnds()
{
    store().beginSession(satisfactory(), plan(), unreal5(), prefix());
    QSignalSpy samples(&monitor(), &PerformanceMonitor::sampleChanged);
    QSignalSpy stopped(&monitor(), &PerformanceMonitor::stopped);
    monitor().start(std::nullopt, std::nullopt, 0);
    QVERIFY(!FramePolicy::shared().isObserving());
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 2, 30000);
    QVERIFY(!monitor().isRunning());

    // Nothing can be seen without a name: the ticks only wait, and the session ends unseen on the
    // fifth without a sample.
    QCOMPARE(samples.count(), 0);
    QCOMPARE(monitor().cpuHistory(), QList<double>());
    QCOMPARE(monitor().gpuHistory(), QList<double>());
    // Nothing stored per game, and the measured session dropped unmeasured.
    QCOMPARE(keys(), QStringList());
    QVERIFY(!store().session());
    QCOMPARE(store().measurements().size(), 0);
}

void TestPerformanceMonitor::secondStartEndsTheFirstSilently()
{
    store().beginSession(satisfactory(), plan(), unreal5(), prefix());
    const QString name = uniqueName();
    const auto game = startGame(name);
    // Neither the first game nor the clock is touched from here on. It is the second start alone
    // that ends this session.
    monitor().start(name, appID, 60);
    QTRY_VERIFY(monitor().gpuHistory().size() >= 20);
    QVERIFY(monitor().lastLaunchSeconds());

    const QString otherName = uniqueName();
    const auto other = startGame(otherName);
    QSignalSpy running(&monitor(), &PerformanceMonitor::isRunningChanged);
    monitor().start(otherName, QStringLiteral("620"), 0);
    // Both changes, to stopped and back to running, arrive before start() returns. No event loop
    // has run since, so the new session has not looked for its game yet, and the empty history and
    // launch time belong to it.
    QCOMPARE(running.count(), 2);
    QVERIFY(monitor().isRunning());
    QCOMPARE(monitor().gpuHistory(), QList<double>());
    QCOMPARE(monitor().lastLaunchSeconds(), std::nullopt);
    // No bottleneck, no play time, the measured session still open.
    QCOMPARE(PerformanceMonitor::lastBottleneck(appID), std::nullopt);
    QCOMPARE(GameHistory::hoursPlayed(appID), std::nullopt);
    QVERIFY(store().session());
    QTRY_VERIFY(monitor().lastLaunchSeconds());
    end(game);
    end(other);
}

void TestPerformanceMonitor::processFoundAgainByNameKeepsTheSession()
{
    const QString name = uniqueName();
    auto first = startGame(name);
    std::unique_ptr<QProcess> second;
    int samples = 0;
    int samplesAfterRestart = -1;
    QList<double> cpuAfterRestart;
    QObject context;
    // Sample 4 brings the restart, and the first two after it have their CPU figure noted. The
    // second process dies at sample 19, so that four misses bring the total to 23. A tick that
    // falls into the gap between the processes still publishes a sample and does not upset the
    // count.
    connect(&monitor(), &PerformanceMonitor::sampleChanged, &context, [&] {
        ++samples;
        if (samplesAfterRestart >= 0 && ++samplesAfterRestart <= 2)
            cpuAfterRestart << monitor().sample().cpuCoresBusy;
        if (samples == 4) {
            // The game restarts itself: another process under the same name, and the clock moves on.
            g_now = g_now.addSecs(30);
            end(first);
            second = startGame(
                name, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            samplesAfterRestart = 0;
        } else if (samples == 4 + 3 * PerformanceMonitor::missesToEnd) {
            end(second);
        }
    });

    monitor().start(name, appID, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!monitor().isRunning(), 30000);
    QCOMPARE(samples, 4 + 3 * PerformanceMonitor::missesToEnd + PerformanceMonitor::missesToEnd - 1);
    // The launch time stays the one of the first sighting; the CPU reference starts again.
    QCOMPARE(monitor().lastLaunchSeconds(), std::optional(0.0));
    QCOMPARE(cpuAfterRestart.first(), 0.0);
}

void TestPerformanceMonitor::historiesKeepTheNewestSixty()
{
    const QString name = uniqueName();
    const auto game = startGame(name);
    // Each tick reads the next load: 1, 2, 3, …
    int samples = 0;
    QObject context;
    setGpu(1);
    // The next load is written while the current sample is announced, so sample n always reads n.
    // If 65 samples were taken and 60 are kept, the history has to run from 6 to 65.
    connect(&monitor(), &PerformanceMonitor::sampleChanged, &context, [&] { setGpu(++samples + 1); });
    monitor().start(name, appID, 0);
    QTRY_VERIFY_WITH_TIMEOUT(samples >= PerformanceMonitor::historyLength + 5, 60000);
    const int last = samples;
    monitor().stop();

    QList<double> newest;
    for (int value = last - int(PerformanceMonitor::historyLength) + 1; value <= last; ++value)
        newest << double(value);
    QCOMPARE(monitor().gpuHistory(), newest);
    QCOMPARE(monitor().wattHistory().size(), PerformanceMonitor::historyLength);
    QCOMPARE(monitor().cpuHistory().size(), PerformanceMonitor::historyLength);
    // Stopping keeps what was measured.
    QCOMPARE(monitor().sample().gpuUtilization, double(last));
    end(game);
}

void TestPerformanceMonitor::cpuCoresBusy_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("busy");

    QTest::newRow("a game that computes keeps a core busy")
        << "/bin/sh" << QStringList {QStringLiteral("-c"), QStringLiteral("while :; do :; done")} << true;
    QTest::newRow("a game that waits keeps none busy") << "/bin/sleep" << QStringList {QStringLiteral("600")} << false;
}

void TestPerformanceMonitor::cpuCoresBusy()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, busy);
    const QString name = uniqueName();
    const auto game = startGame(name, program, arguments);
    monitor().start(name, appID, 0);
    QTRY_VERIFY_WITH_TIMEOUT(monitor().cpuHistory().size() >= 10, 30000);
    const QList<double> history = monitor().cpuHistory();
    // The first reading only sets the reference.
    QCOMPARE(history.first(), 0.0);
    // The loop runs in one thread and can fill one core at most, while the sleeper stays near 0.
    // The limit of 0.3 leaves room for a loaded machine. The busy case waits for a high reading,
    // but the idle one checks each reading in the history.
    if (busy)
        QTRY_VERIFY(monitor().sample().cpuCoresBusy > 0.3);
    else
        QVERIFY(*std::max_element(history.begin(), history.end()) < 0.3);
    end(game);
}

void TestPerformanceMonitor::machineWithoutGPUStatistics()
{
    QVERIFY(QDir(m_root->filePath(QStringLiteral("sys/class/drm"))).removeRecursively());
    const QString name = uniqueName();
    auto game = startGame(name);
    QObject context;
    connect(&monitor(), &PerformanceMonitor::sampleChanged, &context, [&] {
        // The CPU history counts the samples here, because the GPU history stays empty on this
        // machine. Its size stays at 24 or more after the game is killed, so the state check keeps
        // later samples from ending it again.
        if (monitor().cpuHistory().size() >= 24 && game->state() == QProcess::Running)
            end(game);
    });
    monitor().start(name, appID, 60);
    QTRY_VERIFY_WITH_TIMEOUT(!monitor().isRunning(), 30000);

    // Absent, never 0: no load, no memory, no verdict, nothing for the ceiling learner.
    const PerformanceMonitor::Sample& sample = monitor().sample();
    QCOMPARE(sample.gpuUtilization, std::nullopt);
    QCOMPARE(sample.gpuMemoryMB, std::nullopt);
    QCOMPARE(sample.bottleneck, std::nullopt);
    QCOMPARE(sample.watts, 8.0);
    QCOMPARE(monitor().gpuHistory(), QList<double>());
    QCOMPARE(monitor().cpuHistory().size(), 25 + PerformanceMonitor::missesToEnd - 1);
    QCOMPARE(FramePolicy::shared().samples(), 0);
    QCOMPARE(PerformanceMonitor::lastBottleneck(appID), std::nullopt);
}

void TestPerformanceMonitor::idleBaseline_data()
{
    QTest::addColumn<double>("before");
    QTest::addColumn<bool>("battery"); // whether the battery reports its 11 W
    QTest::addColumn<double>("after");

    // The baseline keeps the lower of the old value and the new reading, except that 0 stands for
    // none yet: 0 and 11 W give 11, 8 and 11 W give 8, 12 and 11 W give 11. Without a reading it
    // falls back to 0, whatever was known before.
    QTest::newRow("the first reading becomes the baseline") << 0.0 << true << 11.0;
    QTest::newRow("a higher reading keeps the lower baseline") << 8.0 << true << 8.0;
    QTest::newRow("a lower reading replaces it") << 12.0 << true << 11.0;
    QTest::newRow("no reading replaces it with 0") << 8.0 << false << 0.0;
}

void TestPerformanceMonitor::idleBaseline()
{
    QFETCH(double, before);
    QFETCH(bool, battery);
    QFETCH(double, after);
    if (battery)
        TestSupport::writeFile(
            m_root->filePath(QStringLiteral("sys/class/power_supply/BAT0/power_now")), QByteArrayLiteral("11000000"));
    else
        QVERIFY(QDir(m_root->filePath(QStringLiteral("sys/class/power_supply"))).removeRecursively());
    monitor().setIdleWattsForTesting(before);
    monitor().captureIdleBaseline();
    QCOMPARE(monitor().idleWatts(), after);
}

void TestPerformanceMonitor::storedFacts_data()
{
    QTest::addColumn<QVariant>("launch"); // stored under launch.<appID>.seconds; invalid: absent
    QTest::addColumn<QVariant>("bottleneck"); // stored under bottleneck.<appID>
    QTest::addColumn<std::optional<double>>("launchSeconds");
    QTest::addColumn<std::optional<Bottleneck>>("lastBottleneck");

    QTest::newRow("absent") << QVariant() << QVariant() << std::optional<double>() << std::optional<Bottleneck>();
    QTest::newRow("stored values") << QVariant(12.5) << QVariant(QStringLiteral("cpu")) << std::optional(12.5)
                                   << std::optional(Bottleneck::cpu);
    // The readers are strict. A launch time of 0 s counts as none, the verdict has to be spelled
    // in lower case, and the next row shows that a whole number or a boolean is not converted into
    // the expected type.
    QTest::newRow("0 s and an upper-case verdict")
        << QVariant(0.0) << QVariant(QStringLiteral("GPU")) << std::optional<double>() << std::optional<Bottleneck>();
    QTest::newRow("values of other types")
        << QVariant(qlonglong(12)) << QVariant(true) << std::optional<double>() << std::optional<Bottleneck>();
}

void TestPerformanceMonitor::storedFacts()
{
    QFETCH(QVariant, launch);
    QFETCH(QVariant, bottleneck);
    QFETCH(std::optional<double>, launchSeconds);
    QFETCH(std::optional<Bottleneck>, lastBottleneck);
    Defaults& defaults = Defaults::shared();
    // The type of the column decides which setter is used, so a row can store a value of the wrong
    // type on purpose. An invalid variant passes both branches and leaves the key absent.
    if (launch.typeId() == QMetaType::Double)
        defaults.setReal(QStringLiteral("launch.") + appID + QStringLiteral(".seconds"), launch.toDouble());
    else if (launch.isValid())
        defaults.setInteger(QStringLiteral("launch.") + appID + QStringLiteral(".seconds"), launch.toLongLong());
    if (bottleneck.typeId() == QMetaType::QString)
        defaults.setString(QStringLiteral("bottleneck.") + appID, bottleneck.toString());
    else if (bottleneck.isValid())
        defaults.setBool(QStringLiteral("bottleneck.") + appID, bottleneck.toBool());
    QCOMPARE(PerformanceMonitor::lastLaunchSeconds(appID), launchSeconds);
    QCOMPARE(PerformanceMonitor::lastBottleneck(appID), lastBottleneck);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the output of moc
// has to be included below it. Without that include its meta-object would be undefined and the
// test would not link.
QUILLFERN_TEST_MAIN(TestPerformanceMonitor)
#include "TestPerformanceMonitor.moc"
