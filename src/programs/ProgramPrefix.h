#pragma once

#include "engine/ProcessRunner.h"
#include "programs/InstallerProbe.h"

#include <QCoro/QCoroTask>
#include <QString>

// What starting a Windows program and running an installer in the program prefix share: the
// environment of those Wine processes, the prefix's Windows Temp folder in which installers leave
// their setup logs, the installer probe off the main thread and the .NET Framework set-up with the
// prefix manager's status line.
namespace ProgramPrefix {

// Wine's error channels that explain a failed program or installer; the diagnosis reads them.
inline constexpr const char* wineDebugChannels = "-all,err+module,err+msi,err+mscoree,err+seh,err+ntoskrnl,err+service";

// The prefix's graphics environment without a game (BottleManager::cxEnvironment), then WINEDEBUG
// with the error channels above and MVK_CONFIG_LOG_LEVEL "1".
ProcessRunner::Environment environment(const QString& prefix);

// The Windows user's Temp folder, where installers write their setup logs: %TEMP% as this
// system's Wine sets it up in a prefix, "drive_c/users/<Wine's user>/Temp".
QString tempDirectory(const QString& prefix);
// The same as a Windows path, "C:\users\<Wine's user>\Temp".
QString windowsTempDirectory();
// Creates that folder with the folders above it; a failure is ignored (Wine makes it at boot).
void ensureTempDirectory(const QString& prefix);

// InstallerProbe::inspect of the file on a worker thread of its own, so a large installer is
// never read on the main thread nor on the global pool. Resumes on the caller's thread.
QCoro::Task<InstallerProbe> inspect(QString path);
// InstallerProbe::isDotNetProgram on the same worker.
QCoro::Task<bool> isDotNetProgram(QString path);

// DotNetSetup::ensureDotNetFramework for the prefix with its common Wine environment, writing its
// steps into BottleManager's status line and putting the caller's text back at the end. Throws the
// set-up's error.
QCoro::Task<> ensureDotNetFramework(QString prefix);

} // namespace ProgramPrefix
