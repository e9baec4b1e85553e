/*
 * Works out the folders for data, logs, cache and resources from Qt's standard locations and the
 * executable's place. The data root, the logs folder and the older "Brix" folder build on
 * applicationSupportDirectory(), so its absence passes down to them. existingDataRoot() repeats
 * that lookup by itself because it must create nothing. Two plain variables, set by the testing
 * functions at the end, override the answers and have no lock.
 */
#include "platform/Paths.h"

#include "platform/BuildPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
bool g_supportUnavailable = false;
std::optional<QString> g_resourcesOverride;
} // namespace

namespace Paths {

std::optional<QString> applicationSupportDirectory()
{
    if (g_supportUnavailable)
        return std::nullopt;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty())
        return std::nullopt;
    // A folder that is missing and cannot be made (a home that is a file, a read-only disk) names
    // no place to keep anything: everything below it counts as absent, not as a path that fails
    // later.
    if (!QDir().mkpath(dir))
        return std::nullopt;
    return QDir::cleanPath(dir);
}

std::optional<QString> dataRoot()
{
    const auto support = applicationSupportDirectory();
    if (!support)
        return std::nullopt;
    return *support + QStringLiteral("/Quillfern");
}

std::optional<QString> existingDataRoot()
{
    // Calling applicationSupportDirectory() here would run its mkpath and leave a folder behind.
    if (g_supportUnavailable)
        return std::nullopt;
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (support.isEmpty())
        return std::nullopt;
    const QString root = QDir::cleanPath(support) + QStringLiteral("/Quillfern");
    if (!QFileInfo(root).isDir())
        return std::nullopt;
    return root;
}

std::optional<QString> logsDirectory()
{
    const auto root = dataRoot();
    if (!root)
        return std::nullopt;
    const QString logs = *root + QStringLiteral("/Logs");
    // mkpath also makes the data root on the way, which dataRoot() by itself does not.
    QDir().mkpath(logs);
    return logs;
}

std::optional<QString> legacyDataRoot()
{
    const auto support = applicationSupportDirectory();
    if (!support)
        return std::nullopt;
    return *support + QStringLiteral("/Brix");
}

QString cacheDirectory()
{
    // Nothing is created here, and the switch that makes application data unavailable has no
    // effect on it.
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

QString resourcesDirectory()
{
    if (g_resourcesOverride)
        return *g_resourcesOverride;
    const QString besideExecutable = QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
    if (QFileInfo(besideExecutable).isDir())
        return besideExecutable;
    // A path fixed when the program was built; where that folder does not exist, the installed
    // share folder is the answer, returned without a look at the disk.
    const QString buildResources = QString::fromUtf8(BuildPaths::resourcesDir);
    if (QFileInfo(buildResources).isDir())
        return buildResources;
    return QStringLiteral(QUILLFERN_INSTALL_SHARE_DIR);
}

void setApplicationSupportUnavailableForTesting(bool unavailable)
{
    g_supportUnavailable = unavailable;
}

void setResourcesDirectoryForTesting(const std::optional<QString>& directory)
{
    g_resourcesOverride = directory;
}

} // namespace Paths
