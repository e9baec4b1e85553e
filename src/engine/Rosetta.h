#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Rosetta, the translation every Windows process of this system runs under as x86-64 code: whether
// it works, and installing it when it does not, first silently, then with the administrator prompt.
// Nothing is stored; every question is answered afresh.
namespace Rosetta {

// Rosetta's runtime file, "/Library/Apple/usr/libexec/oah". On a machine whose processor runs
// x86-64 code itself there is nothing to translate, and the runtime counts as present there.
QString runtimeFile();

// A probe that has not ended after this many seconds (a safety cut-off: Timing::cutOff) is killed
// and reads as "not installed", so a hung translation layer cannot hang the set-up with it.
inline constexpr double probeTimeLimit = 30.0;

// The runtime is present and "arch -x86_64 /usr/bin/true" exits with status 0 within the probe's
// time limit (its output goes to the null device). Blocks until the probe ends: call it off the
// main thread. Every problem reads as "not installed".
bool isInstalled();

// isInstalled() on a thread of the tool pool (ToolPool). Never fails.
QCoro::Task<bool> check();

// Returns as soon as Rosetta works: first runs "softwareupdate --install-rosetta
// --agree-to-license" (its failures are ignored), then the same command through the administrator
// prompt of "osascript". Both write to `log` (emptied for each, so it ends with the last one's
// output) or to the null device. Throws the prompt's start or log failure unchanged, and a
// QuillfernError with guide "rosetta" when Rosetta still does not work after both.
QCoro::Task<> install(std::optional<QString> log);

// The script handed to "osascript -e": runs the silent installer's command line as administrator
// after the system's password dialog has shown why.
QString promptScript();

// Tests: judge presence by this file instead of the processor; nullopt restores the normal rule.
void setRuntimeFileForTesting(std::optional<QString> path);

} // namespace Rosetta
