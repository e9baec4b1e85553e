#pragma once

#include "engine/ProcessRunner.h"
#include "programs/RuntimePackage.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Puts .NET Framework 4.8 into a Wine prefix: the vendor's offline installers of 4.0 and then 4.8
// are fetched into "<data root>/Downloads", checked against their SHA-256 and run silently with the
// game engine's Wine under the Windows version each expects; afterwards the prefix gets the
// mscoree override, Windows 10 and the registry values by which programs recognise 4.8, and the
// set-up is recorded in the undo journal.
//
// An installer is started only after its file's digest matched the package's; a download that does
// not match is deleted. Installers run with a time limit; their exit status is ignored, success is
// judged from the prefix afterwards.
//
// Main thread. Every Wine command, download and installer run suspends the caller; hashing runs on
// a worker thread of its own.
namespace DotNetSetup {

using Environment = ProcessRunner::Environment;

// The one-line German status of the running operation that the screens show (the prefix manager's
// `activity`). The set-up writes its steps there and puts the caller's text back at the end.
class Activity
{
public:
    virtual ~Activity() = default;
    virtual std::optional<QString> activity() const = 0;
    virtual void setActivity(std::optional<QString> text) = 0;
};

// Time limit of one installer run, in seconds (scaled by Timing). The 4.8 installer takes about two
// minutes; one that has not ended after this long is stopped and the prefix judged as it is.
constexpr double installerTimeLimit = 1800;
// Time limit of each Wine command of the set-up (winecfg, reg), in seconds (scaled by Timing). The
// first command in a prefix that Wine has to bring up to date waits for that update, which takes
// minutes on a slow machine; a command cut off early would leave the Windows version unset or make
// the set-up fetch and run 4.8 for nothing.
constexpr double commandTimeLimit = 600;

// Returns once .NET Framework 4.8 is present in `prefix` (at once, without touching `activity`,
// when it already is), otherwise runs the set-up with `baseEnvironment` (the prefix's common Wine
// environment) plus MVK_CONFIG_LOG_LEVEL "1" and WINEDLLOVERRIDES "fusion=b". On success the prefix
// is marked ready for this run of the application and the journal gets the entry
// "dotnet-framework" (which cannot be undone: .NET stays installed). On failure the prefix is set
// back to Windows 10 and the error is thrown on: the download's or installer's QuillfernError (guide
// "windows-dotnet"), a transfer error, or a file or launch error. Either way `activity` shows the
// caller's text again at the end. A call for a prefix whose set-up is running awaits that set-up
// and gets its result.
QCoro::Task<> ensureDotNetFramework(QString prefix, Environment baseEnvironment, Activity& activity);

// Creates the prefix's Windows Temp folder, %TEMP% as Wine sets it, "drive_c/users/<Wine's
// user>/Temp" (ProgramPrefix::tempDirectory), with the folders above it. A failure is ignored.
void ensureTempDirectory(const QString& prefix);

// The steps of the set-up, with `environment` for every Wine process: 4.0 (only when the prefix's
// mscoree.dll is still Wine's own), the mscoree override, 4.8 (only when the release Wine reports is
// below 528040), Windows 10 and the Release and Version values in both registry views. Throws as
// ensureDotNetFramework does, without setting Windows 10 back.
QCoro::Task<> installDotNetSteps(QString prefix, Environment environment, Activity& activity);

// The installer of `package` in Downloads, fetched unless the file there already has the package's
// digest; only a file whose digest matched is returned. Throws "<name> ließ sich nicht
// herunterladen." for an answer other than HTTP 200, "<name> kam nicht unverändert an und wurde aus
// Sicherheitsgründen verworfen." for another digest (the file is deleted), the transfer's own German
// error for a broken or refused transfer, and a PlatformError when the file cannot be put in place
// or read.
QCoro::Task<QString> fetch(RuntimePackage package, Activity& activity);

// The SHA-256 of the file at `path` as 64 lower-case hexadecimal digits, read in chunks of 1 MiB so
// that a large installer is never held in memory. Throws a PlatformError when the file cannot be
// opened or read. Blocks: call it off the main thread.
QString sha256(const QString& path);

} // namespace DotNetSetup
