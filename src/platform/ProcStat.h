#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The kernel's one-line status of a process, /proc/<pid>/stat, read by the process search, the
// detached processes and the play-session monitor.
namespace ProcStat {

// The line's fields from the third (the state letter) on, so that field N of the line is element
// N - 3. The second field, the program's name in brackets, may hold blanks and brackets itself:
// the fields are counted from its last ")". Empty when `statFile` cannot be read or holds no such
// line.
QList<QByteArray> fieldsFromState(const QString& statFile);

// The usual place of a process's line.
QString path(qint64 pid);

} // namespace ProcStat
