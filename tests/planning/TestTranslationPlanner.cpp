/*
 * Checks that the planner turns a described game and machine into an exact plan: API, backend,
 * variables, arguments, notes and configuration files. The tests start from context(), which wraps
 * a fingerprint built by game(), change a few fields and compare what TranslationPlanner::plan or
 * chooseAPI returns. Expected environments are built up from shared constants, so a row spells out
 * just what it adds to them. Several data slots alter one context between rows: each row stores
 * its own copy, but a change stays in force for the rows that follow in the same block.
 */
#include "planning/HardwareProfile.h"
#include "planning/TranslationPlanner.h"
#include "support/TestMain.h"

// Golden plans: a context in, the plan out. Each row names what it shows.
class TestTranslationPlanner : public QObject
{
    Q_OBJECT

private slots:
    void goldenPlans_data();
    void goldenPlans();
    void chooseAPI_data();
    void chooseAPI();
    void unrealConsoleVariables_data();
    void unrealConsoleVariables();
    void factoryGameConfiguration();
    void configurationWrites_data();
    void configurationWrites();
};

using Context = TranslationPlanner::Context;
using Env = QMap<QString, QString>;
using Kind = TranslationPlan::Note::Kind;
using Notes = QStringList; // "<kind>: <beginning of the text>"

namespace {

// The order of the API list matters to the tests, because the planner can fall back to the first
// entry that is not blocked.
GameFingerprint game(GameEngineKind engine, QList<RenderAPI> apis, QList<Upscaler> upscalers = {})
{
    GameFingerprint f;
    f.engine = engine;
    f.availableAPIs = std::move(apis);
    f.upscalers = std::move(upscalers);
    return f;
}

// A Mac on mains power with a 120 Hz display and 32 GB, D3DMetal installed, nothing forced.
Context context(GameFingerprint fingerprint)
{
    // Fields not set here keep their defaults; for the power state that means mains, with no cap
    // and no LOD bias. The texture share is computed for a fixed 32 GB, so the expected 28 % does
    // not depend on the machine running the test.
    Context c;
    c.fingerprint = std::move(fingerprint);
    c.backend = GraphicsBackend::d3dMetal;
    c.displayHz = 120;
    c.powerMode = PowerMode::automatic;
    c.cpuCores = 8;
    c.texturePoolPercent = HardwareProfile::memoryTexturePercent(32);
    return c;
}

// These four variables are part of every golden environment, whichever backend is used. The
// constant must stay above the ones built from it: globals in one file are initialised from top to
// bottom, and with() reads this one as its default start.
const Env base {{"ROSETTA_ADVERTISE_AVX", "1"}, {"D3DM_BOUNDS_CHECK", "0"},
    {"D3DM_DXIL_PROCESS_DEBUG_INFORMATION", "0"}, {"MTL_SHADER_VALIDATION", "0"}};

Env with(Env more, const Env& start = base)
{
    // Works on a copy, so the shared constants stay unchanged. On a key present in both maps, the
    // value from the additions wins.
    Env env = start;
    env.insert(more);
    return env;
}

// A plain D3DMetal plan differs from the base by this one selector. Rows with a cap, an identity
// or an acceleration add to this map.
const Env d3dmetal = with({{"CX_ACTIVE_GRAPHICS_BACKEND", "d3dmetal"}});
// Vulkan plans get these seven settings on top of the base and no CX_ACTIVE_GRAPHICS_BACKEND, even
// when the context names D3DMetal as its backend.
const Env moltenVK = with({{"MVK_CONFIG_USE_METAL_ARGUMENT_BUFFERS", "1"}, {"MVK_CONFIG_USE_COMMAND_POOLING", "1"},
    {"MVK_CONFIG_USE_MTLHEAP", "1"}, {"MVK_CONFIG_SHOULD_MAXIMIZE_CONCURRENT_COMPILATION", "1"},
    {"MVK_CONFIG_SYNCHRONOUS_QUEUE_SUBMITS", "0"}, {"MVK_CONFIG_MAX_ACTIVE_METAL_COMMAND_BUFFERS_PER_QUEUE", "256"},
    {"MVK_CONFIG_LOG_LEVEL", "1"}});

QString kindName(Kind kind)
{
    // The switch names each kind and has no default, which lets the compiler point out a kind
    // added later. The return after it gives every path a value.
    switch (kind) {
    case Kind::win:
        return QStringLiteral("win");
    case Kind::info:
        return QStringLiteral("info");
    case Kind::warning:
        break;
    }
    return QStringLiteral("warning");
}

} // namespace

