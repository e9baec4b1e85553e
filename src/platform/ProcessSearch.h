#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>

// Finding running processes by their full command line with `pgrep -f`, and reading the process
// numbers that `pgrep` and `lsof` print.
//
// ids() blocks until pgrep has answered: call it on a thread of the tool pool (ToolPool) or of a
// pool of the caller's own, never on the main thread. The rest depends on its arguments only.
namespace ProcessSearch {

enum class LetterCase { exact, ignored };

// The ids of the running processes whose full command line matches `pattern`, in pgrep's order: a
// process that has ended but is not yet collected by its parent (a zombie) is not running. The
// pattern is an extended regular expression as pgrep reads it: build it from outside text with
// ExtendedRegex::escape. Empty when none matches, or when pgrep cannot be started or has not
// answered within `limit` (it is then ended).
QList<qint32> ids(const QString& pattern, std::chrono::milliseconds limit, LetterCase letterCase = LetterCase::exact);

// The ids in pgrep's output, in its order: one whole decimal number per line (blanks around it and
// a sign allowed, 32 bits); other lines are skipped. Lines break as OutsideFile::splitLines breaks
// them.
QList<qint32> idsIn(const QString& pgrepOutput);

// The whole text as a decimal 32-bit number: an optional sign and at least one ASCII digit,
// nothing else (no blanks).
std::optional<qint32> decimalId(QStringView text);

} // namespace ProcessSearch
