/*
 * Checks how stored "perf.*" values are read, which graphics backend results, and how settings,
 * system version, power source and a game's own mode become environment variables. Each test
 * stores values first and then calls PerfSettings, which reads them through the shared defaults
 * store. init() provides an empty system root and one fixed screen, and a test adds files to that
 * root when it needs a battery. Readers differ in how strictly they take a value's type, and the
 * tables record this reader by reader.
 */
#include "engine/EngineManager.h"
#include "planning/PerfSettings.h"
#include "platform/Defaults.h"
#include "platform/Displays.h"
#include "platform/SystemInfo.h"
#include "platform/SystemRoot.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

// The "perf.*" settings as stored (also with values of the wrong type, as older versions or hand
// edits leave them) and the environment pieces made from them.
class TestPerfSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readings_data();
    void readings();
    void backendFollowsD3DMetal();
    void setters();
    void graphicsEnvironment_data();
    void graphicsEnvironment();
    void cleanBaseEnvironment();

private:
    // Kept as a member so that the directory outlives init() and graphicsEnvironment() can add
    // battery files to it. The next init() replaces it, which deletes the directory of the test
    // before.
    std::unique_ptr<QTemporaryDir> m_root;
};

using Env = QMap<QString, QString>;
using Stored = QVariantMap; // key → value of its own type

namespace {

// Keeps the type of each value, because the tests depend on it: true, 1 and "YES" under the same
// key can be read differently. Reals have their own branch so that 59.9 is not stored as text.
void store(const Stored& values)
{
    Defaults& defaults = Defaults::shared();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        switch (it.value().typeId()) {
        case QMetaType::Bool:
            defaults.setBool(it.key(), it.value().toBool());
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            defaults.setInteger(it.key(), it.value().toLongLong());
            break;
        case QMetaType::Double:
            defaults.setReal(it.key(), it.value().toDouble());
            break;
        default:
            defaults.setString(it.key(), it.value().toString());
        }
    }
}

} // namespace

// Runs before each data row. The new root holds no power supply files, which counts as mains power
// until a test writes some.
void TestPerfSettings::init()
{
    TestSupport::PrivateHome::reset();
    // A machine on mains power with a 120 Hz display and 32 GB of memory.
    m_root = std::make_unique<QTemporaryDir>();
    SystemRoot::setForTesting(m_root->path());
    Displays::setForTesting(QList<Displays::Mode> {{120, 3024, 1964}});
}

// Both overrides from init() and the system version set by graphicsEnvironment() are removed here,
// also after a failed check.
void TestPerfSettings::cleanup()
{
    SystemRoot::setForTesting(std::nullopt);
    Displays::setForTesting(std::nullopt);
    SystemInfo::setOSMajorVersionForTesting(std::nullopt);
}

