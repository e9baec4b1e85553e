/*
 * Collects the inputs for planning one game's start and hands them to the planner. Per-game values
 * are looked up by app ID and, for some settings, give way to the global ones; machine, display
 * and power facts are added next to them. Both plan builders go through the same gathering step,
 * so they differ only in where the sound output comes from.
 */
#include "planning/LaunchPlanContext.h"

#include "planning/AudioOutput.h"
#include "planning/CrashSentry.h"
#include "planning/FramePolicy.h"
#include "planning/HardwareProfile.h"
#include "planning/PerfSettings.h"
#include "planning/PerformanceMonitor.h"
#include "planning/PowerState.h"
#include "platform/SystemInfo.h"
#include "prefix/SteamGame.h"
#include "steam/GameFingerprint.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"

#include <algorithm>
#include <limits>

namespace {

// A per-game raw value read as its enumeration; none when absent or no raw value of it.
template <typename E> std::optional<E> own(const std::optional<QString>& raw)
{
    // Text that matches no case is treated like a missing value, so a caller's fallback to the
    // global setting applies to it as well.
    return raw ? RawValue::fromString<E>(*raw) : std::nullopt;
}

} // namespace

namespace LaunchPlanContext {

TranslationPlanner::Context gather(const SteamGame& game, const GameFingerprint& fingerprint,
    const std::optional<AudioOutput::Device>& audioOutput)
{
    const QString& appID = game.appID;
    TranslationPlanner::Context context;
    context.fingerprint = fingerprint;
    context.profile = own<TuningProfile>(GamePreferences::profile(appID)).value_or(PerfSettings::tuningProfile());
    context.backend = PerfSettings::graphicsBackend();
    // MetalFX arrives with system 26, Metal 4 with system 27.
    const int system = SystemInfo::osMajorVersion();
    // The comparisons are with the major version alone: 26 enables MetalFX but not Metal 4, and 27
    // enables both.
    context.metalFXAvailable = system > 25;
    context.metal4Available = system > 26;
    context.displayHz = HardwareProfile::maxDisplayRefreshHz();
    context.power = PowerState::current();
    context.powerMode = own<PowerMode>(GameSettings::powerMode(appID)).value_or(PerfSettings::powerMode());
    context.overlay = PerfSettings::overlayStyle();
    // A stored cap of 0 still counts as the game's own and keeps the global cap out. Clamping
    // before the cast turns a negative value into 0 and holds a huge one at the int maximum.
    if (const std::optional<qint64> cap = GamePreferences::fpsCap(appID))
        context.manualFPSCap = int(std::clamp<qint64>(*cap, 0, std::numeric_limits<int>::max()));
    else
        context.manualFPSCap = PerfSettings::manualFPSCap();
    const PerformanceMonitor& monitor = PerformanceMonitor::shared();
    // The bottleneck is taken only from a running monitor; otherwise the field keeps its default.
    if (monitor.isRunning())
        context.knownBottleneck = monitor.sample().bottleneck;
    context.cpuCores = HardwareProfile::totalCores();
    context.texturePoolPercent = HardwareProfile::memoryTexturePercent(HardwareProfile::memoryGB());
    context.nvngxPath = std::nullopt;
    // There is no global value to fall back on here, so an absent or unknown entry leaves the API
    // unforced.
    context.forcedAPI = own<RenderAPI>(GamePreferences::api(appID));
    // A game's own `native` is passed on as a forced choice and so overrides a foreign global
    // identity, whereas a global `native` leaves the field unset.
    if (const std::optional<GPUIdentity> identity = own<GPUIdentity>(GamePreferences::identity(appID)))
        context.forcedIdentity = identity;
    else if (const GPUIdentity global = PerfSettings::gpuIdentity(); global != GPUIdentity::native)
        context.forcedIdentity = global;
    // The ceiling learned from earlier sessions travels in its own field beside the manual cap;
    // weighing the two is left to the planner.
    context.learnedCeiling = FramePolicy::ceiling(appID);
    context.blocked = CrashSentry::blocked(appID);
    context.audioOutput = audioOutput;
    context.trials = GameSettings::trials(appID);
    context.renderPercent = GameSettings::renderPercent(appID);
    context.displaySize = HardwareProfile::largestDisplaySize();
    return context;
}

TranslationPlanner::Context gather(const SteamGame& game, const GameFingerprint& fingerprint)
{
    // Uses the last known sound output, so this overload asks for no new reading.
    return gather(game, fingerprint, AudioOutput::lastKnown());
}

TranslationPlan buildPlan(const SteamGame& game, const GameFingerprint& fingerprint)
{
    return TranslationPlanner::plan(gather(game, fingerprint));
}

TranslationPlan buildPlan(const SteamGame& game, const GameFingerprint& fingerprint,
    const std::optional<AudioOutput::Device>& audioOutput)
{
    // The given device is passed through unchanged, and an empty one is not replaced by the last
    // known output.
    return TranslationPlanner::plan(gather(game, fingerprint, audioOutput));
}

} // namespace LaunchPlanContext
