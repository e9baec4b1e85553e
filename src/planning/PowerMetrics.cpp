/*
 * Turns the battery controller's property map into watts and remaining watt-hours. The live call
 * only fetches the map and hands it on, so the interpretation depends on nothing but its argument.
 * Entries that are missing or of an unexpected type leave the reading's defaults in place.
 */
#include "planning/PowerMetrics.h"

#include "platform/PowerSources.h"

#include <cmath>

namespace {

// A number stored as text counts as absent here, although QVariant itself would convert it.
std::optional<double> numberIn(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

} // namespace

namespace PowerMetrics {

Reading read()
{
    return fromProperties(PowerSources::batteryProperties());
}

Reading fromProperties(const std::optional<QVariantMap>& properties)
{
    Reading reading;
    if (!properties)
        return reading;
    const QVariant telemetryValue = properties->value(QStringLiteral("PowerTelemetryData"));
    if (telemetryValue.typeId() == QMetaType::QVariantMap) {
        const QVariantMap telemetry = telemetryValue.toMap();
        const std::optional<double> systemIn = numberIn(telemetry, QStringLiteral("SystemPowerIn"));
        const std::optional<double> systemLoad = numberIn(telemetry, QStringLiteral("SystemLoad"));
        // The load is used only when the input figure is absent; 23500 milliwatts become 23.5
        // watts.
        reading.watts = systemIn ? *systemIn / 1000.0 : systemLoad ? *systemLoad / 1000.0 : 0.0;
        reading.batteryWatts = std::fabs(numberIn(telemetry, QStringLiteral("BatteryPower")).value_or(0) / 1000.0);
    }
    // Power times time gives energy: 12 W over 150 minutes are 30 Wh. This relies on batteryWatts
    // being set above; without telemetry it is still 0 and no estimate is made.
    const QVariant minutesValue = properties->value(QStringLiteral("TimeRemaining"));
    if (minutesValue.typeId() == QMetaType::Int || minutesValue.typeId() == QMetaType::LongLong) {
        const qint64 minutes = minutesValue.toLongLong();
        // 2000 minutes and more is how the controller says it has no estimate (65535).
        if (minutes > 0 && minutes <= 1999 && reading.batteryWatts > 0.5)
            reading.remainingWattHours = reading.batteryWatts * double(minutes) / 60.0;
    }
    return reading;
}

} // namespace PowerMetrics
