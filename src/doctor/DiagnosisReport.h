#pragma once

#include "doctor/Finding.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

// The installation described in plain text for the support: the technical rows that the diagnosis
// page shows in its technical section (version, machine, performance settings, the state of
// engines, caches and services, and the data and logs folders), and the diagnosis report made of
// them and the current findings, which the diagnosis page and the error sheet copy and the problem
// report carries as its main block.
//
// Main thread only, but for measureCaches. Nothing is cached: every call reads every model and
// setting again, and technicalRows() and report() walk the shader cache and the artwork cache for
// their sizes; the window measures those off the main thread and passes them in. Nothing fails: a source that
// gives nothing has a fixed fallback text.
namespace DiagnosisReport {

struct TechnicalRow {
    QString label;
    QString value;

    bool operator==(const TechnicalRow&) const = default;
};

// The 27 rows, in the order the page and the report show them.
QList<TechnicalRow> technicalRows();

// The sizes of the two caches whose measurement walks every file: the D3DMetal shader cache and the
// artwork cache. The window measures them off the main thread and makes its rows from the result.
struct CacheSizes {
    double shaderCacheMB = 0; // 0 without a cache folder
    double artworkMB = 0; // 0 when the artwork folder cannot be listed

    bool operator==(const CacheSizes&) const = default;
};
// Walks both caches. It blocks while it walks and touches no model's state.
CacheSizes measureCaches();
// The same walk on the tool pool, awaited on the main thread.
QCoro::Task<CacheSizes> measureCachesInBackground();
// The 27 rows with cache sizes measured beforehand; technicalRows() measures them itself.
QList<TechnicalRow> technicalRows(const CacheSizes& sizes);

// "Quillfern-Diagnosebericht" over 25 "=", one line per row (the label padded with spaces to 24
// characters, a space, the value), then, when the diagnosis engine has findings, an empty line,
// "Befunde" over 25 "-" and per finding "[<severity word>] <title>" with the evidence on the next
// line after four spaces. No line feed at the end.
QString report();
// The same text for given rows and findings.
QString report(const QList<TechnicalRow>& rows, const QList<Finding>& findings);

// The word for a severity in the report: "Blockiert", "Problem", "Hinweis", "In Ordnung".
QString severityWord(Severity severity);

// The Wine server warm-up: "kalt", "wird vorgewärmt…" or "bereit", followed by " · vorgewärmt
// <time>" once it has warmed up.
QString preheaterStatus();
// The remote configuration: "eingebaute Werte (noch nicht geladen)" until one was loaded, then
// "geladen <date and time>" and " · Stand <stand>" when the document names its state.
QString configStatus();

// A moment in the user's locale as the reports write it: the date with a short month name, then
// the time in hours and minutes ("12. März 2025, 14:05").
QString dateAndTime(const QDateTime& moment);

} // namespace DiagnosisReport
