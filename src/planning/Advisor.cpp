#include "planning/Advisor.h"

#include "planning/GPUIdentity.h"
#include "planning/RenderCost.h"
#include "planning/TuningProfile.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"
#include "steam/RenderAPI.h"

#include <QRegularExpression>
#include <QStringList>

namespace Advisor {

void restore(const QString& configuration, const QString& appID)
{
    static const QString identityPrefix = QStringLiteral("id:");
    static const QString variablesPrefix = QStringLiteral("cv:");
    static const QRegularExpression renderPercent(QStringLiteral("^r\\.ScreenPercentage=([+-]?[0-9]{1,9})$"));

    QStringList variables;
    for (const QString& part : configuration.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        if (RawValue::fromString<RenderAPI>(part)) {
            GamePreferences::setAPI(part, appID);
        } else if (part.startsWith(identityPrefix)
            && RawValue::fromString<GPUIdentity>(QStringView(part).mid(identityPrefix.size()))) {
            GamePreferences::setIdentity(part.mid(identityPrefix.size()), appID);
        } else if (RawValue::fromString<TuningProfile>(part)) {
            GamePreferences::setProfile(part, appID);
        } else if (part.startsWith(variablesPrefix)) {
            variables = part.mid(variablesPrefix.size()).split(QLatin1Char(','), Qt::SkipEmptyParts);
        }
        // The backend and the variables of the key are no per-game settings.
    }
    for (const RenderCost& cost : RenderCost::all())
        GameSettings::setTrial(cost.id, variables.contains(cost.cvar), appID);

    int percent = 100; // the key names a resolution only below full resolution
    for (const QString& variable : std::as_const(variables)) {
        const QRegularExpressionMatch match = renderPercent.match(variable);
        if (match.hasMatch()) {
            percent = match.captured(1).toInt();
            break;
        }
    }
    GameSettings::setRenderPercent(percent, appID);
}

} // namespace Advisor
