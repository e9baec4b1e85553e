/*
 * Finds out whether Rosetta works and installs it if not. The check looks for the runtime first
 * and then starts a small Intel program. Installation goes from the silent installer to one with
 * an administrator prompt, and the check is repeated after each step. That check, not an
 * installer's exit status, decides whether the install succeeded.
 */
#include "engine/Rosetta.h"

#include "engine/ProcessRunner.h"
#include "engine/QuillfernError.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"
#include "platform/ToolPool.h"
#include "platform/ToolRun.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSysInfo>

#include <QCoro/QCoroFuture>

namespace {

const QString kSoftwareUpdate = QStringLiteral("/usr/sbin/softwareupdate");
const QString kPromptText = QStringLiteral("Quillfern braucht Rosetta, damit Windows-Programme auf diesem Mac laufen.");

// Guards the test path below, since the check that reads it is run through the tool pool.
QMutex g_mutex;
std::optional<QString> g_runtimeFile;

// A path set for testing decides alone, before the architecture is looked at. Otherwise an x86_64
// machine needs no runtime file and counts as having one.
bool runtimePresent()
{
    {
        QMutexLocker lock(&g_mutex);
        if (g_runtimeFile)
            return QFileInfo::exists(*g_runtimeFile);
    }
    if (QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64"))
        return true;
    return QFileInfo::exists(Rosetta::runtimeFile());
}

// Picks the text by the prompt's exit status: 0 means the installer ran through yet the check
// still fails, so a restart is advised; any other status, such as 1, is reported as a failed
// installation.
QuillfernError missing(int promptStatus)
{
    const QString message = promptStatus == 0
        ? QStringLiteral("Rosetta wurde installiert, startet aber nicht. Ein Neustart des Macs behebt das meist.")
        : QStringLiteral("Rosetta konnte nicht installiert werden. Ohne Rosetta laufen keine Windows-Programme.");
    const QString details = QStringLiteral("Von Hand im Terminal:\n"
                                           "  softwareupdate --install-rosetta --agree-to-license\n"
                                           "\n"
                                           "Braucht eine Internetverbindung und ein Administratorkonto.");
    return QuillfernError(message, details, std::nullopt, QStringLiteral("rosetta"));
}

} // namespace

namespace Rosetta {

QString runtimeFile()
{
    return QStringLiteral("/Library/Apple/usr/libexec/oah");
}

// Blocks until the probe ends or its time limit cuts it off. The file test comes first, so no
// process is started when the runtime is absent.
bool isInstalled()
{
    if (!runtimePresent())
        return false;
    const QStringList arguments {QStringLiteral("-x86_64"), QStringLiteral("/usr/bin/true")};
    // Asking for the x86_64 part of the program makes the run depend on working translation, which
    // the runtime file alone does not prove. No result counts as not installed.
    const std::optional<ToolRun::Ended> probe = ToolRun::run(SystemTools::path(QStringLiteral("arch")), arguments,
        Timing::cutOff(probeTimeLimit), ToolRun::Output::discarded);
    return probe && probe->succeeded();
}

QCoro::Task<bool> check()
{
    // The blocking probe goes to the pool, so the awaiting thread's event loop keeps running.
    QFuture<bool> probe = ToolPool::run(&Rosetta::isInstalled);
    co_return co_await probe;
}

QCoro::Task<> install(std::optional<QString> log)
{
    auto first = check();
    if (co_await first)
        co_return;

    const QStringList silentArguments {QStringLiteral("--install-rosetta"), QStringLiteral("--agree-to-license")};
    try {
        auto silent = ProcessRunner::run(
            SystemTools::path(QStringLiteral("softwareupdate")), silentArguments, std::nullopt, log);
        co_await silent; // its status says nothing the next check does not
    } catch (...) {
        // A silent installer that cannot start leaves the prompt to try.
    }

    auto second = check();
    if (co_await second)
        co_return;

    const QStringList promptArguments {QStringLiteral("-e"), promptScript()};
    // With a log path, this run empties the file again before it starts, so the silent installer's
    // output is replaced. Unlike above, a launch or log error is passed on to the caller.
    auto prompt
        = ProcessRunner::run(SystemTools::path(QStringLiteral("osascript")), promptArguments, std::nullopt, log);
    const int status = co_await prompt; // cancelling the password dialog ends it with a status other than 0

    auto third = check();
    if (co_await third)
        co_return;
    throw missing(status);
}

// The command and the prompt text are placed between double quotes without escaping, so neither
// may contain a double quote or a backslash.
QString promptScript()
{
    const QChar quote = QLatin1Char('"');
    return QStringLiteral("do shell script ") + quote + kSoftwareUpdate
        + QStringLiteral(" --install-rosetta --agree-to-license") + quote
        + QStringLiteral(" with administrator privileges with prompt ") + quote + kPromptText + quote;
}

// Passing nullopt brings back the real lookup.
void setRuntimeFileForTesting(std::optional<QString> path)
{
    QMutexLocker lock(&g_mutex);
    g_runtimeFile = std::move(path);
}

} // namespace Rosetta
