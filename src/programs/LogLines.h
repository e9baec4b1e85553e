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

// The whole text of "<Logs>/<name>.log"; none when there is no data root or the log is missing,
// cannot be read or is not valid UTF-8.
std::optional<QString> readLog(const QString& name);

// The last `lines` lines of "<Logs>/<name>.log" that say something about the failure, joined with
// "\n" (no newline at the end). Left out: empty lines, MoltenVK's own lines ("[mvk-…"), the
// continuation lines that begin with a tab, and every line with "fixme:", which Wine writes by
// the thousand. The empty text when the log is missing, cannot be read or is not valid UTF-8.
// Touches no shared state; reads the whole log.
QString cleanLogTail(const QString& name, int lines);

} // namespace LogLines
