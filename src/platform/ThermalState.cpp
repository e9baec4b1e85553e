/*
 * Rates the heat of the machine by comparing the temperature of each thermal zone with that zone's
 * own trip points and keeping the worst level found. Paths stay absolute until
 * SystemRoot::readLine() places them below the root. A value that is missing or is not a number
 * raises no level.
 */
#include "platform/ThermalState.h"

#include "platform/SystemRoot.h"

#include <QDir>

#include <algorithm>

namespace {

std::optional<qint64> number(const QString& path)
{
    const std::optional<QString> text = SystemRoot::readLine(path);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

ThermalState zoneState(const QString& zone)
{
    const std::optional<qint64> temperature = number(zone + QStringLiteral("/temp"));
    if (!temperature)
        return ThermalState::nominal;
    // std::max relies on the order in which ThermalState declares its levels, mildest first.
    ThermalState state = ThermalState::nominal;
    for (int trip = 0; trip < 32; ++trip) {
        const QString prefix = zone + QStringLiteral("/trip_point_%1_").arg(trip);
        const std::optional<QString> type = SystemRoot::readLine(prefix + QStringLiteral("type"));
        // The first index without a type file ends the list.
        if (!type)
            break;
        // At a temperature of 85000, a passive limit of 80000 is reached and gives serious, while
        // a critical limit of 100000 is passed over.
        const std::optional<qint64> limit = number(prefix + QStringLiteral("temp"));
        // Unused trip points are reported with a limit of 0 or below.
        if (!limit || *limit <= 0 || *temperature < *limit)
            continue;
        if (*type == QLatin1String("critical") || *type == QLatin1String("hot"))
            state = std::max(state, ThermalState::critical);
        else if (*type == QLatin1String("passive"))
            state = std::max(state, ThermalState::serious);
        else if (*type == QLatin1String("active"))
            state = std::max(state, ThermalState::fair);
    }
    return state;
}

} // namespace

namespace Thermal {

ThermalState current()
{
    // Only the directory listing needs SystemRoot::path(). The zones are handed on as absolute
    // paths, since readLine() adds the root itself and would otherwise add it twice.
    const QString folder = QStringLiteral("/sys/class/thermal");
    const QStringList zones = QDir(SystemRoot::path(folder))
                                  .entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    ThermalState hottest = ThermalState::nominal;
    for (const QString& zone : zones)
        hottest = std::max(hottest, zoneState(folder + QLatin1Char('/') + zone));
    return hottest;
}

} // namespace Thermal
