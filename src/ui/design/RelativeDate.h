#pragma once

#include <QDateTime>
#include <QString>

// Dates said relative to now, in German, as the window's texts say them: "gestern", "vor 3 Tagen",
// "letzte Woche", "in 2 Stunden". One table of our own, so the wording does not depend on which
// translations the desktop happens to have installed.
namespace RelativeDate {

// The named form with whole words: the distance is split into calendar units in the local time
// zone (years, months, weeks, days, hours, minutes, seconds) and the largest unit that is not zero
// is said, by its own name where German has one ("gestern", "vorgestern", "morgen", "übermorgen",
// "letzte Woche", "letzten Monat", "letztes Jahr" and their future forms), otherwise with its
// number ("vor 1 Stunde", "in 5 Minuten"). Less than a second apart is "jetzt".
QString named(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());

} // namespace RelativeDate