// One row: stored values in, then what each reader makes of them.
void TestPerfSettings::readings_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QVariant>("expected"); // invalid: none

    QTest::newRow("nothing stored: power tuning on") << Stored {} << "usePowerMode" << QVariant(true);
    QTest::newRow("nothing stored: MetalFX on") << Stored {} << "metalFX" << QVariant(true);
    QTest::newRow("nothing stored: Metal 4 off") << Stored {} << "metal4" << QVariant(false);
    QTest::newRow("nothing stored: helpers yield") << Stored {} << "yield" << QVariant(true);
    // These switches accept only a real flag. The text "no" does not turn MetalFX off; the reader
    // falls back to its default, which is on.
    QTest::newRow("MetalFX stored as the text no counts as absent")
        << Stored {{"perf.metalfx", "no"}} << "metalFX" << QVariant(true);
    QTest::newRow("MetalFX off") << Stored {{"perf.metalfx", false}} << "metalFX" << QVariant(false);
    // The same rule with the opposite default: the number 1 does not turn Metal 4 on, since absent
    // means off.
    QTest::newRow("Metal 4 as the number 1 counts as absent")
        << Stored {{"perf.metal4", 1}} << "metal4" << QVariant(false);
    QTest::newRow("yield off") << Stored {{"perf.yieldBackground", false}} << "yield" << QVariant(false);
    QTest::newRow("power tuning as text counts as absent")
        << Stored {{"perf.usePowerMode", "false"}} << "usePowerMode" << QVariant(true);

    QTest::newRow("power mode absent") << Stored {} << "powerMode" << QVariant("automatic");
    QTest::newRow("power mode stored") << Stored {{"perf.powerMode", "efficiency"}} << "powerMode"
                                       << QVariant("efficiency");
    // Matching is case-sensitive: "Efficiency" is not "efficiency" and falls back to automatic.
    QTest::newRow("power mode unknown") << Stored {{"perf.powerMode", "Efficiency"}} << "powerMode"
                                        << QVariant("automatic");
    QTest::newRow("power mode of the wrong type")
        << Stored {{"perf.powerMode", 2}} << "powerMode" << QVariant("automatic");
    QTest::newRow("identity radeon") << Stored {{"perf.identity", "radeon"}} << "identity" << QVariant("radeon");
    QTest::newRow("identity unknown is native")
        << Stored {{"perf.identity", "intelArc"}} << "identity" << QVariant("native");
    QTest::newRow("profile experimental")
        << Stored {{"perf.profile", "experimental"}} << "profile" << QVariant("experimental");
    // The capital letter makes this an unknown text, and unknown means proven, so only the exact
    // spelling selects the experimental profile.
    QTest::newRow("profile other text is proven")
        << Stored {{"perf.profile", "Experimental"}} << "profile" << QVariant("proven");

    // "perf.hud" is consulted only when "perf.overlay" is absent or unknown; a valid overlay value
    // decides alone.
    QTest::newRow("overlay absent, older HUD on: compact")
        << Stored {{"perf.hud", true}} << "overlay" << QVariant("compact");
    QTest::newRow("overlay detailed whatever the HUD says")
        << Stored {{"perf.overlay", "detailed"}, {"perf.hud", true}} << "overlay" << QVariant("detailed");
    // Unlike the switches above, the HUD value is converted here: 1 and "YES" count as on, "0" as
    // off.
    QTest::newRow("overlay unknown, HUD stored as the number 1: converted, compact")
        << Stored {{"perf.overlay", "hud"}, {"perf.hud", 1}} << "overlay" << QVariant("compact");
    QTest::newRow("overlay absent, HUD stored as YES: compact")
        << Stored {{"perf.hud", "YES"}} << "overlay" << QVariant("compact");
    QTest::newRow("overlay absent, HUD stored as 0: off") << Stored {{"perf.hud", "0"}} << "overlay" << QVariant("off");

    // An invalid QVariant stands for "no cap". That is not the same as the next row, where the
    // switch is on without a stored number and the cap is 0.
    QTest::newRow("manual cap off whatever the cap") << Stored {{"perf.fpscap", 45}} << "manualCap" << QVariant();
    QTest::newRow("manual cap on, cap absent: 0")
        << Stored {{"perf.fpscap.manual", true}} << "manualCap" << QVariant(0);
    QTest::newRow("manual cap on with 45")
        << Stored {{"perf.fpscap.manual", true}, {"perf.fpscap", 45}} << "manualCap" << QVariant(45);
    // Both values are converted: 1 turns the switch on and the text "72" becomes the number 72.
    QTest::newRow("manual switch as the number 1, cap as text")
        << Stored {{"perf.fpscap.manual", 1}, {"perf.fpscap", "72"}} << "manualCap" << QVariant(72);
    // The fraction is dropped, not rounded: 59.9 gives 59, where rounding would give 60.
    QTest::newRow("manual cap as a real is cut")
        << Stored {{"perf.fpscap.manual", true}, {"perf.fpscap", 59.9}} << "manualCap" << QVariant(59);
}

void TestPerfSettings::readings()
{
    QFETCH(Stored, stored);
    QFETCH(QString, reader);
    QFETCH(QVariant, expected);
    store(stored);

    // Stays invalid unless a branch below fills it. The cap has no name check: "manualCap" matches
    // none of the names before it and so reaches the last branch, and an empty cap leaves the
    // variant invalid, equal to the QVariant() in the table.
    QVariant actual;
    if (reader == QLatin1String("usePowerMode"))
        actual = PerfSettings::usePowerMode();
    else if (reader == QLatin1String("metalFX"))
        actual = PerfSettings::metalFXEnabled();
    else if (reader == QLatin1String("metal4"))
        actual = PerfSettings::metal4Enabled();
    else if (reader == QLatin1String("yield"))
        actual = PerfSettings::yieldBackgroundProcesses();
    else if (reader == QLatin1String("powerMode"))
        actual = RawValue::toString(PerfSettings::powerMode());
    else if (reader == QLatin1String("identity"))
        actual = RawValue::toString(PerfSettings::gpuIdentity());
    else if (reader == QLatin1String("profile"))
        actual = RawValue::toString(PerfSettings::tuningProfile());
    else if (reader == QLatin1String("overlay"))
        actual = RawValue::toString(PerfSettings::overlayStyle());
    else if (const std::optional<int> cap = PerfSettings::manualFPSCap())
        actual = *cap;
    QCOMPARE(actual, expected);
}

