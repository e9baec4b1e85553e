#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Reading the logs that Windows programs and installers leave under Logs.
namespace LogLines {

// The non-empty lines of `text`, in order. Lines break at LF, CR, CR LF, vertical tab, form feed,
// U+0085, U+2028 and U+2029.
QStringList split(QStringView text);

// Logs can be huge (a game that writes for hours) or not a file at all (a pipe, a link put in a
// log's place): every read here goes through OutsideFile, takes only a regular file, reads from
// the end within a budget, and keeps invalid UTF-8 as U+FFFD.

// The text of the last `budget` bytes of "<Logs>/<name>.log" (the whole text when it is smaller;
// otherwise from the first line that begins within the budget); none when there is no data root
// or the log is missing, not a regular file or cannot be read.
std::optional<QString> readLog(const QString& name, qint64 budget = 16LL * 1024 * 1024);

// The last `lines` non-empty lines of "<Logs>/<name>.log", read from its end within a budget
// that fits a few dozen lines; none as for readLog.
std::optional<QStringList> lastLines(const QString& name, int lines);

// The last `lines` lines of "<Logs>/<name>.log" that say something about the failure, joined with
// "\n" (no newline at the end). Left out: empty lines, MoltenVK's own lines ("[mvk-…"), the
// continuation lines that begin with a tab, and every line with "fixme:", which Wine writes by
// the thousand. The empty text when the log is missing or cannot be read. Touches no shared
// state; reads the log's end (readLog's budget).
QString cleanLogTail(const QString& name, int lines);

} // namespace LogLines
