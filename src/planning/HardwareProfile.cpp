/*
 * Reads processor and memory facts from named kernel values, with fallbacks where a value is
 * missing, and picks the best figures from the active display modes. The single-fact getters and
 * the short summary all draw on one cached set of facts, while the display functions query the
 * modes again on each call. The texture share depends on nothing but the memory size passed in.
 */
#include "planning/HardwareProfile.h"

#include "platform/Displays.h"
#include "platform/Sysctl.h"

#include <QStringList>
#include <QThread>

#include <cmath>
#include <unistd.h>

namespace HardwareProfile {

std::optional<QString> sysctlString(const QString& name)
{
    return Sysctl::string(name);
}

std::optional<qint64> sysctlInt(const QString& name)
{
    return Sysctl::integer(name);
}

Facts readFacts()
{
    Facts f;
    f.chipName
        = sysctlString(QStringLiteral("machdep.cpu.brand_string")).value_or(QStringLiteral("Unbekannter Prozessor"));
    const std::optional<qint64> online = sysctlInt(QStringLiteral("hw.logicalcpu"));
    // Qt's thread count steps in when the kernel gives no positive number, and the lower bound of
    // 1 keeps the total usable if Qt cannot tell either.
    f.totalCores = online && *online > 0 ? int(*online) : std::max(1, QThread::idealThreadCount());
    // Without performance levels all cores count as performance cores and none as efficiency
    // cores, which is also what makes the summary drop the split.
    f.performanceCores = int(sysctlInt(QStringLiteral("hw.perflevel0.logicalcpu")).value_or(f.totalCores));
    f.efficiencyCores = int(sysctlInt(QStringLiteral("hw.perflevel1.logicalcpu")).value_or(0));
    std::optional<qint64> bytes = sysctlInt(QStringLiteral("hw.memsize"));
    if (!bytes) {
        // Page count times page size replaces a missing memory size; both are widened first so
        // that the product is computed in 64 bits.
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGE_SIZE);
        if (pages > 0 && pageSize > 0)
            bytes = qint64(pages) * qint64(pageSize);
    }
    // Divides by 2^30, so 16,700,000,000 bytes are about 15.55 and become 16. If neither source
    // answered, the result is 0.
    f.memoryGB = int(std::lround(double(bytes.value_or(0)) / double(1LL << 30)));
    // The system reports no count of GPU cores; the fact stays absent.
    f.gpuCores = std::nullopt;
    return f;
}

const Facts& facts()
{
    static const Facts once = readFacts();
    return once;
}

QString chipName()
{
    return facts().chipName;
}

int performanceCores()
{
    return facts().performanceCores;
}

int efficiencyCores()
{
    return facts().efficiencyCores;
}

int totalCores()
{
    return facts().totalCores;
}

int memoryGB()
{
    return facts().memoryGB;
}

std::optional<int> gpuCores()
{
    return facts().gpuCores;
}

std::optional<int> maxDisplayRefreshHz()
{
    std::optional<int> highest;
    for (const Displays::Mode& mode : Displays::activeModes()) {
        // A mode without a positive rate is passed over; if no mode has one, the result stays
        // empty rather than 0.
        if (mode.refreshRate <= 0)
            continue;
        // Rounding turns a rate of 59.94 into 60.
        const int hz = int(std::lround(mode.refreshRate));
        if (!highest || hz > *highest)
            highest = hz;
    }
    return highest;
}

std::optional<DisplaySize> largestDisplaySize()
{
    std::optional<DisplaySize> largest;
    for (const Displays::Mode& mode : Displays::activeModes()) {
        // Widening one factor before multiplying keeps the area from overflowing an int.
        const qint64 area = qint64(mode.pixelWidth) * mode.pixelHeight;
        if (!largest || area > qint64(largest->width) * largest->height)
            largest = DisplaySize {mode.pixelWidth, mode.pixelHeight};
    }
    return largest;
}

int memoryTexturePercent(int memoryGB)
{
    if (memoryGB < 10)
        return 15;
    if (memoryGB < 18)
        return 20;
    if (memoryGB < 24)
        return 25;
    // This bound includes its limit, unlike the ones above: 35 GB gives 28 and 36 GB gives 35,
    // while 24 GB already falls in this step.
    if (memoryGB <= 35)
        return 28;
    return 35;
}

int memoryTexturePercent()
{
    return memoryTexturePercent(memoryGB());
}

QString summary(const Facts& f)
{
    QStringList parts {f.chipName};
    if (f.efficiencyCores < 1)
        parts.append(QStringLiteral("%1 Kerne").arg(f.totalCores));
    else
        parts.append(
            QStringLiteral("%1 Kerne (%2P/%3E)").arg(f.totalCores).arg(f.performanceCores).arg(f.efficiencyCores));
    if (f.gpuCores)
        parts.append(QStringLiteral("%1 GPU-Kerne").arg(*f.gpuCores));
    parts.append(QStringLiteral("%1 GB").arg(f.memoryGB));
    return parts.join(QStringLiteral(" · "));
}

QString summary()
{
    return summary(facts());
}

} // namespace HardwareProfile
