#include "remote/Release.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QUrl>

namespace {

bool readRequired(const QJsonObject& object, const char* key, QString& field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return false;
    field = value.toString();
    return true;
}

// Absent and null leave the field absent; any other type makes the feed invalid.
bool readOptional(const QJsonObject& object, const char* key, std::optional<QString>& field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    field = value.toString();
    return true;
}

} // namespace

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
    const bool valid = readRequired(object, "version", r.version) && readRequired(object, "build", r.build)
        && readRequired(object, "date", r.date) && readRequired(object, "url", r.url)
        && readRequired(object, "sha256", r.sha256)
        && readOptional(object, "minimumSystemVersion", r.minimumSystemVersion)
        && readOptional(object, "notes", r.notes);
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
    if (minimumSystemVersion)
        o.insert(QStringLiteral("minimumSystemVersion"), *minimumSystemVersion);
    if (notes)
        o.insert(QStringLiteral("notes"), *notes);
    return o;
}