void TestTranslationPlanner::goldenPlans_data()
{
    QTest::addColumn<Context>("context");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<Env>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Notes>("notes");

    const Notes none;
    {
        // Forcing outranks both the game's own list and the block: 12 is not listed and is
        // blocked, yet the plan uses it. An unknown engine gets no launch arguments.
        Context c = context(game(GameEngineKind::unknown, {RenderAPI::d3d11}));
        c.forcedAPI = RenderAPI::d3d12;
        c.blocked = {"api.d3d12"};
        QTest::newRow("a forced API the game does not offer, even blocked")
            << c << "d3d12|d3dMetal|proven" << d3dmetal << QStringList {}
            << Notes {"info: Windows-Spiel erkannt · DirectX 12 → D3DMetal → Metal",
                   "win: DirectX 12 gewählt: Befehlslisten"};
    }
    {
        // No API is forced here, so 12 is the planner's own choice. The console variable appears
        // twice, in the arguments and as the cv part of the signature, and the two must agree.
        Context c = context(
            game(GameEngineKind::unreal5, {RenderAPI::d3d12, RenderAPI::d3d11}, {Upscaler::fsrFrameGeneration}));
        QTest::newRow("Unreal 5 with FSR frame generation takes Direct3D 12 without Nanite")
            << c << "d3d12|d3dMetal|proven|cv:r.Nanite=0" << d3dmetal
            << QStringList {"-dx12", "-useallavailablecores", "-dpcvars=r.Nanite=0", "-nosplash"}
            << Notes {"info: Unreal Engine 5 erkannt · DirectX 12 → D3DMetal → Metal", "win: **Nanite ist abgeschaltet",
                   "win: **Der Weg zu doppelter Bildrate"};
        // Adding a second upscaler changes only the notes; signature, variables and arguments stay
        // as in the row before.
        c.fingerprint.upscalers = {Upscaler::dlssFrameGeneration, Upscaler::fsrFrameGeneration};
        QTest::newRow("both frame generations: the identity note comes before the FSR note")
            << c << "d3d12|d3dMetal|proven|cv:r.Nanite=0" << d3dmetal
            << QStringList {"-dx12", "-useallavailablecores", "-dpcvars=r.Nanite=0", "-nosplash"}
            << Notes {"info: Unreal Engine 5 erkannt", "win: **Nanite ist abgeschaltet",
                   "info: Dieses Spiel bringt DLSS samt Frame Generation mit.", "win: **Der Weg zu doppelter Bildrate"};
        // The list is set back because the context still carries DLSS from the previous row. With
        // 12 blocked the game moves to 11, and the Nanite argument and its cv part go away
        // together, as they belong to 12.
        c.fingerprint.upscalers = {Upscaler::fsrFrameGeneration};
        c.blocked = {"api.d3d12"};
        QTest::newRow("the same game with Direct3D 12 blocked")
            << c << "d3d11|d3dMetal|proven" << d3dmetal << QStringList {"-dx11", "-useallavailablecores", "-nosplash"}
            << Notes {"info: Unreal Engine 5 erkannt · DirectX 11 → D3DMetal → Metal",
                   "win: **DirectX 11 statt 12 — hier die schnellere Wahl.**", "win: **Der Weg zu doppelter Bildrate"};
    }
    {
        // Both accelerations are reported as available, but the proven profile sets only
        // D3DM_ENABLE_METALFX. Metal 4 waits for the experimental profile in the next row.
        Context c = context(game(GameEngineKind::unreal5, {RenderAPI::d3d12, RenderAPI::d3d11}));
        c.forcedAPI = RenderAPI::d3d12;
        c.metalFXAvailable = true;
        c.metal4Available = true;
        QTest::newRow("the proven profile never sets experimental variables")
            << c << "d3d12|d3dMetal|proven|cv:r.Nanite=0|D3DM_ENABLE_METALFX=1"
            << with({{"D3DM_ENABLE_METALFX", "1"}}, d3dmetal)
            << QStringList {"-dx12", "-useallavailablecores", "-dpcvars=r.Nanite=0", "-nosplash"}
            << Notes {"info: Unreal Engine 5 erkannt", "win: **Nanite ist abgeschaltet"};
        // The warning counts what the profile adds beyond the proven plan: MetalFX was already
        // set, so Metal 4 alone makes it 1.
        c.profile = TuningProfile::experimental;
        QTest::newRow("the experimental profile adds Metal 4")
            << c << "d3d12|d3dMetal|experimental|cv:r.Nanite=0|D3DM_ENABLE_METALFX=1|D3DM_MTL4=1"
            << with({{"D3DM_ENABLE_METALFX", "1"}, {"D3DM_MTL4", "1"}}, d3dmetal)
            << QStringList {"-dx12", "-useallavailablecores", "-dpcvars=r.Nanite=0", "-nosplash"}
            << Notes {"info: Unreal Engine 5 erkannt", "win: **Nanite ist abgeschaltet",
                   "warning: Experimentelles Profil: 1 zusätzliche Beschleunigung aktiv."};
        // With its only addition blocked the experimental plan has the same variables as the
        // proven one and gives no warning. The signature still says experimental, so the two are
        // measured separately.
        c.blocked = {"metal4"};
        QTest::newRow("a blocked Metal 4 stays off")
            << c << "d3d12|d3dMetal|experimental|cv:r.Nanite=0|D3DM_ENABLE_METALFX=1"
            << with({{"D3DM_ENABLE_METALFX", "1"}}, d3dmetal)
            << QStringList {"-dx12", "-useallavailablecores", "-dpcvars=r.Nanite=0", "-nosplash"}
            << Notes {"info: Unreal Engine 5 erkannt", "win: **Nanite ist abgeschaltet"};
    }
    {
        // The context asks for D3DMetal, but a Vulkan plan comes out with wined3d as its backend,
        // so the planner corrects the backend to suit the API.
        Context c = context(game(GameEngineKind::idTech, {RenderAPI::vulkan}));
        c.profile = TuningProfile::experimental;
        QTest::newRow("Vulkan: engine note, then the MoltenVK note, two accelerations counted")
            << c << "vulkan|wined3d|experimental"
            << with(
                   {{"MVK_CONFIG_PREFILL_METAL_COMMAND_BUFFERS", "1"}, {"MVK_CONFIG_FAST_MATH_ENABLED", "1"}}, moltenVK)
            << QStringList {}
            << Notes {"info: id Tech erkannt · Vulkan → MoltenVK → Metal", "info: Vulkan-Spiel: läuft über MoltenVK.",
                   "warning: Experimentelles Profil: 1 zusätzliche Beschleunigung aktiv."};
        // This one block removes both prefilling and fast math, leaving the plain MoltenVK set,
        // and the experimental warning goes with them.
        c.blocked = {"mvk.prefill"};
        QTest::newRow("Vulkan with prefilling blocked")
            << c << "vulkan|wined3d|experimental" << moltenVK << QStringList {}
            << Notes {"info: id Tech erkannt", "info: Vulkan-Spiel: läuft über MoltenVK."};
    }
    {
        // Metal 4 is available and the profile allows it, yet D3DM_MTL4 is not expected: on 11 the
        // experimental addition is skipping barriers instead. The block on 12 is what brings this
        // game to 11, since experimental Unity otherwise tries 12.
        Context c = context(game(GameEngineKind::unity, {RenderAPI::d3d11, RenderAPI::d3d12}));
        c.profile = TuningProfile::experimental;
        c.blocked = {"api.d3d12"};
        c.metal4Available = true;
        QTest::newRow("experimental Unity with Direct3D 12 blocked skips barriers on 11")
            << c << "d3d11|d3dMetal|experimental|D3DM_IGNORE_D3D11_RENDER_BARRIERS=1"
            << with({{"D3DM_IGNORE_D3D11_RENDER_BARRIERS", "1"}}, d3dmetal) << QStringList {"-force-d3d11"}
            << Notes {"info: Unity erkannt", "info: DirectX 11 statt 12: Diese Engine",
                   "warning: Experimentelles Profil: 1 zusätzliche "
                   "Beschleunigung aktiv."};
    }
    {
        // Automatic mode reads the power source. On battery the 120 Hz display is capped at 60,
        // one frame for every two refreshes. Neither variable enters the signature, so battery and
        // mains runs share a key.
        Context c = context(game(GameEngineKind::unknown, {RenderAPI::d3d11}));
        c.power = PowerState {PowerState::Source::battery, 80, false, false, ThermalState::nominal};
        QTest::newRow("automatic on battery: LOD bias and the balanced cap")
            << c << "d3d11|d3dMetal|proven" << with({{"D3DM_LOD_BIAS", "0.5"}, {"D3DM_MAX_FPS", "60"}}, d3dmetal)
            << QStringList {}
            << Notes {"info: Windows-Spiel erkannt · DirectX 11 → D3DMetal → Metal", "info: Gedeckelt auf 60 Bilder/s"};
        // A default PowerState stands for mains and takes the cap, the LOD bias and the cap's note
        // away again.
        c.power = PowerState {};
        QTest::newRow("automatic on mains: no LOD bias, no cap")
            << c << "d3d11|d3dMetal|proven" << d3dmetal << QStringList {}
            << Notes {"info: Windows-Spiel erkannt · DirectX 11 → D3DMetal → Metal"};
    }
    {
        // Expected variables start from the base, not from the D3DMetal set. The forced Radeon
        // identity still reaches the signature but sets no vendor variables, while both overlay
        // variables pass through.
        Context c = context(game(GameEngineKind::source1, {RenderAPI::d3d9}));
        c.forcedIdentity = GPUIdentity::radeon;
        c.overlay = OverlayStyle::detailed;
        QTest::newRow("Direct3D 9 goes through wined3d without D3DMetal variables")
            << c << "d3d9|wined3d|proven|id:radeon" << with({{"MTL_HUD_ENABLED", "1"}, {"D3DM_SHOW_HUD_STATS", "1"}})
            << QStringList {"-dxlevel", "95", "-novid", "+mat_queue_mode", "2"}
            << Notes {"info: Source erkannt · DirectX 9 → wined3d → Metal", "warning: DirectX 9: Apples D3DMetal"};
    }
    {
        // Blocking the spoof overrides even a forced identity: the signature has no id part and no
        // vendor variables are set. The built-in overlay adds no variables either, so the
        // environment is exactly the D3DMetal set.
        Context c = context(game(GameEngineKind::unreal4, {RenderAPI::d3d11}, {Upscaler::dlss, Upscaler::fsr}));
        c.forcedIdentity = GPUIdentity::geForceRTX;
        c.blocked = {"spoof"};
        c.overlay = OverlayStyle::quillfern;
        QTest::newRow("a blocked spoof gives the native identity, no vendor variables, FSR note")
            << c << "d3d11|d3dMetal|proven" << d3dmetal << QStringList {"-dx11", "-useallavailablecores", "-nosplash"}
            << Notes {"info: Unreal Engine 4 erkannt", "info: Das Spiel bringt FidelityFX mit."};
        // The same game offers DLSS and FSR; once the GeForce identity takes effect, the DLSS note
        // replaces the FidelityFX one. Identity shows in two places, the id part and three D3DM
        // variables.
        c.blocked = {};
        QTest::newRow("GeForce identity for a DLSS game")
            << c << "d3d11|d3dMetal|proven|id:geForceRTX"
            << with({{"D3DM_VENDOR_ID", "0x10DE"}, {"D3DM_DEVICE_ID", "0x2704"},
                        {"D3DM_DEVICE_DESCRIPTION", "NVIDIA GeForce RTX 4080"}},
                   d3dmetal)
            << QStringList {"-dx11", "-useallavailablecores", "-nosplash"}
            << Notes {"info: Unreal Engine 4 erkannt", "win: DLSS-Dateien gefunden."};
    }
    {
        // Many conditions are combined to fix the order of notes: engine, API, upscaler, cap,
        // audio, anti-cheat, 32 bits. The requested cap of 58 snaps to 60, which divides 120 Hz
        // evenly, and the variable carries the snapped value.
        GameFingerprint f = game(GameEngineKind::unreal5, {RenderAPI::d3d11}, {Upscaler::dlssFrameGeneration});
        f.is64Bit = false;
        f.anticheat = QStringLiteral("Easy Anti-Cheat");
        Context c = context(f);
        c.audioOutput = AudioOutput::Device {QStringLiteral("WH-1000XM4"), true};
        c.manualFPSCap = 58;
        QTest::newRow("frame generation, Bluetooth, anti-cheat, 32 bits, a snapped cap: every note in order")
            << c << "d3d11|d3dMetal|proven" << with({{"D3DM_MAX_FPS", "60"}}, d3dmetal)
            << QStringList {"-dx11", "-useallavailablecores", "-nosplash"}
            << Notes {"info: Unreal Engine 5 erkannt", "win: **DirectX 11 statt 12",
                   "info: Dieses Spiel bringt DLSS samt Frame Generation mit.", "info: Auf 60 Bilder/s gerastet",
                   "warning: **Die Tonausgabe geht über Bluetooth („WH-1000XM4“)",
                   "warning: Easy Anti-Cheat erkannt. Das System lädt", "info: 32-Bit-Spiel."};
        // Built-in speakers are not Bluetooth, so the audio note disappears. A manual cap of 0
        // means none: neither D3DM_MAX_FPS nor a cap note is expected.
        c.forcedIdentity = GPUIdentity::geForceRTX;
        c.audioOutput = AudioOutput::Device {QStringLiteral("Eingebaute Lautsprecher"), false};
        // Anti-cheat changes only the notes. Even when the text says the game will not start, a
        // complete plan is returned.
        c.fingerprint.anticheat = QStringLiteral("vanguard");
        c.manualFPSCap = 0;
        QTest::newRow("a foreign identity with frame generation warns; Vanguard stops the start")
            << c << "d3d11|d3dMetal|proven|id:geForceRTX"
            << with({{"D3DM_VENDOR_ID", "0x10DE"}, {"D3DM_DEVICE_ID", "0x2704"},
                        {"D3DM_DEVICE_DESCRIPTION", "NVIDIA GeForce RTX 4080"}},
                   d3dmetal)
            << QStringList {"-dx11", "-useallavailablecores", "-nosplash"}
            << Notes {"info: Unreal Engine 5 erkannt", "win: **DirectX 11 statt 12",
                   "warning: **Diese Kennung kostet hier etwa den Faktor zwanzig",
                   "warning: **Riot Vanguard erkannt — dieses Spiel startet auf diesem Weg nicht**",
                   "info: 32-Bit-Spiel."};
    }
}

