/*
 * Records play times in the defaults store, overwriting the last start and adding up the hours.
 * Starting and ending a session share no state, so the caller must supply the session's length.
 */
#include "steam/GameHistory.h"

#include "platform/Defaults.h"
#include "steam/StoredNumbers.h"

#include <QDateTime>

namespace GameHistory {

namespace {
QString key(const QString& appID, const char* name)
{
    return QStringLiteral("history.") + appID + QLatin1Char('.') + QLatin1String(name);
}
} // namespace

void begin(const QString& appID)
{
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    Defaults::shared().setReal(key(appID, "last"), now);
}

void end(const QString& appID, double minutes)
{
    // Written as a negation so that NaN, which fails every comparison, is turned away too and
    // cannot spoil the total.
    if (!(minutes >= 1))
        return;
    const QString hours = key(appID, "hours");
    // A 90 minute session adds 1.5, taking a stored 2.0 to 3.5.
    Defaults::shared().setReal(hours, StoredNumbers::realOrZero(hours) + minutes / 60.0);
}

std::optional<double> hoursPlayed(const QString& appID)
{
    const double hours = StoredNumbers::realOrZero(key(appID, "hours"));
    if (hours > 0)
        return hours;
    return std::nullopt;
}

} // namespace GameHistory
