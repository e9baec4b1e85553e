/*
 * Takes a GPU reading from sysfs: the cards are tried in ascending number, and the first one whose
 * busy percentage can be read supplies the whole result. If no card has one, there is no reading.
 */
#include "platform/GpuStatistics.h"

#include "platform/SystemRoot.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace {

std::optional<double> number(const QString& path)
{
    const std::optional<QString> text = SystemRoot::readLine(path);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Text that is not a whole number is treated like a file that cannot be read.
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional(double(value)) : std::nullopt;
}

// "card0", "card1", … in number order; the connectors ("card0-HDMI-A-1") and render nodes are no
// cards of their own.
QStringList cards(const QString& folder)
{
    // The limit of six digits keeps the captured number within the range of int.
    static const QRegularExpression cardName(QStringLiteral("^card([0-9]{1,6})$"));
    QList<std::pair<int, QString>> numbered;
    for (const QString& entry : QDir(SystemRoot::path(folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = cardName.match(entry);
        if (match.hasMatch())
            numbered.append({match.captured(1).toInt(), entry});
    }
    // Pairs compare by number first, so card2 comes before card10, which sorting by name would
    // reverse.
    std::sort(numbered.begin(), numbered.end());
    QStringList names;
    for (const auto& card : std::as_const(numbered))
        names.append(card.second);
    return names;
}

} // namespace

namespace GpuStatistics {

std::optional<Reading> read()
{
    const QString folder = QStringLiteral("/sys/class/drm");
    for (const QString& card : cards(folder)) {
        const QString device = folder + QLatin1Char('/') + card + QStringLiteral("/device/");
        const std::optional<double> busy = number(device + QStringLiteral("gpu_busy_percent"));
        if (!busy)
            continue;
        Reading reading;
        reading.utilization = std::clamp(*busy, 0.0, 100.0);
        // Memory is optional: a missing or negative figure leaves memoryMB as Reading initializes
        // it and the utilization still counts. 1073741824 bytes give 1024.
        if (const std::optional<double> bytes = number(device + QStringLiteral("mem_info_vram_used"));
            bytes && *bytes >= 0)
            reading.memoryMB = *bytes / 1048576.0;
        return reading;
    }
    return std::nullopt;
}

} // namespace GpuStatistics
