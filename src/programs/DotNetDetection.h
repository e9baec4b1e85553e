#pragma once

#include "engine/ProcessRunner.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// Whether a Wine prefix holds .NET Framework 4.8, answered from two files without starting Wine,
// and the Wine commands the .NET set-up and the installer runs share.
//
// The prefix manager answers for its program prefix with hasDotNetFramework(programHost); every
// operation here takes the prefix folder, so it does not depend on how that is chosen.
namespace DotNetDetection {

// The limit of a question to Wine in a prefix that is up to date, in seconds (scaled by Timing).
inline constexpr double queryTimeLimit = 30;


// .NET Framework 4.8 counts as present from this release on (the set-up writes 533325).
constexpr qint64 minimumRelease = 533320;

// Prefixes whose .NET set-up succeeded in this run of the application. Wine writes the registry to
// system.reg only some time later, so without this the answer would lag behind the set-up. Never
// stored; empty at every start. Main thread only.
void markReady(const QString& prefix);
bool isMarkedReady(const QString& prefix);

// True when the prefix was set up in this run; otherwise hasDotNetFiles(prefix), read on a worker
// thread of its own: system.reg runs to megabytes, more once .NET is set up, and the window must
// not wait for it. Started and resumed on the main thread (because of the ready set).
QCoro::Task<bool> hasDotNetFramework(QString prefix);

// Whether the prefix's files say .NET Framework 4.8 is there: its mscoree.dll is Windows' own and
// system.reg holds a Release of at least minimumRelease. Reads each file once. Any thread.
bool hasDotNetFiles(const QString& prefix);

// Whether "drive_c/windows/system32/mscoree.dll" is a Windows DLL, as .NET Framework 4.0 installs
// it: its first 256 bytes name neither a Wine builtin nor a Wine placeholder DLL. False when the
// file is missing, empty or unreadable. Any thread.
bool hasNativeMscoree(const QString& prefix);

// The "Release" dword of "[Software\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full]" in the prefix's
// system.reg (the 64-bit view only; the key name is compared without case), looked for within the
// first 40 non-empty lines after the key and before the next key. Nothing when the file cannot be
// read, is not UTF-8, lacks the key or the value, or the value is not hexadecimal. Any thread.
std::optional<qint64> dotNetRelease(const QString& prefix);

// The same release as Wine's `reg query` reports it in the environment `environment` (which
// names the prefix): the first "0x…" number of its output. Nothing when the key is missing or Wine
// does not run. Never throws.
QCoro::Task<std::optional<qint64>> queryDotNetRelease(
    ProcessRunner::Environment environment, double limitSeconds = queryTimeLimit);

// Runs the game engine's wine with `arguments` and exactly `environment`, and gives what it printed
// on standard output as UTF-8 (invalid bytes replaced); standard error is dropped. A command that
// has not ended after `limitSeconds` (scaled by Timing) is stopped: a hung Wine must not hold up
// every installer run. The empty text when the engine is missing, Wine cannot be started or the
// time ran out. Never throws.
QCoro::Task<QString> wineOutput(
    QStringList arguments, ProcessRunner::Environment environment, double limitSeconds = queryTimeLimit);

} // namespace DotNetDetection
