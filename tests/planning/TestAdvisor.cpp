/*
 * Prepares measurements, settings, display, power supply and sound output, then checks which
 * advice Advisor::advice gives, how it is worded and weighted, and what accepting it changes.
 * init() sets up a quiet default state before each row, so a test only alters what its rule looks
 * at, and cleanup() takes the process-wide overrides back. State has to be in place before advice
 * is asked for. The tests for a single rule pick its advice with find() by id prefix, while the
 * last one compares the whole list and its order.
 */
#include "planning/Advisor.h"
#include "platform/Timing.h"

#include "support/TestPaths.h"

#include "planning/AudioOutput.h"
#include "planning/BenchmarkStore.h"
#include "planning/PerformanceMonitor.h"
#include "planning/TranslationPlan.h"
#include "platform/Defaults.h"
#include "platform/Displays.h"
#include "platform/Paths.h"
#include "platform/SoundOutput.h"
#include "platform/SystemRoot.h"
#include "platform/SystemTools.h"
#include "prefix/SteamGame.h"
#include "steam/GameFingerprint.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/RecordingWorkspace.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

// Advice from real measurements.json files, real per-game settings in the defaults store, a
// display set for the test, a fixture tree for the power supply and a stand-in sound server.
class TestAdvisor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fasterConfiguration();
    void frameCap_data();
    void frameCap();
    void renderResolution_data();
    void renderResolution();
    void untestedFeature_data();
    void untestedFeature();
    void bluetoothAudio_data();
    void bluetoothAudio();
    void powerMode_data();
    void powerMode();
    void sortedByWeightInRuleOrder();

private:
    void useMains(bool mains);
    void useSoundOutput(bool bluetooth);
    QTemporaryDir m_tools;
    // Replaced in init(), which deletes the previous tree, so no power supply files carry over
    // from one row to the next.
    std::unique_ptr<QTemporaryDir> m_root;
};

namespace {

const QString appID = QStringLiteral("526870");
// A configuration key has three parts split by "|". Accepting the advice for this one stores the
// first part, "d3d12", as the game's API and the last, "proven", as its profile.
const QString fastKey = QStringLiteral("d3d12|d3dMetal|proven");
const QString slowKey = QStringLiteral("d3d11|d3dMetal|proven");

SteamGame game()
{
    return SteamGame {appID, QStringLiteral("Satisfactory"), QStringLiteral("/games/Satisfactory")};
}

// The defaults describe the game that gets the most advice: Unreal 5 with a known project. Passing
// std::nullopt as the project stands for a game whose log cannot be read.
GameFingerprint fingerprint(GameEngineKind engine = GameEngineKind::unreal5,
    const std::optional<QString>& project = QStringLiteral("FactoryGame"))
{
    GameFingerprint fingerprint;
    fingerprint.engine = engine;
    fingerprint.availableAPIs = {RenderAPI::d3d12, RenderAPI::d3d11};
    fingerprint.unrealProject = project;
    return fingerprint;
}

TranslationPlan plan(RenderAPI api = RenderAPI::d3d12)
{
    TranslationPlan plan;
    plan.api = api;
    return plan;
}

// One play session to be written as a measurement. Both rates are in frames per second, and a
// smaller daysAgo means a later session, which decides what counts as the current configuration.
struct Measured {
    QString configuration;
    double median = 0;
    double percentile20 = 0;
    int daysAgo = 0;
};

// The store reads what measurements.json holds.
void useMeasurements(const QList<Measured>& list)
{
    // Taken once for the whole list, so entries differ by exact days and their order in time
    // follows daysAgo alone.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray array;
    for (const Measured& m : list)
        array.append(PlayMeasurement {QUuid::createUuid(), appID, now.addDays(-m.daysAgo), m.configuration,
            QStringLiteral("Label ") + m.configuration.section(QLatin1Char('|'), 0, 0), m.median, m.percentile20, 120,
            30.0}
                         .toJson());
    // The file has to be written before the reload, since the shared store outlives a single row.
    // Labels come from the first part of the key, so "d3d12|d3dMetal|proven" is shown as "Label
    // d3d12".
    TestSupport::writeFile(*Paths::dataRoot() + QStringLiteral("/measurements.json"), QJsonDocument(array).toJson());
    BenchmarkStore::shared().reloadForTesting();
}

// Replaces the whole set of displays by a single mode. The default size is the one the expected
// texts in renderResolution() are worked out from.
void useDisplay(int hz, int width = 3024, int height = 1964)
{
    Displays::setForTesting(QList<Displays::Mode> {Displays::Mode {double(hz), width, height}});
}

// Keeps the order of the list, which is what sortedByWeightInRuleOrder() is about.
QStringList ids(const QList<Advice>& list)
{
    QStringList ids;
    for (const Advice& advice : list)
        ids << advice.id;
    return ids;
}

// Returns the first advice of a rule's group, so a test also sees an unexpected id: "cap." finds
// "cap.raise.40" as well as "cap.steady.30". The advice is returned as a copy because callers pass
// a temporary list.
std::optional<Advice> find(const QList<Advice>& list, const QString& prefix)
{
    for (const Advice& advice : list) {
        if (advice.id.startsWith(prefix))
            return advice;
    }
    return std::nullopt;
}

// Runs the event loop until the future is done. The spy is connected before the future is set, so
// the signal cannot be missed, and a finished future is not waited for. If the 10 seconds run out,
// result() still blocks until there is a result.
template <typename T> T wait(QFuture<T> future)
{
    QFutureWatcher<T> watcher;
    QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(future);
    if (!future.isFinished())
        finished.wait(10000);
    return future.result();
}

} // namespace

