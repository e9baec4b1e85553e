#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

// The coders of the system's JSON documents.
//
// Dated documents (games.json, fixes.json) write dates as ISO-8601 internet date-time text in UTC
// with whole seconds and "Z" (2025-01-31T14:05:09Z); reading accepts "Z" or a "+hh:mm" offset and
// rejects fractional seconds. Output is indented, one member per line, keys sorted.
//
// Other documents (measurements.json, programs.json) write dates as seconds since
// 2001-01-01 00:00:00 UTC and identifiers as upper-case UUID text.
namespace JsonCoding {

// Indented, sorted keys. An object or array becomes a document; a scalar is written alone.
QByteArray encodePretty(const QJsonValue& value);

// Strict parse: absent for anything that is not one complete JSON document.
std::optional<QJsonDocument> decode(const QByteArray& bytes);

QString encodeDate(const QDateTime& date);
std::optional<QDateTime> decodeDate(const QString& text);
// A JSON value that must hold a date text.
std::optional<QDateTime> decodeDate(const QJsonValue& value);

// Seconds since 2001-01-01 00:00:00 UTC.
double referenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);

// Reading a text member of a feed object: a required one must be a string; an optional one may be
// absent or null (the field stays absent), any other type is refused. False: the object is invalid.
bool readString(const QJsonObject& object, const char* key, QString& field);
bool readOptionalString(const QJsonObject& object, const char* key, std::optional<QString>& field);

// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
QString uuidText(const QUuid& uuid);

} // namespace JsonCoding
