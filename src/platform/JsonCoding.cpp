/*
 * Converts between Qt's JSON, date and UUID values and the text or numbers stored in documents.
 * Decoders answer invalid input with an absent value, and the member readers answer it with false,
 * leaving the caller's field untouched. The functions share no changing state and can be called in
 * any order.
 */
#include "platform/JsonCoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {
// Seconds from 1970-01-01, where Qt's epoch begins, to 2001-01-01, both UTC.
constexpr qint64 kReferenceDateOffset = 978307200;
} // namespace

namespace JsonCoding {

QByteArray encodePretty(const QJsonValue& value)
{
    // QJsonObject keeps its keys sorted, so indented output is already in key order.
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    // Wrap the scalar in an array and take its one element back out.
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets: "[true]" has 6 bytes, and the 4 from index 1 are "true".
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QJsonDocument> decode(const QByteArray& bytes)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    return document;
}

QString encodeDate(const QDateTime& date)
{
    // Whole seconds: the fraction is dropped, not rounded.
    const qint64 ms = date.toMSecsSinceEpoch();
    // Plain division rounds towards zero, which would move dates before 1970 forward. Adding 999
    // first rounds them down: -1500 ms gives -(2499 / 1000) = -2, as 1999 ms gives 1.
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QLatin1Char('Z');
}

std::optional<QDateTime> decodeDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only the digits' layout; these types refuse values such as 30 February or
    // hour 24.
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (m.captured(7) != QLatin1String("Z")) {
        const int hours = m.captured(9).toInt();
        const int minutes = m.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // Groups 8 to 10 are filled only for a numeric offset. "-05:30" gives -(18000 + 1800) =
        // -19800 seconds.
        offsetSeconds = (hours * 3600 + minutes * 60) * (m.captured(8) == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime local(day, time, QTimeZone(offsetSeconds));
    if (!local.isValid())
        return std::nullopt;
    // The offset is taken off here: 14:05:09+02:00 becomes 12:05:09 UTC.
    return local.toUTC();
}

std::optional<QDateTime> decodeDate(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return decodeDate(value.toString());
}

double referenceSeconds(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - static_cast<double>(kReferenceDateOffset);
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounding matters because floating-point arithmetic can land just below a whole millisecond,
    // and the cast alone would then lose one.
    const double ms = std::round((seconds + static_cast<double>(kReferenceDateOffset)) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC);
}

QString uuidText(const QUuid& uuid)
{
    // QUuid writes lower-case digits, hence the conversion.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

bool readString(const QJsonObject& object, const char* key, QString& field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return false;
    field = value.toString();
    return true;
}

bool readOptionalString(const QJsonObject& object, const char* key, std::optional<QString>& field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // An absent key reads as undefined. The field is not reset here, so it must be empty
    // beforehand if absence is to show.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    field = value.toString();
    return true;
}

} // namespace JsonCoding
