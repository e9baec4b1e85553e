/*
 * Resolves a tool's name to the path of the program to start. An override set by a test wins, then
 * the fixed table of system paths, and any other name is looked for in the tools folder of the
 * app's resources. The overrides are shared between threads behind one mutex, while the table is
 * filled on first use and only read after that.
 */
#include "platform/SystemTools.h"

#include "platform/Paths.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_mutex;
QHash<QString, QString> g_overrides;

const QHash<QString, QString>& systemTable()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("tar"), QStringLiteral("/usr/bin/tar")},
        {QStringLiteral("pgrep"), QStringLiteral("/usr/bin/pgrep")},
        {QStringLiteral("pkill"), QStringLiteral("/usr/bin/pkill")},
        {QStringLiteral("lsof"), QStringLiteral("/usr/bin/lsof")},
        {QStringLiteral("ps"), QStringLiteral("/bin/ps")},
        {QStringLiteral("pactl"), QStringLiteral("/usr/bin/pactl")},
    };
    return table;
}

} // namespace

namespace SystemTools {

QString path(const QString& tool)
{
    {
        // The lock covers just this lookup. The result is copied out before the scope ends,
        // because the iterator must not be used once another thread may change the hash.
        QMutexLocker lock(&g_mutex);
        const auto it = g_overrides.constFind(tool);
        if (it != g_overrides.cend())
            return *it;
    }
    const auto it = systemTable().constFind(tool);
    if (it != systemTable().cend())
        return *it;
    // xattr, hdiutil, softwareupdate, osascript, arch: our own stand-ins.
    return Paths::resourcesDirectory() + QStringLiteral("/tools/") + tool;
}

void setForTesting(const QString& tool, const std::optional<QString>& path)
{
    QMutexLocker lock(&g_mutex);
    if (path)
        g_overrides.insert(tool, *path);
    else
        g_overrides.remove(tool);
}

void resetForTesting()
{
    QMutexLocker lock(&g_mutex);
    g_overrides.clear();
}

} // namespace SystemTools
