/*
 * Redirects HOME and the XDG variables of the process to a temporary folder and empties it between
 * tests. The folder's path is kept in g_home so that the static functions work without the object;
 * reset() therefore needs a living PrivateHome.
 */
#include "support/PrivateHome.h"

#include "platform/Defaults.h"
#include "platform/Timing.h"

#include <QDir>

#include <cstdlib>

namespace TestSupport {

namespace {
QString g_home;

void createFolders()
{
    for (const char* sub : {"/.local/share", "/.config", "/.cache", "/.run"})
        QDir().mkpath(g_home + QLatin1String(sub));
    // A runtime directory has to be accessible to its owner alone under the XDG rules.
    QFile::setPermissions(g_home + QStringLiteral("/.run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace

PrivateHome::PrivateHome()
    : m_dir(QDir::tempPath() + QStringLiteral("/quillfern-test-XXXXXX"))
{
    g_home = m_dir.path();
    const QByteArray home = g_home.toUtf8();
    setenv("HOME", home.constData(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").constData(), 1);
    createFolders();
    setenv("XDG_RUNTIME_DIR", (home + "/.run").constData(), 1);
    Timing::setScale(1.0);
    Timing::setCutOffScale(1.0);
}

PrivateHome::~PrivateHome()
{
    g_home.clear();
}

QString PrivateHome::path()
{
    return g_home;
}

void PrivateHome::reset()
{
    // Changes of the test before are written into its own home, not into the fresh one.
    Defaults::shared().flush();
    QDir dir(g_home);
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFileInfo info(dir.filePath(entry));
        // isDir() follows links, so a link to a folder is removed as a file; its target and
        // contents stay.
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
    createFolders();
    // Drops the values still in memory from the previous test, now that their file is gone.
    Defaults::shared().reload();
}

} // namespace TestSupport
