#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The machine's power supplies as the kernel lists them in /sys/class/power_supply (below
// SystemRoot), handed to the models in the shape of the power-source descriptions and battery
// properties they were written for. A machine without a battery has no internal battery entry and
// no battery properties; nothing is made up for it.
namespace PowerSources {

// "Battery Power" when the machine runs on its internal battery, "AC Power" otherwise (also when
// the kernel lists no supply at all, as on a desktop).
QString providingSourceType();

// One description per supply, in the order of the folder's names:
//   "Type"              "InternalBattery" for a system battery, else the kernel's type ("Mains",
//                       "USB", or "Battery" for the battery of a device such as a mouse)
//   "Name"              the kernel's name ("BAT0")
//   "Current Capacity", "Max Capacity"   integers: energy (mWh) or charge (mAh) now and when full,
//                       or the percentage over 100 when the battery reports only that; absent when
//                       it reports neither
//   "Is Charging"       flag: the battery says it is charging
QList<QVariantMap> sourceDescriptions();

// The first internal battery's controller values; none without an internal battery:
//   "PowerTelemetryData"  dictionary, in milliwatts: "BatteryPower" (into the battery positive,
//                         out of it negative) and, while the machine runs on the battery,
//                         "SystemLoad" (what the whole machine draws); absent when the battery does
//                         not report its power
//   "TimeRemaining"       integer minutes until empty while discharging, until full while
//                         charging; absent when not known
std::optional<QVariantMap> batteryProperties();

// The desktop's power profile asks to save power: the power-profiles daemon's "power-saver"
// profile, else the firmware's "low-power" platform profile.
bool lowPowerMode();

} // namespace PowerSources
