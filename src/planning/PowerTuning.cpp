/*
 * Works out a frame cap, a texture share and a reason in three steps. The requested mode is first
 * made concrete, then power saving, heat or a low battery may replace it, and only the final mode
 * is translated into numbers. The order matters because the overrides compare against the concrete
 * mode.
 */
#include "planning/PowerTuning.h"

#include "planning/FrameGovernor.h"
#include "planning/PowerState.h"

#include <algorithm>

namespace {

// The largest rung at most `limit`; the smallest rung when every one is higher; `limit` itself
// without a ladder.
int capAtMost(const QList<int>& ladder, int limit)
{
    if (ladder.isEmpty())
        return limit;
    // The fallback is the first rung, so the ladder has to start with its smallest. With rungs 30,
    // 40 and 60, a limit of 45 gives 40 and a limit of 20 gives 30.
    int cap = ladder.first();
    for (int rung : ladder) {
        if (rung <= limit)
            cap = std::max(cap, rung);
    }
    return cap;
}

} // namespace

PowerTuning PowerTuning::resolve(
    PowerMode mode, const PowerState& state, std::optional<int> displayHz, int memoryTexturePercent)
{
    const bool onBattery = state.source == PowerState::Source::battery;
    PowerMode effective = mode;
    if (mode == PowerMode::automatic) {
        // On battery, 61 percent gives balanced; 60 percent or an unknown charge gives efficiency.
        if (onBattery)
            effective
                = state.batteryPercent && *state.batteryPercent > 60 ? PowerMode::balanced : PowerMode::efficiency;
        else
            effective = PowerMode::maximum;
    }

    QString overrideReason;
    // The first matching condition wins. Power saving and critical heat set efficiency and their
    // reason even if that mode was already in effect, while serious heat only steps maximum down
    // and leaves balanced with its own reason.
    if (state.lowPowerMode) {
        effective = PowerMode::efficiency;
        overrideReason = QStringLiteral("Stromsparmodus von macOS ist aktiv");
    } else if (state.thermal == ThermalState::critical) {
        effective = PowerMode::efficiency;
        overrideReason = QStringLiteral("Gerät ist zu heiß — Leistung wird zurückgenommen");
    } else if (state.thermal == ThermalState::serious && effective == PowerMode::maximum) {
        effective = PowerMode::balanced;
        overrideReason = QStringLiteral("Gerät wird warm — Bildrate wird gedeckelt");
    } else if (onBattery && state.batteryPercent && *state.batteryPercent <= 20 && effective != PowerMode::efficiency) {
        // `automatic` has already become efficiency at this charge, so this branch concerns a mode
        // that was picked outright.
        effective = PowerMode::efficiency;
        overrideReason = QStringLiteral("Akku unter 20 %");
    }

    const QList<int> ladder = FrameGovernor::harmonicLadder(displayHz);
    PowerTuning tuning;
    switch (effective) {
    case PowerMode::balanced: {
        const int cap = capAtMost(ladder, onBattery ? 60 : 90);
        tuning = PowerTuning {cap, true, memoryTexturePercent, QStringLiteral("Gedeckelt auf %1 Bilder/s").arg(cap)};
        break;
    }
    case PowerMode::efficiency: {
        const int cap = capAtMost(ladder, 45);
        // Ten points less with a floor of 15: a share of 50 becomes 40, a share of 20 becomes 15.
        tuning = PowerTuning {cap, true, std::max(memoryTexturePercent - 10, 15),
            QStringLiteral("Sparsam: %1 Bilder/s, kleinerer Texturspeicher").arg(cap)};
        break;
    }
    // `automatic` was replaced above; its label here keeps the switch covering every mode.
    case PowerMode::maximum:
    case PowerMode::automatic:
        tuning = PowerTuning {0, true, memoryTexturePercent, QStringLiteral("Volle Leistung, keine Begrenzung")};
        break;
    }
    if (!overrideReason.isEmpty())
        tuning.reason = overrideReason;
    return tuning;
}