void TestPerfSettings::backendFollowsD3DMetal()
{
    // Without the library the answer is wined3d, both with nothing stored and with d3dMetal asked
    // for, so a stored wish alone is not enough.
    QCOMPARE(PerfSettings::graphicsBackend(), GraphicsBackend::wined3d);
    store({{"perf.backend", "d3dMetal"}});
    QCOMPARE(PerfSettings::graphicsBackend(), GraphicsBackend::wined3d);

    // Creating this file is what makes D3DMetal available. It must come after the first two
    // checks, and the changed answer in the same process means that the earlier result may not be
    // remembered.
    TestSupport::writeFile(EngineManager::wineCXExternalDirectory() + QStringLiteral("/libd3dshared.dylib"), "lib");
    QVERIFY(EngineManager::isD3DMetalAvailable());
    QCOMPARE(PerfSettings::graphicsBackend(), GraphicsBackend::d3dMetal);
    // Unknown text does not mean wined3d: with the library present it leads to d3dMetal, and only
    // an explicit "wined3d" switches back.
    store({{"perf.backend", "somethingElse"}});
    QCOMPARE(PerfSettings::graphicsBackend(), GraphicsBackend::d3dMetal);
    store({{"perf.backend", "wined3d"}});
    QCOMPARE(PerfSettings::graphicsBackend(), GraphicsBackend::wined3d);
}

// Reads the raw strings back from the store, so the test fixes the spelling on disk as well. A
// renamed enum text would make values that are already stored unknown to the readers.
void TestPerfSettings::setters()
{
    PerfSettings::setPowerMode(PowerMode::balanced);
    PerfSettings::setOverlayStyle(OverlayStyle::quillfern);
    PerfSettings::setGPUIdentity(GPUIdentity::geForceRTX);
    QCOMPARE(Defaults::shared().string(QStringLiteral("perf.powerMode")), QStringLiteral("balanced"));
    QCOMPARE(Defaults::shared().string(QStringLiteral("perf.overlay")), QStringLiteral("quillfern"));
    QCOMPARE(Defaults::shared().string(QStringLiteral("perf.identity")), QStringLiteral("geForceRTX"));
    QCOMPARE(PerfSettings::gpuIdentity(), GPUIdentity::geForceRTX);
}

void TestPerfSettings::graphicsEnvironment_data()
{
    QTest::addColumn<int>("osVersion");
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<bool>("onBattery");
    QTest::addColumn<std::optional<QString>>("appID");
    QTest::addColumn<Env>("expected");

    // What is left when no setting adds anything. The test starts with "mscoree=d" in
    // WINEDLLOVERRIDES, so this value also shows that the entry is replaced and not extended,
    // while KEEP passes through untouched.
    const Env base {{"WINEDLLOVERRIDES", "GameOverlayRenderer64=;GameOverlayRenderer="}, {"KEEP", "1"}};
    // Copies the base and adds the given variables, so each row names only what it expects on top.
    const auto with = [&](Env more) {
        Env env = base;
        env.insert(more);
        return env;
    };
    const std::optional<QString> noGame;
    QTest::newRow("this system: automatic on mains, nothing else") << 14 << Stored {} << false << noGame << base;
    // Metal 4 is switched on in the store, yet 26 is too low for it. MetalFX appears without being
    // stored, because it is on by default.
    QTest::newRow("macOS 26: MetalFX, not Metal 4")
        << 26 << Stored {{"perf.metal4", true}} << false << noGame << with({{"D3DM_ENABLE_METALFX", "1"}});
    QTest::newRow("macOS 27: both") << 27 << Stored {{"perf.metal4", true}} << false << noGame
                                    << with({{"D3DM_ENABLE_METALFX", "1"}, {"D3DM_MTL4", "1"}});
    // This row and the next differ only in "perf.usePowerMode": with tuning on, a stored false for
    // MetalFX has no effect, and with tuning off it removes the variable.
    QTest::newRow("power tuning decides MetalFX, not the setting")
        << 26 << Stored {{"perf.metalfx", false}} << false << noGame << with({{"D3DM_ENABLE_METALFX", "1"}});
    QTest::newRow("without power tuning the setting decides")
        << 26 << Stored {{"perf.metalfx", false}, {"perf.usePowerMode", false}} << false << noGame << base;
    // The manual switch is not stored here, and the 45 still applies. This differs from
    // manualFPSCap(), which gives no cap without the switch.
    QTest::newRow("without power tuning the stored cap applies, manual or not")
        << 14 << Stored {{"perf.usePowerMode", false}, {"perf.fpscap", 45}} << false << noGame
        << with({{"D3DM_MAX_FPS", "45"}});
    QTest::newRow("with power tuning the stored cap is not consulted")
        << 14 << Stored {{"perf.fpscap", 45}, {"perf.fpscap.manual", true}} << false << noGame << base;
    // The screen from init() runs at 120 Hz; the expected 40 is a third of that, and the 60 of the
    // balanced rows is half. On mains the automatic mode sets no cap, as the first row shows.
    QTest::newRow("automatic on battery caps at the balanced or efficiency rung")
        << 14 << Stored {} << true << noGame << with({{"D3DM_MAX_FPS", "40"}});
    QTest::newRow("global balanced on mains")
        << 14 << Stored {{"perf.powerMode", "balanced"}} << false << noGame << with({{"D3DM_MAX_FPS", "60"}});
    QTest::newRow("the game's own mode wins")
        << 14 << Stored {{"perf.powerMode", "balanced"}, {"game.526870.power", "efficiency"}} << false
        << std::optional<QString>("526870") << with({{"D3DM_MAX_FPS", "40"}});
    // The efficiency mode belongs to 1091500, so 526870 uses the global maximum, which sets no cap
    // on mains. A leak between the games would show as 40.
    QTest::newRow("another game's mode does not count")
        << 14 << Stored {{"perf.powerMode", "maximum"}, {"game.1091500.power", "efficiency"}} << false
        << std::optional<QString>("526870") << base;
    // "turbo" is skipped as if the game had no mode, so the result is the global balanced with 60,
    // not automatic.
    QTest::newRow("a game mode that is no mode falls back to the global one")
        << 14 << Stored {{"perf.powerMode", "balanced"}, {"game.526870.power", "turbo"}} << false
        << std::optional<QString>("526870") << with({{"D3DM_MAX_FPS", "60"}});
    QTest::newRow("older HUD switch") << 14 << Stored {{"perf.hud", true}} << false << noGame
                                      << with({{"MTL_HUD_ENABLED", "1"}});
    // Only a real flag counts at this point, although the overlay reader accepts the same number 1
    // as on.
    QTest::newRow("HUD switch as a number counts as absent here")
        << 14 << Stored {{"perf.hud", 1}} << false << noGame << base;
}