void TestTranslationPlanner::goldenPlans()
{
    QFETCH(Context, context);
    QFETCH(QString, signature);
    QFETCH(Env, environment);
    QFETCH(QStringList, arguments);
    QFETCH(Notes, notes);

    const TranslationPlan plan = TranslationPlanner::plan(context);
    QCOMPARE(plan.signature(), signature);
    // The whole map is compared, so a variable too many fails a row just as a missing one does.
    QCOMPARE(plan.environment, environment);
    QCOMPARE(plan.arguments, arguments);
    QStringList actual;
    for (const TranslationPlan::Note& note : plan.notes)
        actual.append(kindName(note.kind) + QStringLiteral(": ") + note.text);
    // The counts must match before the loop, since it indexes both lists with one counter; an
    // extra note at the end would otherwise go unseen.
    QCOMPARE(actual.size(), notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i) {
        // Comparing beginnings lets a row quote just enough to identify a note. The two texts go
        // into one arg() call so that a percent sign with a digit inside a note is not taken for a
        // placeholder.
        if (!actual.at(i).startsWith(notes.at(i)))
            QFAIL(qPrintable(QStringLiteral("note %1 is \"%2\", expected to begin with \"%3\"")
                                 .arg(i)
                                 .arg(actual.at(i), notes.at(i))));
    }
}

