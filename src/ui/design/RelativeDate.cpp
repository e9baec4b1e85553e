#include "ui/design/RelativeDate.h"

#include <array>
#include <functional>

namespace {

enum class Unit { year, month, week, day, hour, minute, second };

struct Words {
    const char* one; // "Tag": "vor 1 Tag", "in 1 Tag"
    const char* pastMany; // "Tagen": "vor 3 Tagen"
    const char* futureMany; // "Tagen": "in 3 Tagen"
};

Words words(Unit unit)
{
    switch (unit) {
    case Unit::year:
        return {"Jahr", "Jahren", "Jahren"};
    case Unit::month:
        return {"Monat", "Monaten", "Monaten"};
    case Unit::week:
        return {"Woche", "Wochen", "Wochen"};
    case Unit::day:
        return {"Tag", "Tagen", "Tagen"};
    case Unit::hour:
        return {"Stunde", "Stunden", "Stunden"};
    case Unit::minute:
        return {"Minute", "Minuten", "Minuten"};
    case Unit::second:
        return {"Sekunde", "Sekunden", "Sekunden"};
    }
    return {"", "", ""};
}

// The unit's own name for this distance, if German has one.
QString name(Unit unit, qint64 count)
{
    switch (unit) {
    case Unit::year:
        if (count == -1)
            return QStringLiteral("letztes Jahr");
        if (count == 1)
            return QStringLiteral("nächstes Jahr");
        break;
    case Unit::month:
        if (count == -1)
            return QStringLiteral("letzten Monat");
        if (count == 1)
            return QStringLiteral("nächsten Monat");
        break;
    case Unit::week:
        if (count == -1)
            return QStringLiteral("letzte Woche");
        if (count == 1)
            return QStringLiteral("nächste Woche");
        break;
    case Unit::day:
        if (count == -2)
            return QStringLiteral("vorgestern");
        if (count == -1)
            return QStringLiteral("gestern");
        if (count == 1)
            return QStringLiteral("morgen");
        if (count == 2)
            return QStringLiteral("übermorgen");
        break;
    default:
        break;
    }
    return {};
}

QString said(Unit unit, qint64 count)
{
    if (const QString named = name(unit, count); !named.isEmpty())
        return named;
    const Words w = words(unit);
    const qint64 n = count < 0 ? -count : count;
    const char* noun = n == 1 ? w.one : (count < 0 ? w.pastMany : w.futureMany);
    return QStringLiteral("%1 %2 %3")
        .arg(count < 0 ? QStringLiteral("vor") : QStringLiteral("in"))
        .arg(n)
        .arg(QString::fromUtf8(noun));
}

} // namespace

namespace RelativeDate {

QString named(const QDateTime& date, const QDateTime& now)
{
    const QDateTime from = now.toLocalTime();
    const QDateTime to = date.toLocalTime();
    const int sign = to < from ? -1 : 1;
    // Whether `moved` has not yet passed `to`, looking from `from` in the direction of `to`.
    const auto within = [&](const QDateTime& moved) { return sign < 0 ? moved >= to : moved <= to; };

    // The largest whole count of a calendar step that still stays within the distance; the
    // reference then moves by it. Counting from the largest unit down, as a calendar does.
    QDateTime reference = from;
    const auto whole = [&](const std::function<QDateTime(const QDateTime&, qint64)>& step) -> qint64 {
        qint64 count = 0;
        while (within(step(reference, sign * (count + 1))))
            ++count;
        reference = step(reference, sign * count);
        return sign * count;
    };

    const std::array<std::pair<Unit, std::function<QDateTime(const QDateTime&, qint64)>>, 4> calendarUnits {{
        {Unit::year, [](const QDateTime& d, qint64 n) { return d.addYears(int(n)); }},
        {Unit::month, [](const QDateTime& d, qint64 n) { return d.addMonths(int(n)); }},
        {Unit::week, [](const QDateTime& d, qint64 n) { return d.addDays(7 * n); }},
        {Unit::day, [](const QDateTime& d, qint64 n) { return d.addDays(n); }},
    }};
    for (const auto& [unit, step] : calendarUnits) {
        // Years and months are counted one step at a time, which stays short: dates far apart
        // are said in years.
        if (const qint64 count = whole(step); count != 0)
            return said(unit, count);
    }

    const qint64 seconds = reference.secsTo(to);
    if (const qint64 hours = seconds / 3600; hours != 0)
        return said(Unit::hour, hours);
    if (const qint64 minutes = seconds / 60; minutes != 0)
        return said(Unit::minute, minutes);
    if (seconds != 0)
        return said(Unit::second, seconds);
    return QStringLiteral("jetzt");
}

} // namespace RelativeDate
