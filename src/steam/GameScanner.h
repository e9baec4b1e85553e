#pragma once

#include "steam/GameFingerprint.h"

#include <QString>

#include <optional>

// Turns one installed game folder into its fingerprint: one walk of the folder (FileIndex), the
// engine by ordered file and folder rules, the upscalers, the Agility SDK and the anti-cheat
// system, the executable that starts the game, the graphics libraries of that executable and of
// the engine's renderer modules (PEInspector), the graphics interfaces that follow with the default
// one, and for Unreal games the project name.
//
// Reads the disk only: it writes nothing, starts nothing and never fails (unreadable folders count
// as empty, unreadable files contribute nothing). Synchronous and stateless: call it off the main
// thread; scans may run at the same time.
namespace GameScanner {

// `installDir`: the game's folder. `mainExecutable`: the executable the caller's rule picked in it
// (absent when it found none); used unless the game is an Unreal game with a shipping executable.
// The result carries the current scan version and the moment the scan started, in whole seconds.
GameFingerprint fingerprint(const QString& installDir, const std::optional<QString>& mainExecutable);

} // namespace GameScanner