// Only writes the script; init() selects it again for each row because cleanup() resets the tools.
// Exit status 1 is how pgrep reports that nothing matched.
void TestAdvisor::initTestCase()
{
    // The monitor's stop looks for helpers to restore; none of the machine's may be touched.
    TestSupport::writeScript(m_tools.filePath(QStringLiteral("pgrep")), QStringLiteral("exit 1\n"));
}

// The order matters: the home is emptied before the store reloads, so measurements of the last row
// are gone, and the new root exists before useMains() writes into it. The result is a game without
// measurements, on mains power, at 120 Hz and with speakers.
void TestAdvisor::init()
{
    TestSupport::PrivateHome::reset();
    BenchmarkStore::shared().reloadForTesting();
    SystemTools::setForTesting(QStringLiteral("pgrep"), m_tools.filePath(QStringLiteral("pgrep")));
    m_root = std::make_unique<QTemporaryDir>();
    SystemRoot::setForTesting(m_root->path());
    useMains(true);
    useDisplay(120);
    useSoundOutput(false);
}

void TestAdvisor::cleanup()
{
    PerformanceMonitor::shared().stop();
    Displays::setForTesting(std::nullopt);
    SystemRoot::setForTesting(std::nullopt);
    SystemTools::resetForTesting();
    SoundOutput::resetForTesting();
}

// Builds the power supply tree anew below the fixture root. Charger and battery are changed
// together so that they never contradict each other: online "1" goes with "Charging", "0" with
// "Discharging".
void TestAdvisor::useMains(bool mains)
{
    const QString supplies = m_root->filePath(QStringLiteral("sys/class/power_supply"));
    QDir(supplies).removeRecursively();
    TestSupport::writeFile(supplies + QStringLiteral("/AC/type"), "Mains");
    TestSupport::writeFile(supplies + QStringLiteral("/AC/online"), mains ? "1" : "0");
    TestSupport::writeFile(supplies + QStringLiteral("/BAT0/type"), "Battery");
    TestSupport::writeFile(supplies + QStringLiteral("/BAT0/status"), mains ? "Charging" : "Discharging");
}

