/*
 * Decodes the log from a clamped start to its end and searches that text once, keeping no state
 * between calls.
 */
#include "steam/SteamBootstrapLog.h"

#include <QString>

#include <algorithm>

namespace SteamBootstrapLog {

bool hasFatalDownloadError(const QByteArray& log, qint64 offset)
{
    // With a 100-byte log, offset 100 leaves an empty tail and gives false, while 101 starts again
    // at 0.
    const qint64 start = offset > log.size() ? 0 : std::max<qint64>(offset, 0);
    const QString text = QString::fromUtf8(log.constData() + start, log.size() - start);
    return text.contains(QLatin1String("Error: Failed to determine download location for universe"));
}

} // namespace SteamBootstrapLog
