/*
 * Turns a log's name into its path and hands the reading to OutsideFile, then shapes the result
 * into lines or joined text. A missing logs directory ends each read before a file is touched.
 */
#include "platform/LogLines.h"

#include "platform/OutsideFile.h"
#include "platform/Paths.h"

namespace {

// A few dozen lines of even a chatty log fit; a longer line is cut, not the read.
constexpr qint64 kLinesBudget = 1024 * 1024;

std::optional<QString> logPath(const QString& name)
{
    const std::optional<QString> logs = Paths::logsDirectory();
    if (!logs)
        return std::nullopt;
    return *logs + QLatin1Char('/') + name + QStringLiteral(".log");
}

} // namespace

namespace LogLines {

std::optional<QString> readLog(const QString& name, qint64 budget)
{
    const std::optional<QString> path = logPath(name);
    if (!path)
        return std::nullopt;
    return OutsideFile::tailText(*path, budget);
}

std::optional<QStringList> lastLines(const QString& name, int lines)
{
    const std::optional<QString> path = logPath(name);
    if (!path)
        return std::nullopt;
    return OutsideFile::lastLines(*path, lines, kLinesBudget);
}

std::optional<QString> tail(const QString& name, int lines)
{
    const std::optional<QStringList> last = lastLines(name, lines);
    if (!last)
        return std::nullopt;
    // Trimming follows the join, so it removes blanks only at the outer ends and leaves the
    // indentation of inner lines.
    return last->join(QLatin1Char('\n')).trimmed();
}

QString cleanLogTail(const QString& name, int lines)
{
    if (lines <= 0)
        return {};
    const std::optional<QString> text = readLog(name);
    if (!text)
        return {};

    // Filtering comes before counting, so noise does not use up the requested lines. splitLines
    // has already dropped the empty ones.
    QStringList kept;
    for (const QString& line : OutsideFile::splitLines(*text)) {
        if (line.startsWith(QLatin1String("[mvk-")) || line.startsWith(QLatin1Char('\t'))
            || line.contains(QLatin1String("fixme:")))
            continue;
        kept.append(line);
    }
    // Keeps the newest lines: with 5 kept and 2 wanted, it slices from index 3.
    if (kept.size() > lines)
        kept = kept.sliced(kept.size() - lines);
    return kept.join(QLatin1Char('\n'));
}

} // namespace LogLines
