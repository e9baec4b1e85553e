/*
 * Converts a fingerprint to and from its JSON record and condenses it into lines of text. Reading
 * is strict: the small decoders give an empty optional for a value of the wrong type or an unknown
 * raw value, and one such failure rejects the whole record. Writing leaves out absent optionals,
 * which reading accepts as empty, while the other keys are written every time because reading
 * requires them.
 */
#include "steam/GameFingerprint.h"

#include "platform/JsonCoding.h"

#include <QJsonArray>

#include <cmath>

namespace {

const QString middleDot = QStringLiteral(" · ");

template <typename E> QJsonArray rawValueArray(const QList<E>& cases)
{
    QJsonArray array;
    for (E item : cases)
        array.append(RawValue::toString(item));
    return array;
}

// The type is tested first because QJsonValue::toString turns a number, null or missing value into
// an empty text, which would hide the wrong type from the raw value lookup.
template <typename E> std::optional<E> decodeCase(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return RawValue::fromString<E>(value.toString());
}

// All or nothing: one unknown entry fails the list instead of being skipped. An empty array is
// valid and gives an empty list, distinct from the empty optional of a failure.
template <typename E> std::optional<QList<E>> decodeCases(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<E> cases;
    for (const QJsonValue& item : value.toArray()) {
        const std::optional<E> decoded = decodeCase<E>(item);
        if (!decoded)
            return std::nullopt;
        cases.append(*decoded);
    }
    return cases;
}

// A whole number: JSON has one number type, so 3.5 or 1e300 is refused as an integer.
std::optional<qint64> decodeInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The bound is 2^53, beyond which a double no longer holds every whole number; it also keeps
    // the cast to qint64 in range. 3.5 fails because trunc makes it 3, and 1e300 is whole but
    // fails the bound.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    return qint64(number);
}

// Absent or null give an empty optional; another type than the one asked for fails.
template <typename T, typename Decode>
bool decodeOptional(const QJsonObject& object, const QString& key, std::optional<T>& out, Decode decode)
{
    // QJsonObject::value returns an undefined value for a missing key, so absence and an explicit
    // null take the same successful path.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    // After a failure the target is empty, just as for an absent key, so only the returned bool
    // tells the two apart.
    out = decode(value);
    return out.has_value();
}

std::optional<QString> decodeString(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

bool GameFingerprint::hasAnyDLSS() const
{
    return std::any_of(upscalers.cbegin(), upscalers.cend(), isDLSS);
}

bool GameFingerprint::hasFrameGeneration() const
{
    return upscalers.contains(Upscaler::dlssFrameGeneration);
}

bool GameFingerprint::hasFSRFrameGeneration() const
{
    return upscalers.contains(Upscaler::fsrFrameGeneration);
}

// The engine always comes first and the API only when one is known. FSR frame generation takes
// precedence over DLSS, so a game with both gets only the frame generation text; a Unity game with
// neither and no default API reads just "Unity".
QString GameFingerprint::summary() const
{
    QStringList parts {displayName(engine)};
    if (defaultAPI)
        parts.append(displayName(*defaultAPI));
    if (hasFSRFrameGeneration())
        parts.append(QStringLiteral("Zwischenbilder möglich"));
    else if (hasAnyDLSS())
        parts.append(QStringLiteral("Upscaling möglich"));
    return parts.join(middleDot);
}

QString GameFingerprint::shortSummary() const
{
    // Without a default API the full engine name stands alone: Unreal 5 then reads "Unreal Engine
    // 5", and DLSS is not mentioned even if the game ships it.
    if (!defaultAPI)
        return displayName(engine);
    QString text = shortName(engine) + middleDot + shortName(*defaultAPI);
    if (hasAnyDLSS())
        text += QStringLiteral(" · DLSS");
    return text;
}

QJsonObject GameFingerprint::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("engine"), RawValue::toString(engine));
    object.insert(QStringLiteral("availableAPIs"), rawValueArray(availableAPIs));
    if (defaultAPI)
        object.insert(QStringLiteral("defaultAPI"), RawValue::toString(*defaultAPI));
    object.insert(QStringLiteral("upscalers"), rawValueArray(upscalers));
    if (executablePath)
        object.insert(QStringLiteral("executablePath"), *executablePath);
    object.insert(QStringLiteral("is64Bit"), is64Bit);
    if (unrealProject)
        object.insert(QStringLiteral("unrealProject"), *unrealProject);
    object.insert(QStringLiteral("shipsAgilitySDK"), shipsAgilitySDK);
    if (anticheat)
        object.insert(QStringLiteral("anticheat"), *anticheat);
    object.insert(QStringLiteral("scanVersion"), scanVersion);
    object.insert(QStringLiteral("takenAt"), JsonCoding::encodeDate(takenAt));
    object.insert(QStringLiteral("executableSize"), executableSize);
    return object;
}

std::optional<GameFingerprint> GameFingerprint::fromJson(const QJsonObject& object)
{
    GameFingerprint fingerprint;

    // Every required value is decoded before anything is judged. A missing key arrives as
    // undefined and fails its decoder, so the one test below covers missing and malformed values
    // alike.
    const std::optional<GameEngineKind> engine = decodeCase<GameEngineKind>(object.value(QStringLiteral("engine")));
    const std::optional<QList<RenderAPI>> apis = decodeCases<RenderAPI>(object.value(QStringLiteral("availableAPIs")));
    const std::optional<QList<Upscaler>> upscalers = decodeCases<Upscaler>(object.value(QStringLiteral("upscalers")));
    // The two booleans stay raw JSON values until their type is checked, since toBool would
    // quietly turn a missing key into false.
    const QJsonValue is64Bit = object.value(QStringLiteral("is64Bit"));
    const QJsonValue agility = object.value(QStringLiteral("shipsAgilitySDK"));
    const std::optional<qint64> scanVersion = decodeInteger(object.value(QStringLiteral("scanVersion")));
    const std::optional<QDateTime> takenAt = JsonCoding::decodeDate(object.value(QStringLiteral("takenAt")));
    const std::optional<qint64> size = decodeInteger(object.value(QStringLiteral("executableSize")));
    if (!engine || !apis || !upscalers || !is64Bit.isBool() || !agility.isBool() || !scanVersion || !takenAt || !size)
        return std::nullopt;
    // decodeInteger lets through values up to 2^53, but the field is an int: 3000000000 would pass
    // there and not fit here.
    if (*scanVersion < std::numeric_limits<int>::min() || *scanVersion > std::numeric_limits<int>::max())
        return std::nullopt;

    fingerprint.engine = *engine;
    fingerprint.availableAPIs = *apis;
    fingerprint.upscalers = *upscalers;
    fingerprint.is64Bit = is64Bit.toBool();
    fingerprint.shipsAgilitySDK = agility.toBool();
    fingerprint.scanVersion = int(*scanVersion);
    fingerprint.takenAt = *takenAt;
    fingerprint.executableSize = *size;

    // The chain stops at the first optional of the wrong type. The fingerprint is then partly
    // filled, but it is local and is dropped with the return below.
    const bool optionalsFit
        = decodeOptional(object, QStringLiteral("defaultAPI"), fingerprint.defaultAPI, decodeCase<RenderAPI>)
        && decodeOptional(object, QStringLiteral("executablePath"), fingerprint.executablePath, decodeString)
        && decodeOptional(object, QStringLiteral("unrealProject"), fingerprint.unrealProject, decodeString)
        && decodeOptional(object, QStringLiteral("anticheat"), fingerprint.anticheat, decodeString);
    if (!optionalsFit)
        return std::nullopt;
    return fingerprint;
}
