/*
 * Stores settings, gathers the planner's context for one fixed game and compares the fields one by
 * one. Data flows from the shared defaults store, the display override and the system version
 * through LaunchPlanContext::gather() into a TranslationPlanner::Context, and in the last test on
 * into a plan. The store is shared state, so init() resets the private home before each test call
 * and cleanup() removes the overrides that live outside it. Values must be stored before gather()
 * is called, since each context is a picture of that moment.
 */
#include "planning/LaunchPlanContext.h"

#include "planning/CrashSentry.h"
#include "planning/HardwareProfile.h"
#include "planning/PerformanceMonitor.h"
#include "platform/Defaults.h"
#include "platform/Displays.h"
#include "platform/SystemInfo.h"
#include "prefix/SteamGame.h"
#include "steam/GameFingerprint.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"
#include "support/TestMain.h"

// The planner's context gathered from the real defaults store: which stored value fills which
// field, and which setting wins when a game has its own.
class TestLaunchPlanContext : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ownSettingsAndGlobalFallbacks_data();
    void ownSettingsAndGlobalFallbacks();
    void learnedValuesAndBlocks();
    void systemVersionGatesTheMetalSwitches_data();
    void systemVersionGatesTheMetalSwitches();
    void machineFacts();
    void planIsThePlannersPlanForTheContext();
};

namespace {

// Own settings, learned values and blocks are all keyed by this id, so the helpers and the tests
// must use the same one.
const QString appID = QStringLiteral("1086940");

SteamGame game()
{
    return SteamGame {appID, QStringLiteral("Night Harbor"), QStringLiteral("/games/NightHarbor")};
}

// Builds the same value on each call, which lets the tests compare the context's copy with a
// second fingerprint() call. The default API is d3d12 on purpose of contrast: a result of d3d11
// can then only come from a stored setting.
GameFingerprint fingerprint()
{
    GameFingerprint f;
    f.engine = GameEngineKind::unreal5;
    f.availableAPIs = {RenderAPI::d3d12, RenderAPI::d3d11};
    f.defaultAPI = RenderAPI::d3d12;
    f.unrealProject = QStringLiteral("NightHarbor");
    f.executablePath = QStringLiteral("/games/NightHarbor/NightHarbor.exe");
    f.scanVersion = GameFingerprint::currentScanVersion;
    return f;
}

// Stores each value with the type it has: texts, whole numbers and flags.
void store(const QVariantMap& values)
{
    Defaults& defaults = Defaults::shared();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        switch (it->typeId()) {
        case QMetaType::Bool:
            defaults.setBool(it.key(), it->toBool());
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            defaults.setInteger(it.key(), it->toLongLong());
            break;
        default:
            defaults.setString(it.key(), it->toString());
        }
    }
}

// Gives the store key of a setting that belongs to the test game, as opposed to the global
// "perf.*" keys. Rows with both kinds of key show which one wins.
QString own(const char* name)
{
    return GamePreferences::key(appID, QLatin1String(name));
}

} // namespace

// Runs before each data row, so the row "nothing stored" starts without the values of the rows
// before it. The one 120 Hz screen keeps the display fields independent of the machine that runs
// the tests.
void TestLaunchPlanContext::init()
{
    TestSupport::PrivateHome::reset();
    Displays::setForTesting(QList<Displays::Mode> {Displays::Mode {120.0, 3024, 1964}});
}

// Settings need no clearing here because init() resets the home; these two overrides would
// otherwise carry over into the next test.
void TestLaunchPlanContext::cleanup()
{
    Displays::setForTesting(std::nullopt);
    SystemInfo::setOSMajorVersionForTesting(std::nullopt);
}