// Both cases use the same listing of sinks; only the name given as the default sink differs, and
// that alone makes the output Bluetooth or speakers. The script answers get-default-sink with that
// name and any other call with the listing.
void TestAdvisor::useSoundOutput(bool bluetooth)
{
    const QString listing = TestPaths::source(u"tests/planning/fixtures/pactl-list-sinks.json");
    const QString sink = bluetooth ? QStringLiteral("bluez_output.AA_BB_CC_DD_EE_FF.1")
                                   : QStringLiteral("alsa_output.pci-0000_00_1f.3.analog-stereo");
    const QString tool
        = m_tools.filePath(bluetooth ? QStringLiteral("pactl-bluetooth") : QStringLiteral("pactl-speakers"));
    // Written once and then only chosen: rewriting a script while a tool run of the last case forks
    // on a worker thread can leave the new file open in that child, and starting it then fails
    // with "text file busy".
    if (!QFileInfo::exists(tool))
        TestSupport::writeScript(
            tool, QStringLiteral("[ \"$1\" = get-default-sink ] && { echo %1; exit 0; }\ncat '%2'\n").arg(sink, listing));
    SystemTools::setForTesting(QStringLiteral("pactl"), tool);
    // Waits for a complete read through the newly chosen tool, so the sound output is known before
    // a test asks for advice.
    QVERIFY(wait(AudioOutput::read()).has_value());
}

void TestAdvisor::fasterConfiguration()
{
    // Nothing measured twice: no advice.
    useMeasurements({{fastKey, 60, 48, 5}, {slowKey, 40, 32, 1}});
    // Each configuration has one session here, which is too few to compare them, although 60
    // against 40 would be a clear difference.
    QCOMPARE(find(Advisor::advice(game(), std::nullopt, std::nullopt), QStringLiteral("config.")), std::nullopt);

    // DirectX 12 ran at 60, DirectX 11 (played last) at 40, each twice.
    useMeasurements({{fastKey, 60, 48, 6}, {fastKey, 60, 48, 5}, {slowKey, 40, 32, 2}, {slowKey, 40, 32, 1}});
    // The DirectX 11 sessions are one and two days old, the others five and six, so DirectX 11 is
    // the current configuration. 60 is one and a half times 40, hence the 50 % in the text.
    const std::optional<Advice> advice
        = find(Advisor::advice(game(), std::nullopt, std::nullopt), QStringLiteral("config."));
    QVERIFY(advice);
    QCOMPARE(advice->id, QStringLiteral("config.") + fastKey);
    QCOMPARE(advice->title, QStringLiteral("Zurück auf die schnellere Einstellung"));
    QCOMPARE(advice->evidence,
        QStringLiteral("„Label d3d12“ lief bei dir mit 60 Bildern/s, die aktuelle Einstellung („Label d3d11“) mit 40. "
                       "Das sind 50 % Unterschied, gemessen über 2 und 2 Sitzungen."));
    QCOMPARE(advice->change, QStringLiteral("Label d3d11 → Label d3d12"));
    QCOMPARE(advice->weight, Advice::Weight::big);
    QVERIFY(advice->apply);
    // Accepting has to take the key apart again: the API and the profile are stored as two
    // separate preferences of the game.
    advice->apply();
    QCOMPARE(GamePreferences::api(appID), QStringLiteral("d3d12"));
    QCOMPARE(GamePreferences::profile(appID), QStringLiteral("proven"));
}

