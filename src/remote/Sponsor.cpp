/*
 * Converts sponsor announcements between JSON and Sponsor values. A document is read element by
 * element through fromJson(), and a failure in any field or element discards the whole result.
 * Writing mirrors reading, with absent optional fields left out.
 */
#include "remote/Sponsor.h"

#include "platform/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QUrl>

namespace {

using JsonCoding::readOptionalString;
using JsonCoding::readString;

// Returns whether the field is acceptable, not whether a date was found: a missing key or a null
// gives true and leaves the field unset, while a present value that does not decode gives false
// and so rejects the announcement.
bool readDate(const QJsonObject& object, const char* key, std::optional<QDateTime>& field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    field = JsonCoding::decodeDate(value);
    return field.has_value();
}

} // namespace

std::optional<Sponsor> Sponsor::fromJson(const QJsonObject& object)
{
    Sponsor s;
    const bool valid = readString(object, "id", s.id) && readString(object, "title", s.title)
        && readString(object, "text", s.text) && readString(object, "action", s.action)
        && readString(object, "url", s.url) && readOptionalString(object, "symbol", s.symbol)
        && readOptionalString(object, "tint", s.tint) && readDate(object, "startsAt", s.startsAt)
        && readDate(object, "endsAt", s.endsAt) && readOptionalString(object, "minVersion", s.minVersion);
    // Strict parsing refuses a malformed address instead of repairing it, so the text kept in
    // `url` is one QUrl accepts as written.
    if (!valid || s.url.isEmpty() || !QUrl(s.url, QUrl::StrictMode).isValid())
        return std::nullopt;
    return s;
}

QJsonObject Sponsor::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("action"), action);
    o.insert(QStringLiteral("url"), url);
    if (symbol)
        o.insert(QStringLiteral("symbol"), *symbol);
    if (tint)
        o.insert(QStringLiteral("tint"), *tint);
    if (startsAt)
        o.insert(QStringLiteral("startsAt"), JsonCoding::encodeDate(*startsAt));
    if (endsAt)
        o.insert(QStringLiteral("endsAt"), JsonCoding::encodeDate(*endsAt));
    if (minVersion)
        o.insert(QStringLiteral("minVersion"), *minVersion);
    return o;
}

std::optional<QList<Sponsor>> Sponsor::listFromJson(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    // An empty array yields an empty list, not an absent one, so callers can tell a feed without
    // announcements from an unreadable one.
    QList<Sponsor> list;
    for (const QJsonValue& element : document.array()) {
        // Checked first because toObject() turns any other kind of value into an empty object
        // without reporting it.
        if (!element.isObject())
            return std::nullopt;
        const auto sponsor = fromJson(element.toObject());
        // With three elements of which the second lacks its "id", the result is absent, not a list
        // of two.
        if (!sponsor)
            return std::nullopt;
        list.append(*sponsor);
    }
    return list;
}