void TestTranslationPlanner::chooseAPI_data()
{
    QTest::addColumn<Context>("context");
    QTest::addColumn<RenderAPI>("api");

    // 12 stands first on purpose: when a row then expects 11, the result comes from the engine's
    // preference and not from the list order.
    const QList<RenderAPI> both {RenderAPI::d3d12, RenderAPI::d3d11};
    QTest::newRow("Source lists only Direct3D 11: falls back to it")
        << context(game(GameEngineKind::source1, {RenderAPI::d3d11})) << RenderAPI::d3d11;
    // With nothing to choose from the planner still returns an API, so callers need no empty case.
    QTest::newRow("no API listed: Direct3D 11") << context(game(GameEngineKind::godot, {})) << RenderAPI::d3d11;
    {
        // Blocks steer the choice but cannot empty it. If every listed API is blocked, one of them
        // is used anyway.
        Context c = context(game(GameEngineKind::idTech, {RenderAPI::vulkan}));
        c.blocked = {"api.vulkan"};
        QTest::newRow("the only API blocked is still taken") << c << RenderAPI::vulkan;
    }
    {
        // Of the three listed, Vulkan and 12 are blocked, which leaves OpenGL, although it is not
        // among the engine's own preferences.
        Context c = context(game(GameEngineKind::godot, {RenderAPI::openGL, RenderAPI::d3d12, RenderAPI::vulkan}));
        c.blocked = {"api.vulkan", "api.d3d12"};
        QTest::newRow("nothing of the engine's row allowed: the first unblocked listed") << c << RenderAPI::openGL;
    }
    QTest::newRow("Unreal 4 prefers Direct3D 11") << context(game(GameEngineKind::unreal4, both)) << RenderAPI::d3d11;
    {
        // Both conditions are needed for 12: the experimental profile and a known CPU bottleneck.
        // The second row takes away just the profile and the choice returns to 11.
        Context c = context(game(GameEngineKind::unreal4, both));
        c.profile = TuningProfile::experimental;
        c.knownBottleneck = Bottleneck::cpu;
        QTest::newRow("Unreal 4, experimental and CPU-bound: Direct3D 12") << c << RenderAPI::d3d12;
        c.profile = TuningProfile::proven;
        QTest::newRow("Unreal 4, CPU-bound but proven: Direct3D 11") << c << RenderAPI::d3d11;
    }
    {
        // Proven Unity does not ask for 12 by itself; it gets it here as the first listed.
        Context c = context(game(GameEngineKind::unity, {RenderAPI::d3d12, RenderAPI::vulkan}));
        QTest::newRow("proven Unity without Direct3D 11: the first listed") << c << RenderAPI::d3d12;
        c.profile = TuningProfile::experimental;
        // The list is turned round so that the first entry is now Vulkan. Getting 12 then proves
        // that the experimental profile prefers it.
        c.fingerprint.availableAPIs = {RenderAPI::vulkan, RenderAPI::d3d12};
        QTest::newRow("experimental Unity tries Direct3D 12") << c << RenderAPI::d3d12;
    }
    // In this row and the two after it the expected API is listed last, so the list order alone
    // would give a different answer.
    QTest::newRow("Source 2 prefers Direct3D 11 to Vulkan")
        << context(game(GameEngineKind::source2, {RenderAPI::vulkan, RenderAPI::d3d11})) << RenderAPI::d3d11;
    QTest::newRow("Godot prefers Vulkan")
        << context(game(GameEngineKind::godot, {RenderAPI::d3d12, RenderAPI::vulkan})) << RenderAPI::vulkan;
    QTest::newRow("Frostbite takes Direct3D 12 when 11 is missing")
        << context(game(GameEngineKind::frostbite, {RenderAPI::vulkan, RenderAPI::d3d12})) << RenderAPI::d3d12;
}