// The expected steps divide the refresh rate evenly: 40 is 120 / 3, and 30 is 60 / 2 or 120 / 4.
// An empty id means that neither raising nor steadying is advised.
void TestAdvisor::frameCap_data()
{
    QTest::addColumn<int>("hz"); // 0: no display
    QTest::addColumn<double>("median");
    QTest::addColumn<double>("percentile20");
    QTest::addColumn<int>("sessions");
    QTest::addColumn<std::optional<qint64>>("gameCap");
    QTest::addColumn<std::optional<int>>("manualCap");
    QTest::addColumn<QString>("id"); // empty: no cap advice
    QTest::addColumn<QString>("change");

    // Named and typed because a cell must have exactly the type of its column; a bare std::nullopt
    // would not match.
    const std::optional<qint64> noGameCap;
    const std::optional<int> noManualCap;
    // A median of 58 leaves room above 40 but does not reach 60, so 40 is the step to raise to.
    QTest::newRow("cap 30 reaching 58 at 120 Hz is raised to 40")
        << 120 << 58.0 << 55.0 << 2 << std::optional<qint64>(30) << noManualCap << "cap.raise.40"
        << "30 → 40 Bilder/s";
    // The slow frames run at 30 against a median of 58, so the rate is uneven, and 30 is a step
    // they can hold.
    QTest::newRow("cap 40 is not raised to its own step; steadying comes next")
        << 120 << 58.0 << 30.0 << 2 << std::optional<qint64>(40) << noManualCap << "cap.steady.30"
        << "40 → 30 Bilder/s";
    // 45 of 60 is 75 %, which counts as uneven. The "even rate" row further down has 50 of 60,
    // about 83 %, and gets no advice.
    QTest::newRow("uncapped and uneven at 60 Hz is steadied at 30")
        << 60 << 60.0 << 45.0 << 2 << noGameCap << noManualCap << "cap.steady.30"
        << "ohne Deckel → 30 Bilder/s";
    // Same rates as the row before, but the game is held at 30 while it reaches 60. Raising takes
    // precedence, and only one cap advice is expected.
    QTest::newRow("the same capped at 30 is raised to 60 first")
        << 60 << 60.0 << 45.0 << 2 << std::optional<qint64>(30) << noManualCap << "cap.raise.60"
        << "30 → 60 Bilder/s";
    QTest::newRow("one session per configuration gives nothing")
        << 60 << 60.0 << 45.0 << 1 << std::optional<qint64>(30) << noManualCap << ""
        << "";
    QTest::newRow("the manual cap stands in for the game's")
        << 120 << 58.0 << 55.0 << 2 << noGameCap << std::optional(30) << "cap.raise.40"
        << "30 → 40 Bilder/s";
    // A stored 0 is a choice and differs from no stored value: only the latter falls back to the
    // manual cap, as in the row before. With 55 against 58 the rate is even, so nothing is
    // steadied either.
    QTest::newRow("the game's own 0 means uncapped, whatever the manual cap")
        << 120 << 58.0 << 55.0 << 2 << std::optional<qint64>(0) << std::optional(30) << ""
        << "";
    // The slow frames at 38.2 lie close to the 40 step, which the game already has as its cap, so
    // the advice would change nothing.
    QTest::newRow("a steady step equal to the cap gives nothing")
        << 120 << 47.0 << 38.2 << 2 << std::optional<qint64>(40) << noManualCap << ""
        << "";
    // Slow frames at 20 cannot hold even the 30 that steadies the other 60 Hz rows, and no lower
    // step is offered.
    QTest::newRow("no step low enough to steady gives nothing")
        << 60 << 60.0 << 20.0 << 2 << noGameCap << noManualCap << ""
        << "";
    QTest::newRow("an even rate gives nothing") << 60 << 60.0 << 50.0 << 2 << noGameCap << noManualCap << ""
                                                << "";
    QTest::newRow("no display gives nothing")
        << 0 << 58.0 << 55.0 << 2 << std::optional<qint64>(30) << noManualCap << ""
        << "";
}

void TestAdvisor::frameCap()
{
    QFETCH(int, hz);
    QFETCH(double, median);
    QFETCH(double, percentile20);
    QFETCH(int, sessions);
    QFETCH(std::optional<qint64>, gameCap);
    QFETCH(std::optional<int>, manualCap);
    QFETCH(QString, id);
    QFETCH(QString, change);

    QList<Measured> measured;
    for (int i = 0; i < sessions; ++i)
        measured << Measured {fastKey, median, percentile20, i + 1};
    // Sessions were dated one day apart, starting yesterday, and share one configuration, so no
    // advice to change the configuration is involved.
    useMeasurements(measured);
    if (hz > 0)
        useDisplay(hz);
    else
        Displays::setForTesting(QList<Displays::Mode> {});
    // Left unwritten when the row has no value, which keeps "no cap of its own" distinct from a
    // stored 0.
    if (gameCap)
        Defaults::shared().setInteger(GamePreferences::key(appID, QStringLiteral("fps")), *gameCap);
    // The manual cap takes two settings: the switch that turns it on and the number itself.
    if (manualCap) {
        Defaults::shared().setBool(QStringLiteral("perf.fpscap.manual"), true);
        Defaults::shared().setInteger(QStringLiteral("perf.fpscap"), *manualCap);
    }

    const std::optional<Advice> advice
        = find(Advisor::advice(game(), std::nullopt, std::nullopt), QStringLiteral("cap."));
    // Missing advice is compared as an empty id, so a row that expects none fails if any cap
    // advice appears, and the other way round.
    QCOMPARE(advice ? advice->id : QString(), id);
    if (!advice)
        return;
    QCOMPARE(advice->change, change);
    QCOMPARE(advice->weight, Advice::Weight::medium);
    // Accepting it stores the step as the game's own cap.
    advice->apply();
    // The step is the third part of the id: "cap.raise.40" gives "40", so 40 must be stored.
    QCOMPARE(GamePreferences::fpsCap(appID), id.section(QLatin1Char('.'), 2).toLongLong());
}

