#pragma once

#include "prefix/SteamGame.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Which Steam games are installed, read from what the Windows Steam client writes into its library
// folders: the manifests "appmanifest_<id>.acf" of every steamapps folder, and "libraryfolders.vdf",
// which lists further library folders as Windows paths. Every prefix under every data root is
// searched, the play prefix "SteamGames" first.
//
// Manifests are outside input: an app id is taken only as decimal digits and an install folder only
// as one plain folder name (no separator, not "." or ".."); other manifests are skipped, so no
// manifest can name a game folder outside its library's "common" folder. The readers below never
// fail: what cannot be read, decoded or mapped contributes nothing.
//
// Everything here only reads the file system (the library link aside): it may run on any thread.
// A scan reads its manifests and searches its game folders side by side on a few threads of the
// file-work pool (FileWorkPool) besides its own, and then takes the games one by one in scan order,
// so its result does not depend on which thread finished first. A scan may be given the memory of
// the scans before it (ScanMemory), so that the window's repeated refresh reads again only what
// changed; its result is the same as without.
namespace SteamLibraryScan {

// What earlier scans read, kept so that the next scan reads again only what changed: a library
// folder is listed again when its own stamp (inode, size, modification and change times) differs,
// a manifest or libraryfolders.vdf is read again when its stamp differs, and a game folder is
// searched for its executable again unless the executable found last time is still there with the
// same stamp. A stamp whose modification time lies within two seconds of the moment it was read
// is not trusted (a coarse file-system clock could hide a second change within the same tick):
// such an item is read again next time. A game without an executable is never remembered, so a
// download that completes is seen at the next scan. Safe to share between threads: scans that
// share a memory run one after the other (each forgets what it did not come across), and the memory
// is locked only to look entries up and to store them, never while the disk is read.
class ScanMemory
{
public:
    ScanMemory();
    ~ScanMemory();
    ScanMemory(const ScanMemory&) = delete;
    ScanMemory& operator=(const ScanMemory&) = delete;

    // What was actually read, in total: for tests and benchmarks.
    int folderListings() const;
    int fileReads() const;
    int executableSearches() const;

    struct Data;

private:
    std::unique_ptr<Data> m_data;
    friend struct Access;
};

// Picks a game's executable in its install folder; absent when there is none. Called on the scan's
// thread and on threads of the file-work pool, for several folders at once: it must only read the
// file system.
using MainExecutableRule = std::function<std::optional<QString>(const QString& installDir)>;

// App ids that are Steam's own tools and runtimes, never listed as games.
bool isSkipped(const QString& appID);

// The value of `key` in a manifest: after the first occurrence of the key in double quotes, the
// text between the next two double quotes. Nothing else of the structure is read: no nesting, no
// escapes (a value ends at the first double quote, also after a backslash). Empty when the key or
// a quote is missing.
QString manifestValue(const QString& text, const QString& key);

// The "path" values of a libraryfolders.vdf text, in file order: of every non-empty line that,
// split at its double quotes, has at least four pieces with "path" as the second, the fourth,
// with every doubled backslash made single.
QStringList libraryPaths(const QString& vdfText);

// The host location of the Windows path `windowsPath` in the prefix folder `prefix`: drive C is
// the prefix's drive_c, drive Z the host's root, any other drive what the prefix's
// "dosdevices/<d>:" leads to (absent when nothing is there). Absent for a path without a drive
// before its first colon.
std::optional<QString> hostPath(const QString& windowsPath, const QString& prefix);

// The further steamapps folders that the libraryfolders.vdf beside `steamApps` lists, as host
// folders, in file order; empty when it cannot be read as UTF-8.
QStringList steamLibraryFolders(const QString& steamApps, ScanMemory* memory = nullptr);

// The steamapps folders to scan, each once under its real path: first those of the prefixes under
// "<data root>/Bottles" of every data root in order ("SteamGames" first, the others by name), then
// the further library folders their libraryfolders.vdf files list.
QStringList libraryDirectories(const QStringList& dataRoots, ScanMemory* memory = nullptr);

// The installed games of those library folders, sorted by name (case-insensitively, in the
// locale's order; equal names keep scan order). A manifest is skipped when its app id is not
// digits or is skipped, when its install folder is not a plain folder name, when a game of the
// same id was already taken, when its folder is missing, or when `mainExecutable` finds nothing in
// it; the last two do not hold the id back from a later manifest. With `memory`, only what changed
// since the scans that filled it is read again.
QList<SteamGame> scan(
    const QStringList& dataRoots, const MainExecutableRule& mainExecutable, ScanMemory* memory = nullptr);

// Links the play prefix's steamapps to the shared library (SteamApp::linkSharedLibrary with
// `steamFolder`, when given), then scans, on the scan's own thread with helpers from the file-work
// pool: never the main thread, never the global pool. Scans run one after the other in the order
// they were asked for, so their results arrive in that order too. These scans share one memory, so
// a repeated scan of an unchanged library reads no manifest again.
QFuture<QList<SteamGame>> start(
    const QStringList& dataRoots, const std::optional<QString>& steamFolder, const MainExecutableRule& mainExecutable);

} // namespace SteamLibraryScan
