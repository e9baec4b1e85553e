/*
 * Gathers the stored performance settings and the present power state into one value, and resolves
 * the power tuning from it at each call, so the result follows `powerMode` and `power` as they
 * stand.
 */
#include "ui/screens/performance/PerformanceState.h"

#include "planning/HardwareProfile.h"
#include "planning/PerfSettings.h"
#include "platform/Defaults.h"

#include <algorithm>
#include <limits>

PerformanceState PerformanceState::stored()
{
    const Defaults& store = Defaults::shared();
    PerformanceState state;
    state.profile = PerfSettings::tuningProfile();
    state.powerMode = PerfSettings::powerMode();
    state.overlay = PerfSettings::overlayStyle();
    state.backend = PerfSettings::graphicsBackend();
    state.identity = PerfSettings::gpuIdentity();
    state.metalFX = PerfSettings::metalFXEnabled();
    state.metal4 = PerfSettings::metal4Enabled();
    state.yieldBackground = PerfSettings::yieldBackgroundProcesses();
    state.capEnabled = store.boolValue(QStringLiteral("perf.fpscap.manual")).value_or(false);
    // The store yields 64 bits but the cap is an int, so the value is clamped before the cast:
    // 3000000000 becomes 2147483647 instead of wrapping negative.
    state.cap = int(std::clamp<qint64>(store.integer(QStringLiteral("perf.fpscap")).value_or(0),
        std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    state.power = PowerState::current();
    return state;
}

PowerTuning PerformanceState::tuning() const
{
    return PowerTuning::resolve(
        powerMode, power, HardwareProfile::maxDisplayRefreshHz(), HardwareProfile::memoryTexturePercent());
}