void TestAdvisor::renderResolution_data()
{
    QTest::addColumn<GameEngineKind>("engine");
    QTest::addColumn<QString>("bottleneck"); // stored verdict; empty: none
    QTest::addColumn<int>("renderPercent");
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("id");

    // The basic case that is advised. The rows from "another engine" on each change one condition
    // of it, the engine, the verdict or the display, and each change alone silences the rule.
    QTest::newRow("a GPU-bound Unreal game at full resolution")
        << GameEngineKind::unreal5 << "gpu" << 100 << true << "render.75";
    QTest::newRow("Unreal already rendering at 85 %") << GameEngineKind::unreal4 << "gpu" << 85 << true << "";
    // With the same 85 % that silences the rule for Unreal, Unity still gets its text.
    QTest::newRow("Unity gets its hint whatever its resolution")
        << GameEngineKind::unity << "gpu" << 85 << true << "render.unity.hint";
    QTest::newRow("another engine") << GameEngineKind::source2 << "gpu" << 100 << true << "";
    QTest::newRow("a CPU-bound game") << GameEngineKind::unreal5 << "cpu" << 100 << true << "";
    QTest::newRow("no verdict yet") << GameEngineKind::unreal5 << "" << 100 << true << "";
    QTest::newRow("no display") << GameEngineKind::unreal5 << "gpu" << 100 << false << "";
}

// Three quarters of 1964 is 1473, which is odd and becomes 1472. The pixels left are 2268 × 1472
// of 3024 × 1964, about 0.562 of them, which the text gives as 56 %.
void TestAdvisor::renderResolution()
{
    QFETCH(GameEngineKind, engine);
    QFETCH(QString, bottleneck);
    QFETCH(int, renderPercent);
    QFETCH(bool, display);
    QFETCH(QString, id);

    if (!bottleneck.isEmpty())
        Defaults::shared().setString(QStringLiteral("bottleneck.") + appID, bottleneck);
    GameSettings::setRenderPercent(renderPercent, appID);
    if (!display)
        Displays::setForTesting(QList<Displays::Mode> {});

    const std::optional<Advice> advice
        = find(Advisor::advice(game(), fingerprint(engine), std::nullopt), QStringLiteral("render."));
    QCOMPARE(advice ? advice->id : QString(), id);
    if (!advice)
        return;
    // 75 % of 3024 × 1964, rounded down to even numbers.
    QVERIFY(advice->evidence.endsWith(QStringLiteral("bei 2268 × 1472 statt 3024 × 1964 sind es noch 56 %.")
        + (engine == GameEngineKind::unity ? QStringLiteral(" Bei dieser Engine kann Quillfern das nicht von außen "
                                                            "stellen: Das Spiel setzt seine Auflösung beim Start aus "
                                                            "der eigenen Einstellung und überschreibt alles, was von "
                                                            "außen kommt (nachgemessen).")
                                           : QString())));
    // For Unity the advice is a mere hint without an action. The test ends here because calling
    // the empty apply would throw.
    if (engine == GameEngineKind::unity) {
        QCOMPARE(advice->weight, Advice::Weight::medium);
        QVERIFY(!advice->apply);
        return;
    }
    QCOMPARE(advice->change, QStringLiteral("Renderauflösung 75 % (2268 × 1472) · Menüs und Anzeigen bleiben scharf"));
    QCOMPARE(advice->weight, Advice::Weight::big);
    advice->apply();
    QCOMPARE(GameSettings::renderPercent(appID), 75);
}

