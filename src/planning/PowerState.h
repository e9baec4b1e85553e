#pragma once

#include "platform/RawValue.h"
#include "platform/ThermalState.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// Where the machine's power comes from, how full its battery is, whether it charges, whether the
// desktop asks to save power, and how hot it runs: a snapshot for the power tuning, the monitor's
// samples and the performance page.
struct PowerState {
    enum class Source { ac, battery };

    Source source = Source::ac;
    std::optional<int> batteryPercent; // none without an internal battery or its capacity figures
    bool isCharging = false;
    bool lowPowerMode = false;
    ThermalState thermal = ThermalState::nominal;

    bool operator==(const PowerState&) const = default;

    // "Netzteil, lädt · 76 %", "Akku · 20 % · Stromsparmodus · heiß".
    QString summary() const;

    // The state now. Never fails: a machine without a battery is on mains power with no percent.
    static PowerState current();

    // The state from the providing source type ("Battery Power" or another text) and the power-source
    // descriptions: the last internal battery decides whether it charges, the last one with
    // capacity figures its percent.
    static PowerState fromSources(
        const QString& providingType, const QList<QVariantMap>& descriptions, bool lowPowerMode, ThermalState thermal);
};

template <> struct RawValues<PowerState::Source> {
    static constexpr std::array cases = {
        std::pair {PowerState::Source::ac, "ac"},
        std::pair {PowerState::Source::battery, "battery"},
    };
};