// The columns after "stored" are the expected context fields. An empty optional means that nothing
// is forced or capped, which is different from a forced value that happens to equal the default.
void TestLaunchPlanContext::ownSettingsAndGlobalFallbacks_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<TuningProfile>("profile");
    QTest::addColumn<PowerMode>("powerMode");
    QTest::addColumn<std::optional<int>>("cap");
    QTest::addColumn<std::optional<GPUIdentity>>("identity");
    QTest::addColumn<std::optional<RenderAPI>>("api");

    using Identity = std::optional<GPUIdentity>;
    using API = std::optional<RenderAPI>;
    using Cap = std::optional<int>;
    const auto proven = TuningProfile::proven;
    const auto automatic = PowerMode::automatic;

    QTest::newRow("nothing stored: proven, automatic, no cap, nothing forced")
        << QVariantMap {} << proven << automatic << Cap() << Identity() << API();
    // Both levels are stored with different values, so the row fails if the order of precedence is
    // turned round: "efficiency" must win over "maximum".
    QTest::newRow("the game's own power mode beats the global one")
        << QVariantMap {{own("power"), "efficiency"}, {"perf.powerMode", "maximum"}} << proven << PowerMode::efficiency
        << Cap() << Identity() << API();
    QTest::newRow("the global power mode applies when the game has none")
        << QVariantMap {{"perf.powerMode", "balanced"}} << proven << PowerMode::balanced << Cap() << Identity()
        << API();
    // Unknown text does not fail the gathering; it is treated as if no mode were stored.
    QTest::newRow("a global power mode that is no mode plans automatic")
        << QVariantMap {{"perf.powerMode", "turbo"}} << proven << automatic << Cap() << Identity() << API();
    // Together with the row for the game's own native identity this fixes an asymmetry: a global
    // "native" leaves the field empty, while the game's own "native" fills it. The own value needs
    // that weight, or a game could not opt out of a global GeForce identity.
    QTest::newRow("a global native identity forces nothing")
        << QVariantMap {{"perf.identity", "native"}} << proven << automatic << Cap() << Identity() << API();
    QTest::newRow("a global GeForce identity is forced")
        << QVariantMap {{"perf.identity", "geForceRTX"}} << proven << automatic << Cap()
        << Identity(GPUIdentity::geForceRTX) << API();
    QTest::newRow("the game's own identity beats the global one")
        << QVariantMap {{own("identity"), "radeon"}, {"perf.identity", "geForceRTX"}} << proven << automatic << Cap()
        << Identity(GPUIdentity::radeon) << API();
    QTest::newRow("the game's own native identity is forced")
        << QVariantMap {{own("identity"), "native"}, {"perf.identity", "geForceRTX"}} << proven << automatic << Cap()
        << Identity(GPUIdentity::native) << API();
    QTest::newRow("the global experimental profile applies when the game has none")
        << QVariantMap {{"perf.profile", "experimental"}} << TuningProfile::experimental << automatic << Cap()
        << Identity() << API();
    QTest::newRow("the game's own profile beats the global one")
        << QVariantMap {{own("profile"), "proven"}, {"perf.profile", "experimental"}} << proven << automatic << Cap()
        << Identity() << API();
    // The game's own cap of 30 needs no switch, while the global 60 counts only with
    // "perf.fpscap.manual" on, as the next two rows show.
    QTest::newRow("the game's own cap beats the manual one")
        << QVariantMap {{own("fps"), 30}, {"perf.fpscap.manual", true}, {"perf.fpscap", 60}} << proven << automatic
        << Cap(30) << Identity() << API();
    QTest::newRow("the manual cap applies when the game has none")
        << QVariantMap {{"perf.fpscap.manual", true}, {"perf.fpscap", 60}} << proven << automatic << Cap(60)
        << Identity() << API();
    QTest::newRow("a switched-off manual cap is no cap")
        << QVariantMap {{"perf.fpscap.manual", false}, {"perf.fpscap", 60}} << proven << automatic << Cap()
        << Identity() << API();
    QTest::newRow("the game's own API is forced")
        << QVariantMap {{own("api"), "d3d11"}} << proven << automatic << Cap() << Identity() << API(RenderAPI::d3d11);
    // Here too unknown text leaves the field empty, so the choice of API stays with the planner.
    QTest::newRow("an own API that is no API forces nothing")
        << QVariantMap {{own("api"), "d3d13"}} << proven << automatic << Cap() << Identity() << API();
}

void TestLaunchPlanContext::ownSettingsAndGlobalFallbacks()
{
    QFETCH(QVariantMap, stored);
    QFETCH(TuningProfile, profile);
    QFETCH(PowerMode, powerMode);
    QFETCH(std::optional<int>, cap);
    QFETCH(std::optional<GPUIdentity>, identity);
    QFETCH(std::optional<RenderAPI>, api);
    // Has to come before gather(), which reads the store when it is called.
    store(stored);

    const TranslationPlanner::Context context = LaunchPlanContext::gather(game(), fingerprint());
    QCOMPARE(context.profile, profile);
    QCOMPARE(context.powerMode, powerMode);
    QCOMPARE(context.manualFPSCap, cap);
    QCOMPARE(context.forcedIdentity, identity);
    QCOMPARE(context.forcedAPI, api);
    QCOMPARE(context.fingerprint, fingerprint());
}

