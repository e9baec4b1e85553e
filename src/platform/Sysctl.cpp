/*
 * Answers a fixed set of named kernel values by reading /proc and /sys through SystemRoot.
 * string() and integer() match the name and pick the file; procField() extracts one labelled line,
 * while cpuCount() reads a CPU list and has countCpuList() add it up. A file that cannot be read
 * or text that does not parse comes back as nullopt rather than as zero, so callers can tell
 * "unknown" from a number.
 */
#include "platform/Sysctl.h"

#include "platform/SystemRoot.h"

#include <QRegularExpression>

namespace {

// The value of the first "<key> : value" line of a /proc file.
std::optional<QString> procField(const QString& file, const QString& key)
{
    const std::optional<QStringList> lines = SystemRoot::readLines(SystemRoot::path(file));
    if (!lines)
        return std::nullopt;
    for (const QString& line : *lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // The line is split at its first colon, so a value may contain colons itself.
        // /proc/cpuinfo repeats its keys for each processor, and the first match is enough.
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

std::optional<qint64> cpuCount(const QString& file)
{
    const std::optional<QString> list = SystemRoot::readLine(file);
    if (!list)
        return std::nullopt;
    const std::optional<int> count = Sysctl::countCpuList(*list);
    if (!count)
        return std::nullopt;
    return *count;
}

} // namespace

namespace Sysctl {

std::optional<int> countCpuList(const QString& list)
{
    static const QRegularExpression range(QStringLiteral("^(\\d+)(?:-(\\d+))?$"));
    if (list.trimmed().isEmpty())
        return std::nullopt;
    int count = 0;
    for (const QString& part : list.trimmed().split(QLatin1Char(','))) {
        // One malformed part rejects the whole list, so a trailing comma as in "0-3," gives none
        // instead of a partial count.
        const QRegularExpressionMatch m = range.match(part.trimmed());
        if (!m.hasMatch())
            return std::nullopt;
        const int first = m.captured(1).toInt();
        const int last = m.captured(2).isEmpty() ? first : m.captured(2).toInt();
        if (last < first)
            return std::nullopt;
        // Both ends are included: "0-7,16-23" adds 7 - 0 + 1 = 8 and 23 - 16 + 1 = 8, giving 16. A
        // single number such as "5" has first equal to last and adds 1.
        count += last - first + 1;
    }
    return count;
}

std::optional<QString> string(const QString& name)
{
    if (name == QLatin1String("machdep.cpu.brand_string")) {
        const std::optional<QString> model = procField(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name"));
        if (model && !model->isEmpty())
            return model;
    }
    return std::nullopt;
}

std::optional<qint64> integer(const QString& name)
{
    if (name == QLatin1String("hw.perflevel0.logicalcpu"))
        return cpuCount(QStringLiteral("/sys/devices/cpu_core/cpus"));
    if (name == QLatin1String("hw.perflevel1.logicalcpu"))
        return cpuCount(QStringLiteral("/sys/devices/cpu_atom/cpus"));
    if (name == QLatin1String("hw.logicalcpu"))
        return cpuCount(QStringLiteral("/sys/devices/system/cpu/online"));
    if (name == QLatin1String("hw.memsize")) {
        // "MemTotal:       16299952 kB"
        const std::optional<QString> total = procField(QStringLiteral("/proc/meminfo"), QStringLiteral("MemTotal"));
        if (!total)
            return std::nullopt;
        const QStringList parts = total->split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        // value() returns an empty string for a missing part, which fails the conversion or the
        // unit check below instead of reading out of range. For the line above, 16299952 * 1024
        // gives 16691150848 bytes.
        const qint64 kilobytes = parts.value(0).toLongLong(&ok);
        if (!ok || kilobytes <= 0 || parts.value(1) != QLatin1String("kB"))
            return std::nullopt;
        return kilobytes * 1024;
    }
    return std::nullopt;
}

} // namespace Sysctl
