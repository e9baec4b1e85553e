/*
 * Converts the update feed between JSON and a Release. Parsing runs in two steps, bytes to object
 * and object to fields, and gives either a whole Release or nothing, so callers never see a
 * half-filled one.
 */
#include "remote/Release.h"

#include "platform/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QUrl>

using JsonCoding::readOptionalString;
using JsonCoding::readString;

std::optional<Release> Release::fromJson(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

std::optional<Release> Release::fromJson(const QJsonObject& object)
{
    Release r;
    const bool valid = readString(object, "version", r.version) && readString(object, "build", r.build)
        && readString(object, "date", r.date) && readString(object, "url", r.url)
        && readString(object, "sha256", r.sha256)
        && readOptionalString(object, "minimumSystemVersion", r.minimumSystemVersion)
        && readOptionalString(object, "notes", r.notes);
    // Strict mode refuses malformed text instead of repairing it. Only the form is checked: a
    // relative text such as "app.dmg" passes, and neither scheme nor host is looked at here.
    if (!valid || r.url.isEmpty() || !QUrl(r.url, QUrl::StrictMode).isValid())
        return std::nullopt;
    return r;
}

QJsonObject Release::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("version"), version);
    o.insert(QStringLiteral("build"), build);
    o.insert(QStringLiteral("date"), date);
    o.insert(QStringLiteral("url"), url);
    o.insert(QStringLiteral("sha256"), sha256);
    // An absent optional leaves its key out, while a present but empty text is still written as an
    // empty string.
    if (minimumSystemVersion)
        o.insert(QStringLiteral("minimumSystemVersion"), *minimumSystemVersion);
    if (notes)
        o.insert(QStringLiteral("notes"), *notes);
    return o;
}
