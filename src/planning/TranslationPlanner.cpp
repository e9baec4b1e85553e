/*
 * Builds the launch plan for one game from a context that holds its fingerprint, the user's
 * choices, blocked options and the machine's state. chooseAPI settles the graphics API by engine
 * preference, availability and blocks. plan then fills in the fields in order of dependence: API,
 * backend, identity, frame target and profile first, then the environment, the engine arguments
 * and the engine configuration, which are derived from them. The explanation comes last, because
 * it reads the finished fields and environment.
 */
#include "planning/TranslationPlanner.h"

#include "planning/AntiCheat.h"
#include "planning/FrameGovernor.h"

namespace TranslationPlanner {

namespace {

using Kind = TranslationPlan::Note::Kind;

// Options are switched off one by one through keys in the context: "metal4", "barriers",
// "mvk.prefill", "spoof" and one per API. A key that is spelled differently here than where it was
// recorded has no effect.
bool blocked(const Context& context, const QString& key)
{
    return context.blocked.contains(key);
}

// For Direct3D 12 the key is "api.d3d12".
bool apiBlocked(const Context& context, RenderAPI api)
{
    return blocked(context, QStringLiteral("api.") + RawValue::toString(api));
}

// The APIs an engine runs best with, in the order they are tried.
QList<RenderAPI> preferredAPIs(const Context& context)
{
    // The lists state wishes only: they may name APIs the game does not offer or that are blocked,
    // and chooseAPI skips those.
    const GameFingerprint& game = context.fingerprint;
    const bool experimental = context.profile == TuningProfile::experimental;
    switch (game.engine) {
    case GameEngineKind::unreal4:
        // Direct3D 12 comes first only when both hold: the experimental profile and a known CPU
        // bottleneck. Otherwise it is the second choice.
        if (experimental && context.knownBottleneck == Bottleneck::cpu)
            return {RenderAPI::d3d12, RenderAPI::d3d11, RenderAPI::d3d12};
        return {RenderAPI::d3d11, RenderAPI::d3d12};
    case GameEngineKind::unreal5:
        // Direct3D 12 pays off under Unreal 5 only for FSR's frame generation.
        if (game.hasFSRFrameGeneration())
            return {RenderAPI::d3d12, RenderAPI::d3d11, RenderAPI::d3d12};
        return {RenderAPI::d3d11, RenderAPI::d3d12};
    case GameEngineKind::unity:
        // Outside the experimental profile Direct3D 12 is not a preference, yet chooseAPI can
        // still fall back to it when the game offers no usable Direct3D 11.
        if (experimental)
            return {RenderAPI::d3d11, RenderAPI::d3d12};
        return {RenderAPI::d3d11};
    case GameEngineKind::source1:
        return {RenderAPI::d3d9};
    case GameEngineKind::source2:
        return {RenderAPI::d3d11, RenderAPI::vulkan};
    case GameEngineKind::idTech:
        return {RenderAPI::vulkan};
    case GameEngineKind::godot:
        return {RenderAPI::vulkan, RenderAPI::d3d12};
    // Engines without a preference of their own share the general order below.
    case GameEngineKind::reEngine:
    case GameEngineKind::creation:
    case GameEngineKind::cryEngine:
    case GameEngineKind::gameMaker:
    case GameEngineKind::frostbite:
    case GameEngineKind::unknown:
        break;
    }
    return {RenderAPI::d3d11, RenderAPI::d3d12, RenderAPI::vulkan};
}

// Writes the variables for games that run through D3DMetal. It reads api, profile and identity
// from the plan, so plan() must have set them before.
void setD3DMetalEnvironment(QMap<QString, QString>& env, const TranslationPlan& plan, const Context& context)
{
    env.insert(QStringLiteral("CX_ACTIVE_GRAPHICS_BACKEND"), QStringLiteral("d3dmetal"));
    // This variable is part of the plan's signature, so measurements with and without MetalFX are
    // filed apart.
    if (context.metalFXAvailable)
        env.insert(QStringLiteral("D3DM_ENABLE_METALFX"), QStringLiteral("1"));
    // The two accelerations belong to different APIs, so this block sets at most one of them. Each
    // has its own block key, and both enter the signature.
    if (plan.profile == TuningProfile::experimental) {
        if (context.metal4Available && plan.api == RenderAPI::d3d12 && !blocked(context, QStringLiteral("metal4")))
            env.insert(QStringLiteral("D3DM_MTL4"), QStringLiteral("1"));
        if (plan.api == RenderAPI::d3d11 && !blocked(context, QStringLiteral("barriers")))
            env.insert(QStringLiteral("D3DM_IGNORE_D3D11_RENDER_BARRIERS"), QStringLiteral("1"));
    }
    // Efficiency mode saves even on mains power, automatic mode only on battery; any other mode
    // never does.
    const bool saving = context.powerMode == PowerMode::efficiency
        || (context.powerMode == PowerMode::automatic && context.power.source == PowerState::Source::battery);
    if (saving)
        env.insert(QStringLiteral("D3DM_LOD_BIAS"), QStringLiteral("0.5"));
    apply(plan.identity, env);
}

// Takes the plan as mutable because it also leaves a note there, which explain later moves behind
// the opening line.
void setMoltenVKEnvironment(QMap<QString, QString>& env, TranslationPlan& plan, const Context& context)
{
    env.insert(QStringLiteral("MVK_CONFIG_USE_METAL_ARGUMENT_BUFFERS"), QStringLiteral("1"));
    env.insert(QStringLiteral("MVK_CONFIG_USE_COMMAND_POOLING"), QStringLiteral("1"));
    env.insert(QStringLiteral("MVK_CONFIG_USE_MTLHEAP"), QStringLiteral("1"));
    env.insert(QStringLiteral("MVK_CONFIG_SHOULD_MAXIMIZE_CONCURRENT_COMPILATION"), QStringLiteral("1"));
    env.insert(QStringLiteral("MVK_CONFIG_SYNCHRONOUS_QUEUE_SUBMITS"), QStringLiteral("0"));
    env.insert(QStringLiteral("MVK_CONFIG_MAX_ACTIVE_METAL_COMMAND_BUFFERS_PER_QUEUE"), QStringLiteral("256"));
    env.insert(QStringLiteral("MVK_CONFIG_LOG_LEVEL"), QStringLiteral("1"));
    // One key governs both variables, so blocking "mvk.prefill" takes fast math away as well.
    // explain counts the pair as a single acceleration, by the prefill variable.
    if (plan.profile == TuningProfile::experimental && !blocked(context, QStringLiteral("mvk.prefill"))) {
        env.insert(QStringLiteral("MVK_CONFIG_PREFILL_METAL_COMMAND_BUFFERS"), QStringLiteral("1"));
        env.insert(QStringLiteral("MVK_CONFIG_FAST_MATH_ENABLED"), QStringLiteral("1"));
    }
    plan.notes.append(TranslationPlan::Note::make(Kind::info,
        QStringLiteral("Vulkan-Spiel: läuft über MoltenVK. Quillfern stellt die Metal-Bindung auf Apple "
                       "Silicon um (Argument-Buffers, Heaps, parallele Shader-Übersetzung).")));
}

// The whole environment of the game's plan; may add the MoltenVK note.
void applyGraphicsEnvironment(TranslationPlan& plan, const Context& context)
{
    // These four go to each game, whatever its API and backend.
    QMap<QString, QString> env {
        {QStringLiteral("ROSETTA_ADVERTISE_AVX"), QStringLiteral("1")},
        {QStringLiteral("D3DM_BOUNDS_CHECK"), QStringLiteral("0")},
        {QStringLiteral("D3DM_DXIL_PROCESS_DEBUG_INFORMATION"), QStringLiteral("0")},
        {QStringLiteral("MTL_SHADER_VALIDATION"), QStringLiteral("0")},
    };
    // Both checks are needed: a Direct3D 11 game can be planned with another backend, and a plan's
    // API may be one D3DMetal does not handle.
    if (plan.backend == GraphicsBackend::d3dMetal && isHandledByD3DMetal(plan.api))
        setD3DMetalEnvironment(env, plan, context);
    if (plan.api == RenderAPI::vulkan)
        setMoltenVKEnvironment(env, plan, context);
    // A target of 0 means no cap, so the variable is then left out rather than set to 0.
    if (plan.frameTarget.fps > 0)
        env.insert(QStringLiteral("D3DM_MAX_FPS"), QString::number(plan.frameTarget.fps));
    // Inserted last, so on a shared name the overlay's value replaces the one set above.
    env.insert(environment(context.overlay));
    // Replaces the plan's whole environment. A step that adds variables to the plan must therefore
    // run after this function, or its entries are lost.
    plan.environment = env;
}

// Explains the API choice with at most one note. The frame rates in the texts are fixed wording,
// not values from this game's stored measurements, so they do not change with them.
std::optional<TranslationPlan::Note> apiNote(const TranslationPlan& plan, const Context& context)
{
    const GameFingerprint& game = context.fingerprint;
    const bool unreal5 = game.engine == GameEngineKind::unreal5;
    switch (plan.api) {
    case RenderAPI::d3d9:
        return TranslationPlan::Note::make(Kind::warning,
            QStringLiteral("DirectX 9: Apples D3DMetal deckt erst ab DirectX 10 ab, deshalb läuft dieses Spiel über "
                           "Wines eigene Übersetzung nach OpenGL. Das ist langsamer und lässt sich hier nicht "
                           "umstellen."));
    case RenderAPI::d3d10:
    case RenderAPI::openGL:
        return TranslationPlan::Note::make(
            Kind::info, QStringLiteral("Älterer Grafikpfad — läuft, ist aber nicht der schnellste."));
    case RenderAPI::d3d11:
        // Must come before the general check below: an Unreal 5 game that also offers Direct3D 12
        // would otherwise get the note about a neglected DirectX 12 path.
        if (unreal5)
            return TranslationPlan::Note::make(Kind::win,
                QStringLiteral("**DirectX 11 statt 12 — hier die schnellere Wahl.** Gemessen: 60,0 gegen 48,8 "
                               "Bilder/s. DirectX 12 lohnt bei Unreal 5 nur wegen FSR-Zwischenbildern, und die bringt "
                               "dieses Spiel nicht mit. Nanite muss hier auch niemand abschalten: Es verlangt Shader "
                               "Model 6, das es nur unter DirectX 12 gibt — unter 11 zeichnet die Engine von sich aus "
                               "gewöhnliche Geometrie."));
        if (game.availableAPIs.contains(RenderAPI::d3d12))
            return TranslationPlan::Note::make(Kind::info,
                QStringLiteral("DirectX 11 statt 12: Diese Engine liefert ihren DirectX-12-Pfad mit, "
                               "pflegt ihn aber nicht. Im Profil „Experimentell“ wird 12 versucht."));
        // Direct3D 11 with no Direct3D 12 on offer was no real choice, so there is nothing to
        // explain.
        return std::nullopt;
    case RenderAPI::d3d12:
        if (unreal5)
            return TranslationPlan::Note::make(Kind::win,
                QStringLiteral("**Nanite ist abgeschaltet — der größte Hebel auf diesem Mac.** In Satisfactory "
                               "gemessen: mit Nanite 3,4 Bilder/s, ohne 48,8. Nanites Sichtbarkeitsberechnung kostet "
                               "über Apples Übersetzung ein Vielfaches dessen, was sie auf einer Grafikkarte kostet. "
                               "Lumen bleibt an — es abzuschalten brachte nichts mehr. Sichtbar wird das an etwas "
                               "gröberen Objektkanten in der Ferne."));
        return TranslationPlan::Note::make(Kind::win,
            QStringLiteral("DirectX 12 gewählt: Befehlslisten und feste Ressourcenbindungen lassen sich "
                           "fast direkt auf Metal abbilden und über mehrere Kerne verteilen."));
    // Vulkan already has its note from setMoltenVKEnvironment.
    case RenderAPI::vulkan:
        break;
    }
    return std::nullopt;
}

// The three conditions exclude one another, so their order does not matter. plan() sets a foreign
// identity only when one was forced, so the first two notes answer a user's choice, while the
// third explains why none was made.
std::optional<TranslationPlan::Note> identityNote(const TranslationPlan& plan, const Context& context)
{
    const GameFingerprint& game = context.fingerprint;
    if (plan.identity != GPUIdentity::native && game.hasFrameGeneration())
        return TranslationPlan::Note::make(Kind::warning,
            QStringLiteral(
                "**Diese Kennung kostet hier etwa den Faktor zwanzig an Bildrate — bitte auf „Automatisch“ "
                "zurückstellen.** An genau diesem Spiel gemessen: mit echter Kennung 41–96 Bilder/s, mit vorgegebener "
                "GeForce RTX 2,6–3,9. Freigeschaltet wird dabei nichts, denn ohne NVAPI kommt NVIDIAs NGX nicht hoch "
                "und schaltet die Bildgenerierung selbst wieder ab. Bezahlt wird trotzdem: Streamline bleibt im "
                "Grafikpfad, Unreal nimmt seine NVIDIA-Codepfade, und weil Wine als Treiberversion „010.00“ meldet, "
                "hält Unreal den Treiber für veraltet, bremst sich vorsorglich selbst und zeigt vor dem ersten Bild "
                "einen Warndialog. Zwischenbilder gibt es stattdessen über FSR (siehe unten)."));
    if (plan.identity == GPUIdentity::geForceRTX && !game.hasFrameGeneration() && game.hasAnyDLSS())
        return TranslationPlan::Note::make(Kind::win,
            QStringLiteral(
                "DLSS-Dateien gefunden. Quillfern meldet eine GeForce RTX, damit das Spielmenü Upscaling "
                "anbietet; die Aufrufe landen auf MetalFX. Falls die Option dort nicht sofort erscheint: "
                "Der Steam-Client muss mit dieser Kennung laufen — Quillfern startet ihn beim Spielstart bei "
                "Bedarf selbst neu."));
    // Left out when an identity was forced: someone who chose native needs no reason for it, and
    // the same holds when a forced identity was blocked through "spoof".
    if (plan.identity == GPUIdentity::native && game.hasFrameGeneration() && !context.forcedIdentity)
        return TranslationPlan::Note::make(Kind::info,
            QStringLiteral("Dieses Spiel bringt DLSS samt Frame Generation mit. Quillfern gibt hier trotzdem keine "
                           "GeForce-Kennung vor — in Messungen an diesem Spiel fiel die Bildrate damit von 41–96 auf "
                           "2,6–3,9 Bilder/s, ohne dass die Bildgenerierung dadurch nutzbar wurde. Zwischenbilder gibt "
                           "es hier über FSR."));
    return std::nullopt;
}

// Frame generation takes precedence and is announced under any identity. The plain FSR hint is the
// weaker case and appears only with the native identity.
std::optional<TranslationPlan::Note> fsrNote(const TranslationPlan& plan, const Context& context)
{
    const GameFingerprint& game = context.fingerprint;
    if (game.hasFSRFrameGeneration())
        return TranslationPlan::Note::make(Kind::win,
            QStringLiteral("**Der Weg zu doppelter Bildrate, der hier nachweislich läuft:** Im Spielmenü unter "
                           "Hochskalierung **FSR** wählen — dann wird die Bildgenerierung wählbar. AMDs Verfahren "
                           "rechnet als gewöhnlicher Shader, ohne NVIDIA-Kennung und ohne Zwischenschicht. Im "
                           "Protokoll dieses Spiels ist das Modul bereits geladen („FFX Frame Interpolation Module "
                           "Started“) und hat seine Bildkette registriert."));
    if (game.upscalers.contains(Upscaler::fsr) && plan.identity == GPUIdentity::native)
        return TranslationPlan::Note::make(Kind::info,
            QStringLiteral("Das Spiel bringt FidelityFX mit. Das rechnet als normaler "
                           "Shader und läuft ohne Zutun — im Spielmenü einschalten."));
    return std::nullopt;
}

// A note needs two things: the fingerprint must name an anti-cheat, and the name must resolve to a
// known system. An unresolved name gives no note at all.
std::optional<TranslationPlan::Note> antiCheatNote(const Context& context)
{
    if (!context.fingerprint.anticheat)
        return std::nullopt;
    const std::optional<AntiCheat> system = resolveAntiCheat(*context.fingerprint.anticheat);
    if (!system)
        return std::nullopt;
    // Only the wording is chosen here; the note itself does not hold the launch back.
    if (stopsLaunch(*system))
        return TranslationPlan::Note::make(Kind::warning,
            QStringLiteral("**%1 erkannt — dieses Spiel startet auf diesem Weg nicht**, auch nicht im "
                           "Einzelspieler. Quillfern hält den Start deshalb an und zeigt, woran es "
                           "liegt und welche Wege es gibt.")
                .arg(displayName(*system)));
    return TranslationPlan::Note::make(Kind::warning,
        QStringLiteral("%1 erkannt. Das System lädt einen Windows-Kerneltreiber, den es unter keiner "
                       "Übersetzung gibt — Mehrspielerpartien werden abgewiesen. Kampagne und "
                       "Übungsmodus laufen davon unberührt.")
            .arg(displayName(*system)));
}

// Builds the final list of notes, whose order is the display order: engine and path, notes made
// earlier, API, identity, FSR, frame cap, sound output, anti-cheat, 32-bit and the experimental
// profile.
void explain(TranslationPlan& plan, const Context& context)
{
    QList<TranslationPlan::Note> notes;
    notes.append(TranslationPlan::Note::make(Kind::info,
        displayName(context.fingerprint.engine) + QStringLiteral(" erkannt · ") + plan.pipelineDescription()));
    // The MoltenVK note made with the environment stays right after the first.
    notes += plan.notes;

    // The elements of a braced list are evaluated from left to right, and empty results are
    // skipped, so the order written here is the order shown.
    for (const auto& note : {apiNote(plan, context), identityNote(plan, context), fsrNote(plan, context)}) {
        if (note)
            notes.append(*note);
    }
    // The reason is shown only when there is a cap; with 0 there is nothing to justify.
    if (plan.frameTarget.fps >= 1)
        notes.append(TranslationPlan::Note::make(Kind::info, plan.frameTarget.reason));
    if (context.audioOutput && context.audioOutput->isBluetooth)
        notes.append(TranslationPlan::Note::make(Kind::warning,
            QStringLiteral(
                "**Die Tonausgabe geht über Bluetooth („%1“) — das kostet hier den Großteil der Bildrate.** Unreals "
                "Audiomixer wartet unter Wine fünf Sekunden lang darauf, dass das Gerät einen Tonpuffer abnimmt, "
                "versucht dann einen Gerätewechsel und fängt von vorn an. Am selben Spiel gemessen: über die "
                "MacBook-Lautsprecher 60 Bilder/s, über Bluetooth-Kopfhörer 3,8 — bei völlig gleichmäßiger "
                "Bildzeit, weshalb es nach einem Grafikproblem aussieht. Stell die Ausgabe für das Spielen auf die "
                "eingebauten Lautsprecher oder ein USB-Headset um.")
                .arg(context.audioOutput->name)));
    if (const std::optional<TranslationPlan::Note> note = antiCheatNote(context))
        notes.append(*note);
    if (!context.fingerprint.is64Bit)
        notes.append(TranslationPlan::Note::make(Kind::info,
            QStringLiteral("32-Bit-Spiel. Läuft, kann aber nicht mehr als 4 GB Arbeitsspeicher nutzen — "
                           "höhere Texturstufen bringen hier nichts.")));
    // Counts what really ended up in the environment, not what the profile would allow, so blocked
    // or unavailable accelerations are not announced. With Direct3D 12 and D3DM_MTL4 as the sole
    // hit, active is 1 and the singular is used; with 0 the note is dropped.
    if (plan.profile == TuningProfile::experimental) {
        int active = 0;
        for (const char* name :
            {"D3DM_MTL4", "D3DM_IGNORE_D3D11_RENDER_BARRIERS", "MVK_CONFIG_PREFILL_METAL_COMMAND_BUFFERS"})
            active += plan.environment.contains(QLatin1String(name)) ? 1 : 0;
        if (active >= 1)
            notes.append(TranslationPlan::Note::make(Kind::warning,
                QStringLiteral("Experimentelles Profil: %1 zusätzliche %2 aktiv. Stürzt das Spiel beim Start ab, nimmt "
                               "Quillfern sie beim nächsten Versuch von selbst zurück.")
                    .arg(QString::number(active),
                        active == 1 ? QStringLiteral("Beschleunigung") : QStringLiteral("Beschleunigungen"))));
    }
    // Assigning instead of appending avoids doubles, since the earlier notes were already copied
    // into the new list.
    plan.notes = notes;
}

} // namespace

// Searches in three stages: the engine's preferences, then whatever the game offers, then a last
// resort. A Unity game in the proven profile that offers only Direct3D 12 fails the first stage,
// as its list holds just Direct3D 11, and gets 12 from the second.
RenderAPI chooseAPI(const Context& context)
{
    const QList<RenderAPI>& available = context.fingerprint.availableAPIs;
    for (RenderAPI api : preferredAPIs(context)) {
        if (available.contains(api) && !apiBlocked(context, api))
            return api;
    }
    // Here the order of the fingerprint's own list decides, not the engine's preference.
    for (RenderAPI api : available) {
        if (!apiBlocked(context, api))
            return api;
    }
    // Reached when everything on offer is blocked or nothing is on offer. Blocks give way here, so
    // that a plan has an API in any case; an empty list yields Direct3D 11.
    return available.isEmpty() ? RenderAPI::d3d11 : available.first();
}

// The order of the steps matters: each one reads fields of the plan that the ones before it have
// set.
TranslationPlan plan(const Context& context)
{
    TranslationPlan plan;
    // A forced API is taken as it stands; neither the game's list nor the blocks are consulted for
    // it.
    plan.api = context.forcedAPI.value_or(chooseAPI(context));
    // The context's backend counts only for APIs that D3DMetal handles. The others, Vulkan
    // included, are filed under wined3d, which also becomes part of the signature.
    plan.backend = isHandledByD3DMetal(plan.api) ? context.backend : GraphicsBackend::wined3d;
    // The "spoof" block outranks a forced identity, and without a forced one the game sees the
    // native GPU.
    plan.identity = context.forcedIdentity && !context.blocked.contains(QStringLiteral("spoof"))
        ? *context.forcedIdentity
        : GPUIdentity::native;
    // Target and profile must be in place before the environment is built, which turns them into
    // the frame cap variable and the experimental switches.
    plan.frameTarget = FrameGovernor::target(context);
    plan.profile = context.profile;
    applyGraphicsEnvironment(plan, context);
    applyEngineArguments(plan, context);
    applyEngineConfig(plan, context);
    // Has to stay last: it counts variables in the environment and takes over the notes gathered
    // so far.
    explain(plan, context);
    return plan;
}

} // namespace TranslationPlanner
