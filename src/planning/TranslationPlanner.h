#pragma once

#include "planning/AudioOutput.h"
#include "planning/Bottleneck.h"
#include "planning/GPUIdentity.h"
#include "planning/GraphicsBackend.h"
#include "planning/HardwareProfile.h"
#include "planning/OverlayStyle.h"
#include "planning/PowerMode.h"
#include "planning/PowerState.h"
#include "planning/TranslationPlan.h"
#include "planning/TuningProfile.h"
#include "steam/GameFingerprint.h"

#include <QSet>
#include <QString>

#include <optional>

// Turns everything known about one game and the machine into its launch plan: the render API, the
// backend and GPU identity, the frame target, the variables of D3DMetal and MoltenVK, the engine's
// arguments and configuration edits, and the German notes that explain them. Pure: it reads
// nothing but its context (and the machine's memory size, named in an edit's comment), keeps no
// state and never fails, so it may run on any thread.
namespace TranslationPlanner {

// Everything the plan is made from; the launch fills it before every plan, so a plan reflects the
// settings, the power state, the displays and the sound output of that moment.
struct Context {
    GameFingerprint fingerprint;
    TuningProfile profile = TuningProfile::proven;
    GraphicsBackend backend = GraphicsBackend::wined3d;
    bool metalFXAvailable = false;
    bool metal4Available = false;
    std::optional<int> displayHz;
    PowerState power;
    PowerMode powerMode = PowerMode::automatic;
    OverlayStyle overlay = OverlayStyle::off;
    std::optional<int> manualFPSCap;
    std::optional<Bottleneck> knownBottleneck; // while a game is being monitored
    int cpuCores = 1;
    int texturePoolPercent = 15;
    std::optional<QString> nvngxPath; // carried; no planning step reads it
    std::optional<RenderAPI> forcedAPI;
    std::optional<GPUIdentity> forcedIdentity;
    std::optional<int> learnedCeiling;
    QSet<QString> blocked; // switch keys the crash sentry blocked for the game
    std::optional<AudioOutput::Device> audioOutput;
    QSet<QString> trials; // render-cost feature ids the game tries
    int renderPercent = 100; // 50 to 100
    std::optional<HardwareProfile::DisplaySize> displaySize; // carried; no planning step reads it
};

// The plan for the context. Every context yields one; a game that lists no API is planned for
// Direct3D 11.
TranslationPlan plan(const Context& context);

// The API the planner picks when the game has none of its own: the first of the engine's
// preferred APIs that the game offers and that is not blocked, else the first offered API not
// blocked, else the first offered API, else Direct3D 11.
RenderAPI chooseAPI(const Context& context);

// The steps of `plan` that depend on the game's engine, in plan order; each changes the plan
// being built.
// Replaces the plan's arguments: the API switch and console variables of Unreal, Unity's API
// switch, Source's DirectX level.
void applyEngineArguments(TranslationPlan& plan, const Context& context);
// Appends the edits of Unreal's Engine.ini and Scalability.ini and of Unity's boot.config.
void applyEngineConfig(TranslationPlan& plan, const Context& context);

} // namespace TranslationPlanner