void TestPerfSettings::graphicsEnvironment()
{
    QFETCH(int, osVersion);
    QFETCH(Stored, stored);
    QFETCH(bool, onBattery);
    QFETCH(std::optional<QString>, appID);
    QFETCH(Env, expected);

    SystemInfo::setOSMajorVersionForTesting(osVersion);
    store(stored);
    // Three files under the temporary root describe a battery at 50 percent that is discharging.
    // They must exist before applyGraphicsEnvironment() runs; without them the row counts as
    // mains.
    if (onBattery) {
        TestSupport::writeFile(m_root->path() + QStringLiteral("/sys/class/power_supply/BAT0/type"), "Battery\n");
        TestSupport::writeFile(m_root->path() + QStringLiteral("/sys/class/power_supply/BAT0/status"), "Discharging\n");
        TestSupport::writeFile(m_root->path() + QStringLiteral("/sys/class/power_supply/BAT0/capacity"), "50\n");
    }
    // Starts with one variable that the call overwrites and one it must leave alone. The whole map
    // is compared afterwards, so an unexpected extra variable fails the row as well.
    Env environment {{"WINEDLLOVERRIDES", "mscoree=d"}, {"KEEP", "1"}};
    PerfSettings::applyGraphicsEnvironment(environment, appID);
    QCOMPARE(environment, expected);
}

void TestPerfSettings::cleanBaseEnvironment()
{
    // These change the environment of the test process itself. They are removed right after the
    // call and before the first check, because a failing check returns at once and would leave
    // them set for whatever runs next.
    qputenv("MallocNanoZone", "0");
    qputenv("__XPC_DYLD_LIBRARY_PATH", "/tmp");
    qputenv("DYLD_INSERT_LIBRARIES", "/tmp/x.dylib");
    qputenv("QUILLFERN_KEEP_ME", "yes");
    const Env environment = PerfSettings::cleanBaseEnvironment();
    qunsetenv("MallocNanoZone");
    qunsetenv("__XPC_DYLD_LIBRARY_PATH");
    qunsetenv("DYLD_INSERT_LIBRARIES");
    qunsetenv("QUILLFERN_KEEP_ME");

    QVERIFY(!environment.contains(QStringLiteral("MallocNanoZone")));
    QVERIFY(!environment.contains(QStringLiteral("__XPC_DYLD_LIBRARY_PATH")));
    QVERIFY(!environment.contains(QStringLiteral("DYLD_INSERT_LIBRARIES")));
    // A variable that is not development noise has to survive, so a result that is simply empty
    // would not pass. HOME must come through with its current value as well.
    QCOMPARE(environment.value(QStringLiteral("QUILLFERN_KEEP_ME")), QStringLiteral("yes"));
    QCOMPARE(environment.value(QStringLiteral("HOME")), qEnvironmentVariable("HOME"));
    // Fixes the length of the list, so adding or removing an entry means changing this number too.
    QCOMPARE(PerfSettings::developmentNoise().size(), 16);
}

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included after
// it; without that the slots' meta-object code would be missing at link time.
QUILLFERN_TEST_MAIN(TestPerfSettings)
#include "TestPerfSettings.moc"