// The first row is advised; each of the others changes one condition: the feature was tried
// before, the plan uses DirectX 11, or the project is unknown.
void TestAdvisor::untestedFeature_data()
{
    QTest::addColumn<std::optional<QString>>("project");
    QTest::addColumn<RenderAPI>("api");
    QTest::addColumn<bool>("tried");
    QTest::addColumn<QString>("id");

    const std::optional<QString> project = QStringLiteral("FactoryGame");
    QTest::newRow("Raytracing was never measured") << project << RenderAPI::d3d12 << false << "trial.ue.raytracing";
    QTest::newRow("already tried") << project << RenderAPI::d3d12 << true << "";
    QTest::newRow("not offered with DirectX 11") << project << RenderAPI::d3d11 << false << "";
    QTest::newRow("a game whose log cannot be read") << std::optional<QString>() << RenderAPI::d3d12 << false << "";
}

void TestAdvisor::untestedFeature()
{
    QFETCH(std::optional<QString>, project);
    QFETCH(RenderAPI, api);
    QFETCH(bool, tried);
    QFETCH(QString, id);
    if (tried)
        GameSettings::setTrial(QStringLiteral("ue.raytracing"), true, appID);

    const GameFingerprint unreal = fingerprint(GameEngineKind::unreal5, project);
    // Without a plan the API is unknown, so no trial is offered in any row, not even the one that
    // gets it with a plan.
    QCOMPARE(find(Advisor::advice(game(), unreal, std::nullopt), QStringLiteral("trial.")), std::nullopt);
    const std::optional<Advice> advice = find(Advisor::advice(game(), unreal, plan(api)), QStringLiteral("trial."));
    QCOMPARE(advice ? advice->id : QString(), id);
    if (!advice)
        return;
    QCOMPARE(advice->title, QStringLiteral("Raytracing einmal abschalten und messen"));
    QCOMPARE(advice->change, QStringLiteral("Raytracing aus · Reflexionen und Schatten werden ungenauer."));
    QVERIFY(advice->evidence.endsWith(
        QStringLiteral("zurück, der sehr teuer ist. Nachgemessen wurde das an diesem Spiel noch nicht — Quillfern tut "
                       "es beim nächsten Spielen von selbst und sagt dir danach, ob es etwas gebracht hat.")));
    QCOMPARE(advice->weight, Advice::Weight::small);
    advice->apply();
    // Accepting only notes the trial under the same key that setTrial() uses above, which is what
    // makes the "already tried" row fall silent.
    QCOMPARE(GameSettings::trials(appID), QSet<QString> {QStringLiteral("ue.raytracing")});
}

// Both conditions are needed: a Bluetooth output and a running game. Each of the last two rows
// lacks one of them.
void TestAdvisor::bluetoothAudio_data()
{
    QTest::addColumn<bool>("bluetooth");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("advised");

    QTest::newRow("Bluetooth while a game runs") << true << true << true;
    QTest::newRow("Bluetooth while no game runs") << true << false << false;
    QTest::newRow("speakers while a game runs") << false << true << false;
}

void TestAdvisor::bluetoothAudio()
{
    QFETCH(bool, bluetooth);
    QFETCH(bool, playing);
    QFETCH(bool, advised);
    useSoundOutput(bluetooth);
    // A started monitor is what counts as a game being played; it needs no further details here.
    // cleanup() stops it again, so the next row starts without a game.
    if (playing)
        PerformanceMonitor::shared().start(std::nullopt, std::nullopt, 0);

    const std::optional<Advice> advice
        = find(Advisor::advice(game(), std::nullopt, std::nullopt), QStringLiteral("audio."));
    QCOMPARE(bool(advice), advised);
    if (!advice)
        return;
    QCOMPARE(advice->id, QStringLiteral("audio.bluetooth"));
    QVERIFY(advice->evidence.startsWith(QStringLiteral("„WH-1000XM4“ ist per Funk verbunden.")));
    // Created before the advice is accepted, so that opening the sound settings is counted here.
    TestSupport::RecordingWorkspace workspace;
    advice->apply();
    QCOMPARE(workspace.soundSettingsOpened, 1);
}

