#include "support/Engines.h"
#include "TestPaths.h"

#include <QDir>
#include <QProcess>

namespace TestSupport {

namespace {
bool untar(const QString& archive, const QString& destination)
{
    QDir().mkpath(destination);
    QProcess tar;
    tar.start(QStringLiteral("/usr/bin/tar"), {QStringLiteral("-xf"), archive, QStringLiteral("-C"), destination});
    return tar.waitForFinished(120000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
}
} // namespace

QString stagingArchive()
{
    return QStringLiteral(QUILLFERN_ENGINE_ARCHIVES_DIR "/wine-staging.tar.xz");
}

QString wineCXArchive()
{
    return QStringLiteral(QUILLFERN_ENGINE_ARCHIVES_DIR "/winecx.tar.gz");
}

bool installEngines(const QString& dataRoot)
{
    return untar(stagingArchive(), dataRoot) && untar(wineCXArchive(), dataRoot + QStringLiteral("/WineCX"));
}

} // namespace TestSupport
