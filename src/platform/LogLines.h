#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Reading the logs that Wine, Steam, games and installers leave under "<data root>/Logs" (see
// Paths::logsDirectory). Logs can be huge (a game that writes for hours) or not a file at all (a
// pipe, a link put in a log's place): every read here goes through OutsideFile, takes only a
// regular file, reads from the end within a budget, and keeps invalid UTF-8 as U+FFFD. Lines break
// as OutsideFile::splitLines breaks them. Touches no shared state: may run on a worker thread.
namespace LogLines {

// The text of the last `budget` bytes of "<Logs>/<name>.log" (the whole text when it is smaller;
// otherwise from the first line that begins within the budget); none when there is no data root
// or the log is missing, not a regular file or cannot be read.
std::optional<QString> readLog(const QString& name, qint64 budget = 16LL * 1024 * 1024);

// The last `lines` non-empty lines of "<Logs>/<name>.log", read from its end within a budget
// that fits a few dozen lines; none as for readLog.
std::optional<QStringList> lastLines(const QString& name, int lines);

// The same lines joined with "\n", blanks at both ends of the result trimmed: the log's tail as a
// failure shows it. The empty text for an empty log; none as for readLog.
std::optional<QString> tail(const QString& name, int lines);

// The last `lines` lines of "<Logs>/<name>.log" that say something about the failure, joined with
// "\n" (no newline at the end). Left out: empty lines, MoltenVK's own lines ("[mvk-…"), the
// continuation lines that begin with a tab, and every line with "fixme:", which Wine writes by
// the thousand. The empty text when the log is missing or cannot be read. Reads the log's end
// (readLog's budget).
QString cleanLogTail(const QString& name, int lines);

} // namespace LogLines
