#pragma once

#include "doctor/DiagnosisReport.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The problem report: lets the user send the maker a description of a problem together with a
// technical report, without the application sending anything itself. The report goes on the
// clipboard and a mail draft to the support address opens in the user's mail program; its body
// asks the user to describe the problem and paste the report.
//
// Main thread only (a user action). Reads at most the three newest logs, each whole; keeps no state.
namespace Feedback {

// The report on the clipboard (replacing what was there) and a mail draft opened through the
// workspace: to the support address, subject "Quillfern <version> (<build>) – <subject>" and the
// fixed German body. When that address cannot be formed, the support mail address of the version
// facts opens instead. `subject` is "Problem" for the report commands and "Fehler" for the error
// sheet, which passes the shown message as `extra`.
void compose(const QString& subject, const std::optional<QString>& extra = std::nullopt);

// The same, with the two cache sizes of the report measured on the tool pool first, so that the
// window does not stall on a large shader cache; clipboard and draft follow when the walk ends.
// What the window's report commands use. Never fails.
QCoro::Task<> composeMeasured(QString subject, std::optional<QString> extra = std::nullopt);

// The report: a dated head ("Quillfern-Bericht"), the diagnosis report, the extra text under
// "Zusätzliche Angaben" when it is given and not empty, and under "Letzte Protokolle" the last 30
// non-empty lines of each of the three most recently changed logs. Sections are separated by one
// empty line. The report promises to hold no personal data, so the user's home folder is written
// as "~" wherever it appears in it.
QString fullReport(const std::optional<QString>& extra = std::nullopt);
// The same with the cache sizes measured beforehand.
QString fullReport(const std::optional<QString>& extra, const DiagnosisReport::CacheSizes& sizes);

} // namespace Feedback
