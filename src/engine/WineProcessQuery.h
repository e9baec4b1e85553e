#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

// Which running processes belong to a Wine prefix. `pgrep -f` finds the candidates by their command
// line, `lsof` tells which of them belong to the prefix: those holding a file inside the prefix
// folder, and every Wine process of the prefix's own Wine server, which maps that server's shared
// memory from the server's folder. The second matters because Linux Wine runs a program started by
// its host path (a game in a library outside the prefix, behind a link or on another drive) with
// its working folder wherever it was started, so such a program often holds no file in the prefix.
namespace WineProcessQuery {

// A tool run that has not ended after this many seconds (a safety cut-off: Timing::cutOff, not the
// test scale) is cut off and counts as empty output, so a stalled `pgrep` or `lsof` (for example
// on an unresponsive network volume) makes the query answer "none" instead of hanging its caller.
inline constexpr double toolTimeLimit = 10.0;

// The processes whose full command line matches `pattern` and that have at least one open file at
// or below the folder `prefix` or in the folder of the prefix's Wine server (see serverFolderName). The pattern is an extended regular expression as `pgrep -f` reads
// it; build patterns from file names with ExtendedRegex::escape. A prefix reached through symbolic
// links is resolved first, because `lsof` prints real paths. The tools run on a thread of the tool
// pool (ToolPool); the caller is resumed on its own thread. Never fails: an empty set means none was found.
QCoro::Task<QSet<qint32>> ids(QString pattern, QString prefix);

// The same query on the calling thread, which waits for the tools: for work that already runs on a
// thread of the tool pool, never for the main thread.
QSet<qint32> idsNow(const QString& pattern, const QString& prefix);

// Reads `lsof -Fpn` field output: the ids of the processes with a name line equal to `prefixPath` or
// beginning with `prefixPath` followed by "/", or, when `serverFolder` is given, with a name line
// that has `serverFolder` as one of its folders (or as its last component). Name lines before any
// process line, or after one whose number does not parse, are ignored. Depends on its arguments only.
QSet<qint32> idsIn(const QString& lsofOutput, const QString& prefixPath, const QString& serverFolder = {});

// The name of the folder in which Wine's server keeps the socket and shared memory of the prefix
// `prefix`: "server-<device>-<inode>" of the prefix folder, both in lower-case hexadecimal, as Wine
// names it whatever parent folder it keeps it in. Empty when the prefix cannot be read. A prefix
// reached through links is the folder it leads to, as it is for Wine.
QString serverFolderName(const QString& prefix);

} // namespace WineProcessQuery
