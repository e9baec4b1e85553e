/*
 * Narrows the processes matching a command-line pattern down to those whose open files tie them to
 * one prefix. ids() moves idsNow() to a pool thread; idsNow() locates lsof and calls query(),
 * which collects the candidates, runs lsof once over them all and hands its text to idsIn(). No
 * state is kept between calls.
 */
#include "engine/WineProcessQuery.h"

#include "platform/OutsideFile.h"
#include "platform/ProcessSearch.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"
#include "platform/ToolPool.h"
#include "platform/ToolRun.h"

#include <QCoro/QCoroFuture>
#include <QFile>

#include <chrono>
#include <cstdlib>
#include <optional>

#include <sys/stat.h>

namespace {

// A tool's standard output as text; the empty text when it could not be started or was cut off.
// The exit status is not looked at.
QString output(const QString& executable, const QStringList& arguments, std::chrono::milliseconds limit)
{
    const std::optional<ToolRun::Ended> ended = ToolRun::run(executable, arguments, limit);
    return ended ? QString::fromUtf8(ended->standardOutput) : QString();
}

// Resolves symbolic links the way `lsof` reports paths; the path as given when that fails.
QString resolvedPath(const QString& path)
{
    // With a null buffer realpath() allocates the result itself, so it must be freed once
    // decodeName() has copied it.
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return path;
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

QSet<qint32> query(const QString& lsof, const QString& pattern, const QString& prefix, std::chrono::milliseconds limit)
{
    QStringList ids;
    for (const qint32 id : ProcessSearch::ids(pattern, limit))
        ids.append(QString::number(id));
    // Without candidates -p would get an empty list.
    if (ids.isEmpty())
        return {};
    // Each field comes on its own line behind its letter: p12 opens process 12, and the n lines
    // that follow name its files.
    const QString files = output(
        lsof, {QStringLiteral("-a"), QStringLiteral("-p"), ids.join(QLatin1Char(',')), QStringLiteral("-Fpn")}, limit);
    // The server folder needs no resolved path, since stat() follows links itself.
    return WineProcessQuery::idsIn(files, resolvedPath(prefix), WineProcessQuery::serverFolderName(prefix));
}

} // namespace

namespace WineProcessQuery {

QCoro::Task<QSet<qint32>> ids(QString pattern, QString prefix)
{
    // A named future: g++ 12 destroys a temporary in a co_await operand twice.
    QFuture<QSet<qint32>> found = ToolPool::run([pattern, prefix] { return idsNow(pattern, prefix); });
    co_return co_await found;
}

QSet<qint32> idsNow(const QString& pattern, const QString& prefix)
{
    const QString lsof = SystemTools::path(QStringLiteral("lsof"));
    return query(lsof, pattern, prefix, Timing::cutOff(toolTimeLimit));
}

QSet<qint32> idsIn(const QString& lsofOutput, const QString& prefixPath, const QString& serverFolder)
{
    const QString serverComponent = QLatin1Char('/') + serverFolder;
    const auto inServerFolder = [&](QStringView name) {
        // An empty name would leave only "/" to search for, which a path ending in a slash would
        // match.
        if (serverFolder.isEmpty())
            return false;
        // Only a whole component counts: "server-1-a" is found in "/tmp/server-1-a/x" but not in
        // "/tmp/server-1-ab", where the search goes on.
        for (qsizetype at = name.indexOf(serverComponent); at >= 0; at = name.indexOf(serverComponent, at + 1)) {
            const qsizetype end = at + serverComponent.size();
            if (end == name.size() || name[end] == u'/')
                return true;
        }
        return false;
    };
    QSet<qint32> result;
    std::optional<qint32> current;
    for (const QString& line : OutsideFile::splitLines(lsofOutput)) {
        const QStringView rest = QStringView(line).sliced(1);
        if (line.front() == u'p') {
            // A number that does not parse clears the id, so the names after it are not credited
            // to the previous process.
            current = ProcessSearch::decimalId(rest);
        } else if (line.front() == u'n' && current) {
            // The slash test keeps "/a/pfx2/f" from counting as inside "/a/pfx".
            if (rest == prefixPath
                || (rest.size() > prefixPath.size() && rest.startsWith(prefixPath) && rest[prefixPath.size()] == u'/')
                || inServerFolder(rest))
                result.insert(*current);
        }
    }
    return result;
}

QString serverFolderName(const QString& prefix)
{
    struct stat info {};
    if (prefix.isEmpty() || ::stat(QFile::encodeName(prefix).constData(), &info) != 0)
        return {};
    // Device 2049 and inode 255 give "server-801-ff".
    return QStringLiteral("server-%1-%2")
        .arg(QString::number(qulonglong(info.st_dev), 16), QString::number(qulonglong(info.st_ino), 16));
}

} // namespace WineProcessQuery
