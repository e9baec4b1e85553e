/*
 * Reports the system version and the processor name, with overrides that tests can set.
 * osMajorVersion() is a fixed number apart from its override, while osVersion() and
 * processorName() ask the machine. Versions pass through majorMinor(), which reduces them to two
 * numbers. The integer override is an atomic; the text overrides share a mutex, held just long
 * enough to copy or replace a value, so no file is read under the lock.
 */
#include "platform/SystemInfo.h"

#include "platform/SystemRoot.h"

#include <atomic>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

// 0: no override.
std::atomic<int> g_override {0};

struct Overrides {
    QMutex mutex;
    std::optional<QString> osRelease;
    std::optional<QString> cpuinfoPath;
};

Overrides& overrides()
{
    static Overrides instance;
    return instance;
}

} // namespace

namespace SystemInfo {

int osMajorVersion()
{
    const int version = g_override.load();
    // Zero and negative overrides both fall back to 14, which is why storing 0 is enough to clear
    // the override.
    return version > 0 ? version : 14;
}

void setOSMajorVersionForTesting(std::optional<int> version)
{
    g_override.store(version.value_or(0));
}

std::optional<QString> majorMinor(const QString& version)
{
    // Anchored at the start only, so whatever follows the second number is ignored:
    // "6.1.0-18-amd64" gives "6.1".
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = pattern.match(version);
    if (!match.hasMatch())
        return std::nullopt;
    // Leading zeros go, as a number written out would have none.
    const QString major = QString::number(match.captured(1).toULongLong());
    // The minor part is a number, not a decimal fraction: "24.04" becomes "24.4", and "12" becomes
    // "12.0".
    const QString minor
        = match.captured(2).isEmpty() ? QStringLiteral("0") : QString::number(match.captured(2).toULongLong());
    return major + QLatin1Char('.') + minor;
}

QString osVersion()
{
    std::optional<QString> release;
    {
        Overrides& o = overrides();
        QMutexLocker lock(&o.mutex);
        release = o.osRelease;
    }
    if (!release)
        release = QSysInfo::productVersion();
    // Rolling distributions name no version; the kernel always has one.
    if (const auto version = majorMinor(*release))
        return *version;
    // Reached when the release text does not begin with a digit, a text set by a test included;
    // "0.0" remains if the kernel version does not parse either.
    return majorMinor(QSysInfo::kernelVersion()).value_or(QStringLiteral("0.0"));
}

std::optional<QString> processorName()
{
    QString path = QStringLiteral("/proc/cpuinfo");
    {
        Overrides& o = overrides();
        QMutexLocker lock(&o.mutex);
        if (o.cpuinfoPath)
            path = *o.cpuinfoPath;
    }
    const std::optional<QStringList> lines = SystemRoot::readLines(path);
    if (!lines)
        return std::nullopt;
    // x86 names the brand "model name"; other architectures use "Model" or "Hardware".
    std::optional<QString> fallback;
    for (const QString& line : *lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).simplified();
        // An empty value is passed over, so a later line with the same key can still supply the
        // name.
        if (value.isEmpty())
            continue;
        if (key == QLatin1String("model name"))
            return value;
        // Keys are compared with case, so the numeric "model" line of x86 is not taken for
        // "Model". The first fallback is kept while the search goes on, since a "model name"
        // further down still wins.
        if (!fallback && (key == QLatin1String("Model") || key == QLatin1String("Hardware")))
            fallback = value;
    }
    return fallback;
}

void setOsReleaseForTesting(const std::optional<QString>& osRelease)
{
    Overrides& o = overrides();
    QMutexLocker lock(&o.mutex);
    o.osRelease = osRelease;
}

void setCpuInfoPathForTesting(const std::optional<QString>& cpuinfoPath)
{
    Overrides& o = overrides();
    QMutexLocker lock(&o.mutex);
    o.cpuinfoPath = cpuinfoPath;
}

} // namespace SystemInfo
