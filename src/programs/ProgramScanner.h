#pragma once

#include "programs/WindowsProgram.h"

#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Finds the Windows programs installed in a Wine prefix: the shortcuts of the Start menus (the
// common one and every user's) and one program file in every folder under "Program Files" and
// "Program Files (x86)". Windows' and Wine's own components, Steam (which the game side looks
// after) and auxiliary programs (uninstallers, set-ups, updaters, crash reporters, …) are left out.
//
// Holds no state: every function works on the file system and constant tables only, so any
// thread may call it. Nothing here reports an error: a folder that cannot be listed, an entry
// whose type or size cannot be read and a shortcut without a target are skipped.
namespace ProgramScanner {

// New discovered records (new id, added now) for what the prefix holds, one per program, sorted
// by name case-insensitively by the rules of the user's locale. A shortcut's record wins over a
// Program Files find of the same file; a program found under both Program Files folders is kept
// once, the copy outside "(x86)". Blocking: run it off the main thread.
QList<WindowsProgram> scan(const QString& prefix);

// The host file a stored path (`windowsPath` or `workingDirectory`) stands for. Drive C maps
// straight to the prefix's drive_c; another drive through the prefix's "dosdevices/<x>:" link
// (links along the way resolved) when that exists, drive Z to the host's root otherwise, and any
// other missing drive to where its link would be. As in Wine, a path names a file whatever its
// letter case (the file's own spelling is given back), and a ".." never climbs above the drive's
// root. Any text that is not a drive path is a host path and comes back unchanged.
QString fileURL(const QString& path, const QString& prefix);

// Lower-case folder and program names that are never programs of their own.
const QSet<QString>& skipDirs(); // system folders ("windows", "common files", …)
const QSet<QString>& wineBuiltins(); // what Windows or Wine bring along ("internet explorer", …)
const QSet<QString>& handledElsewhere(); // the Steam client and its installer
// The name, lower-cased, is an entry of one of the three sets (whole-name comparison).
bool isExcluded(const QString& name);

// The text, lower-cased, contains a fragment of an auxiliary program's name ("unins", "setup",
// "update", "crash", …).
bool isHelperName(const QString& text);

// The records of the Start-menu shortcuts, in walk order.
QList<WindowsProgram> fromStartMenu(const QString& prefix);
// One record per program folder under the two Program Files folders, in listing order.
QList<WindowsProgram> fromProgramFiles(const QString& prefix);
// The program file of a folder: the executable named like the folder, else the largest non-empty
// one, else (depth permitting) the first such find in a subfolder. Auxiliary and excluded names
// never count. Depth 2 searches the folder and its direct subfolders.
std::optional<QFileInfo> bestExecutable(const QString& folder, int depth);
// One record per name and executable name (both without case); a copy outside "(x86)" replaces
// one inside it, otherwise the first stays.
QList<WindowsProgram> collapseDuplicates(const QList<WindowsProgram>& programs);

} // namespace ProgramScanner
