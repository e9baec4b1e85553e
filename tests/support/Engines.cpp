/*
 * Provides Wine engines for tests in two ways: unpacking the real archives with tar, or writing
 * small shell scripts that answer a few Wine commands. Both ways stop at the first failure and
 * return false, leaving in place what was already written.
 */
#include "support/Engines.h"
#include "support/TestPaths.h"

#include "engine/EngineManager.h"
#include "support/Processes.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace TestSupport {

namespace {
bool untar(const QString& archive, const QString& destination)
{
    QDir().mkpath(destination);
    QProcess tar;
    tar.start(QStringLiteral("/usr/bin/tar"), {QStringLiteral("-xf"), archive, QStringLiteral("-C"), destination});
    // False also when tar cannot be started or needs more than 120 s. The exit status is checked
    // before the code, which means nothing after a crash.
    return tar.waitForFinished(120000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
}
} // namespace

QString stagingArchive()
{
    return TestPaths::engineArchivesDir() + QStringLiteral("/wine-staging.tar.xz");
}

QString wineCXArchive()
{
    return TestPaths::engineArchivesDir() + QStringLiteral("/winecx.tar.gz");
}

bool installEngines(const QString& dataRoot)
{
    return untar(stagingArchive(), dataRoot) && untar(wineCXArchive(), dataRoot + QStringLiteral("/WineCX"));
}

bool installScriptEngines(int versionStatus)
{
    // Only %1 is replaced, so a versionStatus of 3 makes --version end with "exit 3"; other
    // commands reach the final "exit 0".
    const QString wine = QStringLiteral("case \"$1\" in\n"
                                        "--version) echo wine-test; exit %1 ;;\n"
                                        "wineboot) mkdir -p \"$WINEPREFIX\" && echo 'WINE REGISTRY Version 2' > "
                                        "\"$WINEPREFIX/system.reg\" ;;\n"
                                        "esac\n"
                                        "exit 0\n")
                             .arg(versionStatus);
    for (const QString& path :
        {EngineManager::stagingWine(), EngineManager::wineCXWine(), EngineManager::wineCXWineserver()}) {
        const QString body = path == EngineManager::wineCXWineserver() ? QStringLiteral("exit 0\n") : wine;
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeScript(path, body);
        // Checks the result on disk, covering both a missing file and a missing execute
        // permission.
        if (!QFileInfo(path).isExecutable())
            return false;
    }
    return true;
}

} // namespace TestSupport
