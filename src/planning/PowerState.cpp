/*
 * Builds a snapshot of the power situation and words it for display. The live call gathers four
 * inputs from the platform and passes them to a function that works from its arguments alone,
 * which derives the source, the charge and the charging flag. The summary then reads the finished
 * fields and queries nothing.
 */
#include "planning/PowerState.h"

#include "platform/PowerSources.h"

#include <cmath>

QString PowerState::summary() const
{
    QStringList parts;
    if (source == Source::battery)
        parts.append(QStringLiteral("Akku"));
    else
        parts.append(isCharging ? QStringLiteral("Netzteil, lädt") : QStringLiteral("Netzteil"));
    // Tests whether a value is present, not its size, so an empty battery still shows as 0 %.
    if (batteryPercent)
        parts.append(QString::number(*batteryPercent) + QStringLiteral(" %"));
    if (lowPowerMode)
        parts.append(QStringLiteral("Stromsparmodus"));
    if (thermal == ThermalState::serious)
        parts.append(QStringLiteral("warm"));
    else if (thermal == ThermalState::critical)
        parts.append(QStringLiteral("heiß"));
    return parts.join(QStringLiteral(" · "));
}

PowerState PowerState::current()
{
    return fromSources(PowerSources::providingSourceType(), PowerSources::sourceDescriptions(),
        PowerSources::lowPowerMode(), Thermal::current());
}

PowerState PowerState::fromSources(
    const QString& providingType, const QList<QVariantMap>& descriptions, bool lowPowerMode, ThermalState thermal)
{
    PowerState state;
    // Any other text, an empty one included, counts as mains power.
    state.source = providingType == QLatin1String("Battery Power") ? Source::battery : Source::ac;
    for (const QVariantMap& description : descriptions) {
        const QVariant type = description.value(QStringLiteral("Type"));
        if (type.typeId() != QMetaType::QString || type.toString() != QLatin1String("InternalBattery"))
            continue;
        const QVariant current = description.value(QStringLiteral("Current Capacity"));
        const QVariant maximum = description.value(QStringLiteral("Max Capacity"));
        const auto isInteger
            = [](const QVariant& v) { return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int; };
        // The charge is a rounded ratio: 4100 of 5000 gives 82. Requiring a maximum above zero
        // keeps the division valid, and a battery without usable figures leaves the percent of an
        // earlier one standing.
        if (isInteger(current) && isInteger(maximum) && maximum.toLongLong() > 0)
            state.batteryPercent
                = int(std::lround(double(current.toLongLong()) / double(maximum.toLongLong()) * 100.0));
        const QVariant charging = description.value(QStringLiteral("Is Charging"));
        // Assigned for each internal battery, so a later one whose flag is missing or not a
        // boolean resets this to false.
        state.isCharging = charging.typeId() == QMetaType::Bool && charging.toBool();
    }
    state.lowPowerMode = lowPowerMode;
    state.thermal = thermal;
    return state;
}
