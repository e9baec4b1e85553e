#pragma once

#include "planning/AudioOutput.h"
#include "planning/Bottleneck.h"
#include "planning/GPUIdentity.h"
#include "planning/GraphicsBackend.h"
#include "planning/HardwareProfile.h"
#include "planning/OverlayStyle.h"
#include "planning/PowerMode.h"
#include "planning/PowerState.h"
#include "planning/TuningProfile.h"
#include "steam/GameFingerprint.h"

#include <QSet>
#include <QString>

#include <optional>

// Turns everything known about one game and the machine into its launch plan.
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

} // namespace TranslationPlanner
