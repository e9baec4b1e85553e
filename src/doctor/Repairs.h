#pragma once

#include "doctor/Probe.h"
#include "prefix/SteamGame.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

// What each remedy of the diagnosis does when it runs. Every repair delegates to the part of the
// system that owns the broken thing wherever one exists; only the quarantine mark, the orphaned
// web helpers and the leftover Wine server are dealt with here.
//
// Each repair is started on the main thread and runs its steps there; the child processes it
// starts are awaited without blocking the main thread, each with a time limit. A repair fails with
// an error whose description is German (as a rule a QuillfernError); what it did before failing
// stays done. Whether a repair worked is judged by the diagnosis that follows it, not here: exit
// statuses of the tools are not looked at.
//
// Repairs that change settings or move data record the change in the undo journal (FixJournal)
// first-hand or through the service they call; see each one.
namespace Repairs {

// Time limits, in seconds (scaled by Timing), of the tools the repairs run themselves. A tool that
// passes its limit is stopped and the repair fails with "<tool> hat nach <n> Sekunden nicht
// geantwortet.".
inline constexpr double quarantineTimeLimit = 60.0;
inline constexpr double wineServerTimeLimit = 15.0;
// How long orphaned web helpers get to end after the request before they are killed.
inline constexpr double webhelperGraceSeconds = 2.0;

// Installs Rosetta, logging to "<quillfernDir>/Logs/rosetta.log"; its failure passes through.
QCoro::Task<> installRosetta(QString quillfernDir);

// Sets both engines up afresh and fails with the engine's last error, if the set-up left one. While
// another engine set-up runs it only reports that set-up's last error.
QCoro::Task<> reinstallEngine();

// Makes the play prefix usable; its failure passes through.
QCoro::Task<> createPrefix();

// Raises this process's open-file limit for the rest of the run. Never fails.
QCoro::Task<> raiseOpenFileLimit();

// Removes the quarantine mark from exactly the given entries (recursively inside a folder, never
// into a linked folder) with the system tool "xattr -dr com.apple.quarantine". Nothing outside them
// is touched. Fails only when the tool cannot be started or does not end within its time limit.
QCoro::Task<> removeQuarantine(QStringList entries);

// Copies D3DMetal into the game engine again; its failure passes through.
QCoro::Task<> transplantD3DMetal();

// Replaces the DLSS bridge libraries in the play prefix; every file it overwrites is backed up into
// the journal first (remedy "nvngx-stub"). Its failure passes through.
QCoro::Task<> replaceBridge();

// Shuts the Steam client down the regular way and waits for its end; nothing is killed. Fails when
// a client still runs.
QCoro::Task<> shutDownSteam();

// Ends the Steam web helpers that hold a file inside `prefix`, and only those, by process id: a
// terminate request, then after a grace period a kill for each of them that still runs. The native
// Steam client's helper and helpers of other prefixes are never touched, and when the process list
// cannot be read nothing is ended. Fails, ending nothing, when a Steam client runs in the prefix
// again ("Steam läuft inzwischen wieder — …").
QCoro::Task<> endOrphanedWebhelpers(QString prefix);

// Stops the Wine server of `prefix` the regular way: the game engine's "wineserver -k" with
// WINEPREFIX as its only environment variable. Fails only when it cannot be started or does not end
// within its time limit.
QCoro::Task<> stopWineServer(QString prefix);

// Puts the current web-helper starter in front of Steam's web helper in the play prefix, lifting
// the old write protection. Does nothing when the app carries no starter; a file error passes
// through.
QCoro::Task<> unlockWebhelper();

// Copies the missing Windows fonts into the prefix. Never fails.
QCoro::Task<> installFonts(QString prefix);

// Deletes the shader caches that belong to none of the games' current executables (the names come
// from their stored fingerprints). Deleted caches are not journalled: they are rebuilt by playing,
// and keeping a copy would free nothing. A folder that cannot be deleted is passed over. The
// deleting runs on the tool pool. Never fails.
QCoro::Task<> removeStaleCaches(QList<SteamGame> games);

// Moves an orphaned shader cache to its executable's current name and journals the move (remedy
// "cache-orphan-<game>"). When a cache of the new name exists already nothing is moved and nothing
// journalled. Fails with the adoption's error.
QCoro::Task<> adoptCache(Probe::OrphanedCache cache);

// Removes every occurrence of the argument, in any letter case, from the game's launch arguments and
// journals the earlier text (remedy "args-<appID>"), so undo brings it back. Never fails.
QCoro::Task<> removeArgument(Probe::BadArgument argument);

// Lifts the crash guard's block of one switch for one game. Never fails.
QCoro::Task<> liftCrashBlock(Probe::CrashBlock block);

} // namespace Repairs
