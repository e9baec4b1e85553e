#pragma once

#include <QVariantMap>

#include <optional>

// The power the machine draws and the energy left in its battery, read from the battery
// controller. The play-session monitor reads it every second and once before a game starts.
namespace PowerMetrics {

struct Reading {
    double watts = 0; // the whole machine; 0 when not reported
    double batteryWatts = 0; // into or out of the battery, without sign; 0 when not reported
    std::optional<double> remainingWattHours; // none without a usable estimate

    bool operator==(const Reading&) const = default;
};

// One row of the battery projection of the performance page.
struct Projection {
    int fps = 0; // a cap of the display's frame-rate ladder
    double watts = 0; // projected power at that cap
    int minutes = 0; // projected runtime at that cap
    int relativeGain = 0; // percent longer (negative: shorter) than at the current draw

    bool operator==(const Projection&) const = default;
};

// A reading now; zeros on a machine without a battery.
Reading read();

// A reading from the battery controller's properties ("PowerTelemetryData" in milliwatts,
// "TimeRemaining" in minutes, where 2000 or more means no estimate).
Reading fromProperties(const std::optional<QVariantMap>& properties);

} // namespace PowerMetrics
