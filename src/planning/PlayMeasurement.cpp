/*
 * Converts a play measurement to a JSON object and back. Both directions spell out the same nine
 * keys, so renaming one on a single side makes everything already written unreadable. Reading is
 * all or nothing: two small helpers turn a missing or wrongly typed key into an empty optional,
 * and a single empty one rejects the whole record instead of filling in a default.
 */
#include "planning/PlayMeasurement.h"

#include "platform/JsonCoding.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// A missing key yields an undefined value, which is not a string either, so absence and a wrong
// type end in the same empty result.
std::optional<QString> text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<double> number(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

} // namespace

QJsonValue PlayMeasurement::toJson() const
{
    return QJsonObject {
        {"id", JsonCoding::uuidText(id)},
        {"appID", appID},
        {"date", JsonCoding::referenceSeconds(date)},
        {"configuration", configuration},
        {"configurationLabel", configurationLabel},
        {"median", median},
        {"percentile20", percentile20},
        {"sampleCount", sampleCount},
        {"minutes", minutes},
    };
}

std::optional<PlayMeasurement> PlayMeasurement::fromJson(const QJsonValue& json)
{
    // QUuid::fromString also takes text in braces and answers malformed text with a null id rather
    // than an error, so the bare 8-4-4-4-12 layout is checked first.
    static const QRegularExpression uuidForm(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto id = text(object, "id");
    const auto appID = text(object, "appID");
    const auto date = number(object, "date");
    const auto configuration = text(object, "configuration");
    const auto label = text(object, "configurationLabel");
    const auto median = number(object, "median");
    const auto percentile20 = number(object, "percentile20");
    const auto sampleCount = number(object, "sampleCount");
    const auto minutes = number(object, "minutes");
    if (!id || !uuidForm.match(*id).hasMatch() || !appID || !date || !configuration || !label || !median
        || !percentile20 || !sampleCount || !minutes)
        return std::nullopt;
    // Beyond about 3000 years either side of 2001 no date is meant, and the conversion would overflow.
    if (std::abs(*date) > 1e11)
        return std::nullopt;
    // JSON numbers arrive as doubles: 12.0 passes, 12.5 fails the truncation test. The range has
    // to be checked before the cast below, since converting a double that int cannot hold is
    // undefined.
    if (*sampleCount != std::trunc(*sampleCount) || *sampleCount < std::numeric_limits<int>::min()
        || *sampleCount > std::numeric_limits<int>::max())
        return std::nullopt;
    // The values are matched by position, so they must follow the struct's field order; swapping
    // two of the doubles would still compile.
    return PlayMeasurement {QUuid::fromString(*id), *appID, JsonCoding::fromReferenceSeconds(*date), *configuration,
        *label, *median, *percentile20, int(*sampleCount), *minutes};
}
