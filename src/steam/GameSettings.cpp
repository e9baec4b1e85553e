/*
 * Reads and writes one game's settings in the shared defaults store, each under a key built from
 * the app id and a short name. Nothing is cached, so each call goes to the store. Readers don't
 * rely on what is stored: missing or unsuitable values turn into a default, a limit or nothing.
 */
#include "steam/GameSettings.h"

#include "platform/Defaults.h"
#include "steam/GamePreferences.h"
#include "steam/StoredNumbers.h"

#include <algorithm>

namespace GameSettings {

namespace {
constexpr int kLowestPercent = 50;
constexpr int kFullResolution = 100;
} // namespace

int renderPercent(const QString& appID)
{
    const qint64 stored = StoredNumbers::integerOrZero(GamePreferences::key(appID, QStringLiteral("renderPercent")));
    if (stored == 0)
        return kFullResolution;
    // Clamped while still 64 bits wide, so a huge stored number becomes 100 instead of wrapping in
    // the narrowing cast. A stored 30 or -5 reads as 50.
    return static_cast<int>(std::clamp<qint64>(stored, kLowestPercent, kFullResolution));
}

void setRenderPercent(int percent, const QString& appID)
{
    // Full resolution is kept as 0, so 100 itself never reaches the store.
    const int stored = percent >= kFullResolution ? 0 : std::max(percent, kLowestPercent);
    Defaults::shared().setInteger(GamePreferences::key(appID, QStringLiteral("renderPercent")), stored);
}

QSet<QString> trials(const QString& appID)
{
    QSet<QString> ids;
    const auto stored = Defaults::shared().array(GamePreferences::key(appID, QStringLiteral("trials")));
    if (!stored)
        return ids;
    for (const QVariant& item : *stored) {
        // Entries that are not strings are skipped here, and the next setTrial then writes the
        // array back without them.
        if (item.typeId() == QMetaType::QString)
            ids.insert(item.toString());
    }
    return ids;
}

void setTrial(const QString& id, bool active, const QString& appID)
{
    QSet<QString> ids = trials(appID);
    if (active)
        ids.insert(id);
    else
        ids.remove(id);
    // The order of a QSet can vary, so sorting makes equal sets store equal arrays.
    QStringList sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QVariantList array;
    for (const QString& item : sorted)
        array.append(item);
    Defaults::shared().setArray(GamePreferences::key(appID, QStringLiteral("trials")), array);
}

std::optional<QString> powerMode(const QString& appID)
{
    const auto stored = Defaults::shared().string(GamePreferences::key(appID, QStringLiteral("power")));
    if (!stored || !GamePreferences::powerModeValues().contains(*stored))
        return std::nullopt;
    return stored;
}

// An unknown mode leaves the previously stored one in place; it does not clear it.
void setPowerMode(const std::optional<QString>& mode, const QString& appID)
{
    const QString key = GamePreferences::key(appID, QStringLiteral("power"));
    if (!mode)
        Defaults::shared().remove(key);
    else if (GamePreferences::powerModeValues().contains(*mode))
        Defaults::shared().setString(key, *mode);
}

QStringList extraArguments(const QString& appID)
{
    const auto stored = Defaults::shared().string(GamePreferences::key(appID, QStringLiteral("args")));
    if (!stored)
        return {};
    // Only the plain space separates; tabs and other blanks stay inside an argument.
    return stored->split(QChar(u' '), Qt::SkipEmptyParts);
}

// The text is kept whole and split only on reading, so "-a  -b" keeps its double space in the
// store while extraArguments returns "-a" and "-b".
void setExtraArguments(const QString& text, const QString& appID)
{
    Defaults::shared().setString(GamePreferences::key(appID, QStringLiteral("args")), text);
}

bool launchViaSteam(const QString& appID)
{
    return Defaults::shared().boolValue(GamePreferences::key(appID, QStringLiteral("viaSteam"))).value_or(true);
}

} // namespace GameSettings
