#pragma once

#include "planning/TranslationPlan.h"
#include "prefix/BottleManager.h"
#include "prefix/SteamGame.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

struct GameFingerprint;

// The steps of a game launch (BottleManager::launchGame) that work on their own: the edits of the
// engine's configuration files, the game's environment, the runtimes a game brings along, the
// silent repairs next to its executable, the Steam client a start through Steam needs, and the
// hand-over of a started game to measurement.
//
// Main thread. The configuration writes and the repairs are a few small files and run on it; the
// walk of a game's folder, the process queries and every Wine run are awaited off it.
namespace GameLauncher {

using Environment = BottleManager::Environment;
using IniValues = QMap<QString, QMap<QString, QString>>;

// Engine configuration files ----------------------------------------------------------------------

// Carries out the plan's configuration writes in order. A `prefix` write merges all its sections
// into the INI file `prefix`/<relativePath>. A `gameFolder` write merges the keys of its section ""
// into the flat file <relativePath> inside the game's first top-level entry whose name ends with
// "_Data" (Unity's data folder); without such an entry, or when the folder cannot be listed, the
// write is left out. A relative path that is empty, absolute or climbs out with ".." is never
// written: plans come from settings that must not reach files outside the game's own. Never fails.
void applyConfigWrites(const TranslationPlan& plan, const SteamGame& game, const QString& prefix);

// Merges sections into an INI file: each named section is replaced whole by the given keys (sorted)
// where its header "[name]" first occurs, up to the next line that begins with "["; a section not
// in the file is appended after one empty line. Sections go in name order. Everything else stays as
// it was, so the same write twice leaves the same bytes. The folder is created. Never fails.
void writeINI(const IniValues& sections, const QString& file);

// Merges keys into a flat key=value file: per key, in key order, the first line that begins with
// "<key>=" (letter case counts) is replaced, or the line is appended. Empty lines are dropped and
// the file ends with one line feed. Nothing at all is done for no keys; the folder is not created.
// Never fails.
void writeKeyValue(const QMap<QString, QString>& values, const QString& file);

// Game environment --------------------------------------------------------------------------------

// The complete environment of a game in the play prefix: the prefix's common environment, Steam's
// overlay libraries switched off (WINEDLLOVERRIDES), then every variable of the plan over it. The
// D3DMetal selection survives only for a plan on D3DMetal, and then always names the game engine's
// own libd3dshared.dylib. The app id does not change it. Throws the data root's QuillfernError.
Environment environment(const TranslationPlan& plan, const QString& appID);

// Steam client ------------------------------------------------------------------------------------

// Brings the play prefix's Steam client into the state a launch needs. Unless `direct`, a running
// client whose stored graphics signature differs from the one a start with this plan's graphics
// would store (or that has none stored) is shut down first ("Grafikeinstellungen ans Spiel bringen:
// Steam wird kurz neu gestartet…"; a failed shutdown is passed over). A client that runs now is
// taken as it is. Otherwise it is started ("Steam wird für die Anmeldung gestartet…") with the
// plan's graphics, or none for a `direct` start, and its login is awaited for up to 90 s (a login
// that does not come is passed over). Throws only when the start fails: "<name> braucht den
// angemeldeten Steam-Client, aber Steam ließ sich nicht starten. …" with the start error's details.
// Leaves its status line in the prefix manager's activity.
QCoro::Task<> ensureSteamLoggedIn(SteamGame game, TranslationPlan plan, bool direct);

// Runtime installers ------------------------------------------------------------------------------

// The time one runtime installer may take before it is ended and counted as failed. An installer
// that waits for an answer nobody gives would otherwise hold up the launch forever.
inline constexpr double runtimeInstallerLimitSeconds = 600;

// "<play prefix>/drive_c/.quillfern-redist-<appID>": its existence alone means the game's runtimes
// were installed. Throws the data root's QuillfernError.
QString runtimeMarker(const QString& appID);

// The 64-bit runtime installers a game brings along: files anywhere below `installDir` (hidden
// ones included) whose lower-case name ends with ".exe" and contains "x64" and "vcredist" or
// "vc_redist", at most `limit`, in the order the folders are walked. Empty when the folder cannot
// be read. Only reads files; any thread.
QStringList runtimeInstallers(const QString& installDir, int limit = 4);

// Once per game and play prefix: runs the game's runtime installers (at most four) silently, one
// after the other, with the game engine's wine in the play prefix ("/install", "/quiet",
// "/norestart", log "redist-<appID>"), then writes the marker. Installers that fail, end with an
// error or exceed runtimeInstallerLimitSeconds do not stop the others, the marker or the launch.
// The folder is walked off the main thread. Never fails.
QCoro::Task<> ensureRedists(SteamGame game);

// Repairs next to the executable ------------------------------------------------------------------

// Places the game engine's DLSS bridge as "_nvngx.dll" beside the executable of a DLSS game planned
// on D3DMetal with Direct3D 10 to 12, unless a file of the bridge's size is there already. A file of
// another size is kept in the undo journal first (remedy "ngx-bridge"); when that backup fails it
// stays as it is. The new file is journalled as created. Never fails.
void installNGXBridge(const GameFingerprint& fingerprint, const QString& executable, const TranslationPlan& plan);

// Hands a D3DMetal shader cache left under an older name of this executable over to its current
// name and journals the move (remedy "cache-migrate") when it held anything. Never fails.
void migrateShaderCacheIfRenamed(const QString& executable);

// Start and hand-over -----------------------------------------------------------------------------

// The command line of a direct start: the executable's absolute path, then the Unreal project's
// name for a shipping executable ("…-Win64-Shipping.exe") of a known project, then `arguments`.
QStringList directCommandLine(
    const QString& executable, const GameFingerprint& fingerprint, const QStringList& arguments);

// Hands a game that was just started to measurement: the play-session monitor watches its
// executable with the plan's frame cap, the measurements store opens a session for a measurable
// game (and drops any other), the play history records the start, Steam's helpers yield when the
// settings say so, and the overlay panel shows for the overlay style `quillfern` and hides for
// every other. Never fails.
void beginPlaySession(
    const TranslationPlan& plan, const SteamGame& game, const GameFingerprint& fingerprint, const QString& executable);

} // namespace GameLauncher