void TestTranslationPlanner::chooseAPI()
{
    QFETCH(Context, context);
    QFETCH(RenderAPI, api);
    QCOMPARE(TranslationPlanner::chooseAPI(context), api);
}

void TestTranslationPlanner::unrealConsoleVariables_data()
{
    QTest::addColumn<RenderAPI>("api");
    QTest::addColumn<QStringList>("trials");
    QTest::addColumn<int>("renderPercent");
    QTest::addColumn<QStringList>("arguments");

    // 75 % is appended after the automatic entries, inside the same -dpcvars argument. One
    // argument has to hold them all, because the signature reads only the first.
    QTest::newRow("Unreal 5 on 12 at 75 %")
        << RenderAPI::d3d12 << QStringList {} << 75
        << QStringList {"-dx12", "-useallavailablecores", "-dpcvars=r.Nanite=0,r.ScreenPercentage=75", "-nosplash"};
    // The trials name Nanite, ray tracing and Lumen, but the result runs Nanite, Lumen, ray
    // tracing: the planner's own order decides. Nanite is already off on 12 and is not repeated,
    // and 100 % adds no render scale.
    QTest::newRow("a trial of an automatic feature is listed once")
        << RenderAPI::d3d12 << QStringList {"ue5.nanite", "ue.raytracing", "ue5.lumen"} << 100
        << QStringList {"-dx12", "-useallavailablecores",
               "-dpcvars=r.Nanite=0,r.DynamicGlobalIlluminationMethod=0,r.RayTracing=0", "-nosplash"};
    // The Lumen trial has no effect on 11, so the whole -dpcvars argument is left out instead of
    // being passed empty.
    QTest::newRow("on 11 without costs or trials: no console variables")
        << RenderAPI::d3d11 << QStringList {"ue5.lumen"} << 100
        << QStringList {"-dx11", "-useallavailablecores", "-nosplash"};
    // The render scale does not depend on the API: it is the one console variable left here, where
    // Nanite needs no switching off.
    QTest::newRow("on OpenGL: no API switch")
        << RenderAPI::openGL << QStringList {} << 50
        << QStringList {"-useallavailablecores", "-dpcvars=r.ScreenPercentage=50", "-nosplash"};
    QTest::newRow("on Vulkan") << RenderAPI::vulkan << QStringList {} << 100
                               << QStringList {"-vulkan", "-useallavailablecores", "-nosplash"};
}