void TestAdvisor::powerMode_data()
{
    QTest::addColumn<QString>("gameMode"); // empty: none
    QTest::addColumn<QString>("globalMode"); // empty: none
    QTest::addColumn<bool>("mains");
    QTest::addColumn<bool>("advised");

    // The advice needs both the power-saving mode and mains power; the next row differs only in
    // running on battery.
    QTest::newRow("the game saves power on mains") << "efficiency"
                                                   << "" << true << true;
    QTest::newRow("the game saves power on battery") << "efficiency"
                                                     << "" << false << false;
    QTest::newRow("the global mode saves power on mains") << ""
                                                          << "efficiency" << true << true;
    // The global mode is only asked when the game has none of its own, so a stored "automatic" is
    // enough to outvote it.
    QTest::newRow("the game's own mode wins over the global one") << "automatic"
                                                                  << "efficiency" << true << false;
    // The stored text is compared with its case: "Efficiency" is not "efficiency" and therefore
    // does not save power.
    QTest::newRow("an unknown global mode counts as automatic") << ""
                                                                << "Efficiency" << true << false;
}

void TestAdvisor::powerMode()
{
    QFETCH(QString, gameMode);
    QFETCH(QString, globalMode);
    QFETCH(bool, mains);
    QFETCH(bool, advised);
    // An empty cell is not stored, so the game or the global setting stays truly unset and the
    // fallback is tested.
    if (!gameMode.isEmpty())
        GameSettings::setPowerMode(gameMode, appID);
    if (!globalMode.isEmpty())
        Defaults::shared().setString(QStringLiteral("perf.powerMode"), globalMode);
    useMains(mains);

    const std::optional<Advice> advice
        = find(Advisor::advice(game(), std::nullopt, std::nullopt), QStringLiteral("power."));
    QCOMPARE(bool(advice), advised);
    if (!advice)
        return;
    QCOMPARE(advice->id, QStringLiteral("power.plugged"));
    QCOMPARE(advice->change, QStringLiteral("Sparsam → Automatisch"));
    QCOMPARE(advice->weight, Advice::Weight::medium);
    advice->apply();
    // Stored for the game even if the saving mode came from the global setting. That suffices,
    // because the game's own mode wins, and the global one stays as it is for other games.
    QCOMPARE(GameSettings::powerMode(appID), QStringLiteral("automatic"));
}

void TestAdvisor::sortedByWeightInRuleOrder()
{
    // Every rule speaks: a faster configuration (big), an uneven frame rate at 60 Hz (medium), a
    // GPU-bound Unreal game (big), an untried feature (small), Bluetooth while playing (small) and
    // the power-saving mode on mains (medium).
    useMeasurements({{fastKey, 60, 45, 6}, {fastKey, 60, 45, 5}, {slowKey, 40, 32, 2}, {slowKey, 40, 32, 1}});
    // At 60 Hz the uneven rate leads to a cap of 30. The display keeps its default size, which the
    // resolution advice needs.
    useDisplay(60);
    Defaults::shared().setString(QStringLiteral("bottleneck.") + appID, QStringLiteral("gpu"));
    GameSettings::setPowerMode(QStringLiteral("efficiency"), appID);
    useSoundOutput(true);
    PerformanceMonitor::shared().start(std::nullopt, std::nullopt, 0);

    // Sorted by weight, big before medium before small: configuration and resolution, then cap and
    // power mode, then trial and Bluetooth. Advice of equal weight has to keep the order of the
    // rules, so a sort that swaps equals would fail here.
    QCOMPARE(ids(Advisor::advice(game(), fingerprint(), plan())),
        QStringList({QStringLiteral("config.") + fastKey, QStringLiteral("render.75"), QStringLiteral("cap.steady.30"),
            QStringLiteral("power.plugged"), QStringLiteral("trial.ue.raytracing"),
            QStringLiteral("audio.bluetooth")}));
}

QUILLFERN_TEST_MAIN(TestAdvisor)
#include "TestAdvisor.moc"