void TestLaunchPlanContext::learnedValuesAndBlocks()
{
    Defaults& defaults = Defaults::shared();
    // The learned ceiling and the blocked list are written under their raw keys, so this test also
    // fixes the key format "policy.<id>.ceiling" and "sentry.<id>.blocked". The trial and the
    // render percentage go through GameSettings instead.
    defaults.setInteger(QStringLiteral("policy.") + appID + QStringLiteral(".ceiling"), 45);
    defaults.setArray(QStringLiteral("sentry.") + appID + QStringLiteral(".blocked"),
        QVariantList {QStringLiteral("spoof"), QStringLiteral("metal4")});
    GameSettings::setTrial(QStringLiteral("nanite"), true, appID);
    GameSettings::setRenderPercent(75, appID);
    // Another game's values stay with it.
    defaults.setInteger(QStringLiteral("policy.570.ceiling"), 30);

    const TranslationPlanner::Context context = LaunchPlanContext::gather(game(), fingerprint());
    QCOMPARE(context.learnedCeiling, std::optional(45));
    // The extra parentheses keep the macro from splitting the braced list at its comma. Comparing
    // sets makes the stored order of the blocks irrelevant.
    QCOMPARE(context.blocked, (QSet<QString> {QStringLiteral("spoof"), QStringLiteral("metal4")}));
    QCOMPARE(context.trials, QSet<QString> {QStringLiteral("nanite")});
    QCOMPARE(context.renderPercent, 75);

    // A game with no values of its own, read from the same store: neither the 45 nor the 30 may
    // show up, and the render percentage falls back to 100.
    const TranslationPlanner::Context fresh
        = LaunchPlanContext::gather(SteamGame {QStringLiteral("620"), QStringLiteral("Portal 2"), {}}, fingerprint());
    QCOMPARE(fresh.learnedCeiling, std::nullopt);
    QVERIFY(fresh.blocked.isEmpty());
    QVERIFY(fresh.trials.isEmpty());
    QCOMPARE(fresh.renderPercent, 100);
}

// The rows 26 and 27 lie directly on either side of the Metal 4 step. No switch is stored, so the
// two flags follow from the system version alone.
void TestLaunchPlanContext::systemVersionGatesTheMetalSwitches_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<bool>("metalFX");
    QTest::addColumn<bool>("metal4");
    QTest::newRow("14: neither") << 14 << false << false;
    QTest::newRow("26: MetalFX only") << 26 << true << false;
    QTest::newRow("27: both") << 27 << true << true;
}

void TestLaunchPlanContext::systemVersionGatesTheMetalSwitches()
{
    QFETCH(int, system);
    QFETCH(bool, metalFX);
    QFETCH(bool, metal4);
    SystemInfo::setOSMajorVersionForTesting(system);
    const TranslationPlanner::Context context = LaunchPlanContext::gather(game(), fingerprint());
    QCOMPARE(context.metalFXAvailable, metalFX);
    QCOMPARE(context.metal4Available, metal4);
}

void TestLaunchPlanContext::machineFacts()
{
    const TranslationPlanner::Context context = LaunchPlanContext::gather(game(), fingerprint());
    QCOMPARE(context.displayHz, std::optional(120));
    QCOMPARE(context.displaySize, std::optional(HardwareProfile::DisplaySize {3024, 1964}));
    // Core count and memory are those of the real machine, so they are compared with what
    // HardwareProfile reports rather than with fixed numbers.
    QCOMPARE(context.cpuCores, HardwareProfile::totalCores());
    QCOMPARE(context.texturePoolPercent, HardwareProfile::memoryTexturePercent(HardwareProfile::memoryGB()));
    QCOMPARE(context.nvngxPath, std::nullopt);
    // No game is being watched: no bottleneck is passed on.
    QVERIFY(!PerformanceMonitor::shared().isRunning());
    QCOMPARE(context.knownBottleneck, std::nullopt);

    // Changes the screens in the middle of the test. The second gather() must see the empty list,
    // so display values remembered from the first call would fail here.
    Displays::setForTesting(QList<Displays::Mode> {});
    const TranslationPlanner::Context headless = LaunchPlanContext::gather(game(), fingerprint());
    QCOMPARE(headless.displayHz, std::nullopt);
    QCOMPARE(headless.displaySize, std::nullopt);
}

void TestLaunchPlanContext::planIsThePlannersPlanForTheContext()
{
    // One own API, one own cap and one global identity, so that settings from both levels have to
    // reach the finished plan.
    store(QVariantMap {{own("api"), "d3d11"}, {own("fps"), 40}, {"perf.identity", "geForceRTX"}});
    const TranslationPlan plan = LaunchPlanContext::buildPlan(game(), fingerprint());
    // The same steps done by hand from the same stored state. buildPlan() must add nothing of its
    // own, so the parts of both plans are compared one after the other.
    const TranslationPlan expected = TranslationPlanner::plan(LaunchPlanContext::gather(game(), fingerprint()));
    QCOMPARE(plan.api, RenderAPI::d3d11);
    QCOMPARE(plan.identity, GPUIdentity::geForceRTX);
    QCOMPARE(plan.frameTarget.fps, 40);
    QCOMPARE(plan.signature(), expected.signature());
    QCOMPARE(plan.arguments, expected.arguments);
    QCOMPARE(plan.environment, expected.environment);
    QCOMPARE(plan.configWrites, expected.configWrites);
    // Notes get fresh ids with every plan; their kinds and texts are the same.
    QCOMPARE(plan.notes.size(), expected.notes.size());
    for (qsizetype i = 0; i < plan.notes.size(); ++i) {
        QCOMPARE(plan.notes[i].kind, expected.notes[i].kind);
        QCOMPARE(plan.notes[i].text, expected.notes[i].text);
    }
}

QUILLFERN_TEST_MAIN(TestLaunchPlanContext)
#include "TestLaunchPlanContext.moc"