void TestTranslationPlanner::unrealConsoleVariables()
{
    QFETCH(RenderAPI, api);
    QFETCH(QStringList, trials);
    QFETCH(int, renderPercent);
    QFETCH(QStringList, arguments);

    Context c = context(game(GameEngineKind::unreal5, {RenderAPI::d3d12, RenderAPI::d3d11, RenderAPI::vulkan}));
    c.forcedAPI = api;
    // A set has no dependable order, so the expected argument can be stable only if the planner
    // lists features in a fixed order. That also keeps the signature stable.
    c.trials = QSet<QString>(trials.cbegin(), trials.cend());
    c.renderPercent = renderPercent;
    QCOMPARE(TranslationPlanner::plan(c).arguments, arguments);
}

void TestTranslationPlanner::factoryGameConfiguration()
{
    GameFingerprint f = game(GameEngineKind::unreal5, {RenderAPI::d3d12, RenderAPI::d3d11});
    // This exact project name brings the second file, Scalability.ini; other Unreal projects get
    // Engine.ini alone.
    f.unrealProject = QStringLiteral("FactoryGame");
    Context c = context(f);
    c.forcedAPI = RenderAPI::d3d12;
    c.powerMode = PowerMode::efficiency;
    c.renderPercent = 75;
    const TranslationPlan plan = TranslationPlanner::plan(c);

    QCOMPARE(plan.arguments,
        (QStringList {"-dx12", "-useallavailablecores", "-dpcvars=r.Nanite=0,r.ScreenPercentage=75", "-nosplash"}));
    QCOMPARE(plan.environment.value(QStringLiteral("D3DM_LOD_BIAS")), QStringLiteral("0.5"));
    // Efficiency mode on the 120 Hz display caps at 40, one frame for every three refreshes.
    QCOMPARE(plan.environment.value(QStringLiteral("D3DM_MAX_FPS")), QStringLiteral("40"));
    // The 75 % render scale is in the arguments but has no name in the label.
    QCOMPARE(plan.signatureLabel(), QStringLiteral("DirectX 12 · ohne Nanite"));
    // The size is checked before the entries are taken by index. The references below point into
    // this plan, which stays alive and unchanged to the end of the test.
    QCOMPARE(plan.configWrites.size(), 2);

    const TranslationPlan::ConfigWrite& engine = plan.configWrites.at(0);
    QCOMPARE(engine.location, TranslationPlan::ConfigWrite::Location::prefix);
    QCOMPARE(engine.relativePath,
        QStringLiteral("drive_c/users/crossover/AppData/Local/FactoryGame/Saved/Config/Windows/Engine.ini"));
    // keys() returns the sections sorted by name, not in the order they were written.
    QCOMPARE(engine.values.keys(), (QStringList {"SystemSettings", "TextureStreaming"}));
    QCOMPARE(engine.values.value(QStringLiteral("SystemSettings")).size(), 7);
    QCOMPARE(engine.values.value(QStringLiteral("SystemSettings")).value(QStringLiteral("r.D3D12.PSO.DiskCache")),
        QStringLiteral("1"));
    // 32 GB give a share of 28 %; the efficiency mode takes 10 points off.
    QCOMPARE(engine.values.value(QStringLiteral("TextureStreaming")), (Env {{"PoolSizeVRAMPercentage", "18"}}));
    // The percentage comes from the context, but the gigabytes in the comment are those of the
    // machine running the test, so they are asked for and not written out.
    QCOMPARE(engine.comment,
        QStringLiteral("Texturspeicher 18 % von %1 GB, Shader-Zwischenspeicher aktiv")
            .arg(HardwareProfile::memoryGB()));

    const TranslationPlan::ConfigWrite& scalability = plan.configWrites.at(1);
    QCOMPARE(scalability.relativePath,
        QStringLiteral("drive_c/users/crossover/AppData/Local/FactoryGame/Saved/Config/Windows/Scalability.ini"));
    QCOMPARE(scalability.values.size(), 9);
    // Nine sections with 44 keys in total: the sum catches an entry lost or added anywhere, while
    // the spot checks below look at just two values.
    int keys = 0;
    for (const Env& section : scalability.values)
        keys += int(section.size());
    QCOMPARE(keys, 44);
    QCOMPARE(
        scalability.values.value(QStringLiteral("ShadowQuality@3")).value(QStringLiteral("r.Shadow.Virtual.Enable")),
        QStringLiteral("0"));
    QCOMPARE(scalability.values.value(QStringLiteral("FoliageQuality@3")).value(QStringLiteral("grass.DensityScale")),
        QStringLiteral("0.75"));
    QCOMPARE(scalability.comment,
        QStringLiteral("Qualitätsstufe 3 auf gemessene Werte umdefiniert (kein Lumen, keine "
                       "virtuellen Schattenkarten)"));

    QStringList notes;
    for (const TranslationPlan::Note& note : plan.notes)
        notes.append(note.text.left(20));
    // Each text is cut to its first 20 characters. Comparing lists also checks the number and the
    // order of the notes.
    QCOMPARE(notes, (QStringList {"Unreal Engine 5 erka", "**Nanite ist abgesch", "Sparsam: 40 Bilder/s"}));

    // At full power the pool keeps the machine's share.
    c.powerMode = PowerMode::maximum;
    // Only the context changed; the earlier plan is unaffected, so a new one is made. Engine.ini
    // must still come first for this check.
    QCOMPARE(TranslationPlanner::plan(c).configWrites.first().values.value(QStringLiteral("TextureStreaming")),
        (Env {{"PoolSizeVRAMPercentage", "28"}}));
}

