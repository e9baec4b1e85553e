/*
 * Reads, writes and clears a game's overrides in the defaults store. Enumerated overrides pass
 * through one pair of helpers that compare the text with the enumeration's raw values on reading
 * as well as on writing. Whether a game has overrides is decided by the presence of keys, not by
 * what they hold.
 */
#include "steam/GamePreferences.h"

#include "planning/GPUIdentity.h"
#include "planning/PowerMode.h"
#include "planning/TuningProfile.h"
#include "platform/Defaults.h"
#include "steam/RenderAPI.h"
#include "steam/StoredNumbers.h"

namespace GamePreferences {

namespace {

// The raw values of an enumeration's cases, in declaration order: the stored texts are the
// enumeration's own, so the two cannot drift apart.
template <typename E> QStringList rawValuesOf()
{
    QStringList values;
    for (const E item : RawValue::allCases<E>())
        values.append(RawValue::toString(item));
    return values;
}

std::optional<QString> knownValue(const QString& appID, const QString& name, const QStringList& values)
{
    const auto stored = Defaults::shared().string(key(appID, name));
    if (!stored || !values.contains(*stored))
        return std::nullopt;
    return stored;
}

// None removes the key rather than storing an empty text, because hasOverrides would go on
// counting a key that exists. With an unknown text neither branch applies.
void storeKnownValue(
    const QString& appID, const QString& name, const QStringList& values, const std::optional<QString>& value)
{
    if (!value)
        Defaults::shared().remove(key(appID, name));
    else if (values.contains(*value))
        Defaults::shared().setString(key(appID, name), *value);
}

} // namespace

const QStringList& renderAPIValues()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const QStringList values = rawValuesOf<RenderAPI>();
    return values;
}

const QStringList& gpuIdentityValues()
{
    static const QStringList values = rawValuesOf<GPUIdentity>();
    return values;
}

const QStringList& tuningProfileValues()
{
    static const QStringList values = rawValuesOf<TuningProfile>();
    return values;
}

const QStringList& powerModeValues()
{
    static const QStringList values = rawValuesOf<PowerMode>();
    return values;
}

// Both hasOverrides and reset walk this list, so an override whose name is missing here would be
// neither counted nor cleared by that loop.
const QStringList& overrideNames()
{
    static const QStringList names {QStringLiteral("api"), QStringLiteral("identity"), QStringLiteral("profile"),
        QStringLiteral("fps"), QStringLiteral("power"), QStringLiteral("args")};
    return names;
}

// App id "10" and name "fps" give "game.10.fps".
QString key(const QString& appID, const QString& name)
{
    return QStringLiteral("game.") + appID + QLatin1Char('.') + name;
}

std::optional<QString> api(const QString& appID)
{
    return knownValue(appID, QStringLiteral("api"), renderAPIValues());
}

std::optional<QString> identity(const QString& appID)
{
    return knownValue(appID, QStringLiteral("identity"), gpuIdentityValues());
}

std::optional<QString> profile(const QString& appID)
{
    return knownValue(appID, QStringLiteral("profile"), tuningProfileValues());
}

std::optional<qint64> fpsCap(const QString& appID)
{
    const QString fps = key(appID, QStringLiteral("fps"));
    // Presence is asked first because a 0 from the read below could not tell a missing cap from
    // one stored as 0.
    if (!Defaults::shared().contains(fps))
        return std::nullopt;
    return StoredNumbers::integerOrZero(fps);
}

void setAPI(const std::optional<QString>& api, const QString& appID)
{
    storeKnownValue(appID, QStringLiteral("api"), renderAPIValues(), api);
}

void setIdentity(const std::optional<QString>& identity, const QString& appID)
{
    storeKnownValue(appID, QStringLiteral("identity"), gpuIdentityValues(), identity);
}

void setProfile(const std::optional<QString>& profile, const QString& appID)
{
    storeKnownValue(appID, QStringLiteral("profile"), tuningProfileValues(), profile);
}

bool hasOverrides(const QString& appID)
{
    for (const QString& name : overrideNames()) {
        // One key is enough, so the search ends at the first hit; a text that api() reads as none
        // still counts.
        if (Defaults::shared().contains(key(appID, name)))
            return true;
    }
    return false;
}

void reset(const QString& appID)
{
    for (const QString& name : overrideNames())
        Defaults::shared().remove(key(appID, name));
    // This choice is not among the override names, so it needs its own removal. A game with only
    // this key set has no overrides by hasOverrides, yet reset still clears it.
    Defaults::shared().remove(key(appID, QStringLiteral("viaSteam")));
}

} // namespace GamePreferences
