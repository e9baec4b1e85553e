/*
 * Finds a named log in the engine's log folder and reads its end through OutsideFile. cleanLogTail
 * builds on readLog and split, then filters; lastLines goes to the file directly with a smaller
 * budget.
 */
#include "programs/LogLines.h"

#include "engine/EngineManager.h"

#include "platform/OutsideFile.h"

namespace {

// A few dozen lines of even a chatty log fit; a longer line is cut, not the read.
constexpr qint64 kLinesBudget = 1024 * 1024;

std::optional<QString> logPath(const QString& name)
{
    const std::optional<QString> logs = EngineManager::logsDirectory();
    if (!logs)
        return std::nullopt;
    return *logs + QLatin1Char('/') + name + QStringLiteral(".log");
}

} // namespace

namespace LogLines {

QStringList split(QStringView text)
{
    return OutsideFile::splitLines(text);
}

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

// Filters before it counts, so noise at the end does not use up the requested lines; fewer come
// back when the text read holds fewer useful ones.
QString cleanLogTail(const QString& name, int lines)
{
    if (lines <= 0)
        return {};
    const std::optional<QString> text = readLog(name);
    if (!text)
        return {};

    QStringList kept;
    for (const QString& line : split(*text)) {
        if (line.startsWith(QLatin1String("[mvk-")) || line.startsWith(QLatin1Char('\t'))
            || line.contains(QLatin1String("fixme:")))
            continue;
        kept.append(line);
    }
    // With 50 lines kept and 40 wanted, sliced(10) drops the oldest ten.
    if (kept.size() > lines)
        kept = kept.sliced(kept.size() - lines);
    return kept.join(QLatin1Char('\n'));
}

} // namespace LogLines