void TestTranslationPlanner::configurationWrites_data()
{
    QTest::addColumn<GameEngineKind>("engine");
    QTest::addColumn<std::optional<QString>>("project");
    QTest::addColumn<RenderAPI>("api");
    QTest::addColumn<QStringList>("paths");

    const QString folder = QStringLiteral("drive_c/users/crossover/AppData/Local/%1/Saved/Config/Windows/");
    QTest::newRow("Unreal without a project: nothing")
        << GameEngineKind::unreal4 << std::optional<QString>() << RenderAPI::d3d11 << QStringList {};
    // The comparison with FactoryGame respects letter case, so Scalability.ini is not written, and
    // the path keeps the project name as given.
    QTest::newRow("project in other letter case: only Engine.ini")
        << GameEngineKind::unreal5 << std::optional<QString>("factorygame") << RenderAPI::d3d11
        << QStringList {folder.arg("factorygame") + "Engine.ini"};
    // Four steps up from drive_c/users/crossover/AppData/Local end in drive_c, so this name would
    // place the file under drive_c/windows. The planner answers with no write at all, not a
    // shortened path.
    QTest::newRow("a project that would leave its folder: nothing")
        << GameEngineKind::unreal5 << std::optional<QString>("../../../../windows") << RenderAPI::d3d11
        << QStringList {};
    // A name need not contain a slash to climb: ".." alone would put the Saved folder directly
    // under AppData.
    QTest::newRow("a project of dots: nothing")
        << GameEngineKind::unreal4 << std::optional<QString>("..") << RenderAPI::d3d11 << QStringList {};
    QTest::newRow("Unity gets boot.config whatever its API")
        << GameEngineKind::unity << std::optional<QString>() << RenderAPI::vulkan << QStringList {"boot.config"};
    // A project name is supplied here to show that the engine decides; it does not turn another
    // engine's game into an Unreal one.
    QTest::newRow("other engines get nothing")
        << GameEngineKind::cryEngine << std::optional<QString>("Game") << RenderAPI::d3d11 << QStringList {};
}

void TestTranslationPlanner::configurationWrites()
{
    QFETCH(GameEngineKind, engine);
    QFETCH(std::optional<QString>, project);
    QFETCH(RenderAPI, api);
    QFETCH(QStringList, paths);

    // The API under test is the only one the game lists, so it is chosen without being forced.
    GameFingerprint f = game(engine, {api});
    f.unrealProject = project;
    const TranslationPlan plan = TranslationPlanner::plan(context(f));
    QStringList actual;
    for (const TranslationPlan::ConfigWrite& write : plan.configWrites)
        actual.append(write.relativePath);
    // This comparison comes first because it guarantees that the calls to first() below have an
    // entry to return.
    QCOMPARE(actual, paths);
    if (engine == GameEngineKind::unity) {
        const TranslationPlan::ConfigWrite& boot = plan.configWrites.first();
        // The Unity file is relative to the game's folder, whereas the Unreal files lie under the
        // prefix, so a path is complete only together with its location.
        QCOMPARE(boot.location, TranslationPlan::ConfigWrite::Location::gameFolder);
        QCOMPARE(boot.values.keys(), QStringList {QString()});
        QCOMPARE(boot.values.value(QString()).size(), 4);
        QCOMPARE(boot.comment, QStringLiteral("Unity verteilt Grafikbefehle auf mehrere Kerne"));
    } else if (!paths.isEmpty()) {
        // Five settings are expected for these Direct3D 11 plans, against seven for FactoryGame on
        // 12, so a change to the shared settings must be reflected in both tests.
        QCOMPARE(plan.configWrites.first().values.value(QStringLiteral("SystemSettings")).size(), 5);
    }
}

QUILLFERN_TEST_MAIN(TestTranslationPlanner)
#include "TestTranslationPlanner.moc"
