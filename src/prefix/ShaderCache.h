#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// D3DMetal's shader cache: one folder per game executable below "<user cache>/d3dm", named exactly
// like the executable file ("Game.exe"). This measures a game's cache, finds a cache left behind
// under an older name of the same executable (one that differs only by build markers such as
// "-Win64-Shipping" or by a store suffix such as "EGS") and hands it over to the new name, and lists
// the caches that belong to no known game.
//
// No state: every call works on the file system directly, synchronously, on the caller's thread.
// Measuring walks every file of a cache, so callers on the main thread keep to one game's cache.
namespace ShaderCache {

struct State {
    double megabytes = 0; // regular files only, in MB of 1,048,576 bytes
    qint64 files = 0; // number of regular files
    int level = 0; // 0 below 30 MB ("leer"), 1 below 300 MB ("im Aufbau"), 2 from 300 MB ("aufgewärmt")

    bool operator==(const State&) const = default;
};

struct Size {
    qint64 bytes = 0;
    qint64 files = 0;

    bool operator==(const Size&) const = default;
};

// A cache folder that belongs to no known game.
struct StaleEntry {
    QString url; // the cache folder
    double megabytes = 0;

    bool operator==(const StaleEntry&) const = default;
};

// "<user cache>/d3dm"; absent when the platform names no per-user cache folder. Need not exist.
std::optional<QString> root();

// The regular files below `folder` (hidden ones included), counted and added up; folders and
// links count for nothing, and so does whatever cannot be read. A folder that cannot be read
// measures 0.
Size size(const QString& folder);

// The cache of the executable named `executableName`; 0 MB, 0 files, level 0 when there is no cache
// root or no cache folder for that name.
State state(const QString& executableName);

// The name with ".exe", the first build marker ("-win64-shipping", "-win32-shipping", "-shipping",
// "-win64") and everything after it and then at most one store suffix ("steam", "egs", "epic",
// "client", "gog", "ms", "winstore") removed, in lower case. May be empty.
QString renameStem(const QString& fileName);

// A cache folder left under an older name of the executable `executableName`: none when that name
// already has its cache, or its stem is shorter than 4 characters (too many names would share
// it); otherwise the first other entry of the cache root, in listing order, with the same stem.
std::optional<QString> orphanedCache(const QString& executableName);

// Moves the orphaned cache folder to the cache folder of `executableName` and returns the size
// moved in MB; returns 0 and moves nothing when that name already has a cache folder. Throws a
// QuillfernError ("Der Zwischenspeicher-Ordner ist nicht auffindbar.") without a cache root or with
// a name that is no plain file name, and a PlatformError when the move fails.
double adopt(const QString& orphanedFolder, const QString& executableName);

// The cache folders larger than 1 MB whose name is none of `knownExecutables` and does not begin
// with "steam" (the Steam client's own web helper caches there), in listing order with their size.
QList<StaleEntry> staleDirectories(const QSet<QString>& knownExecutables);

} // namespace ShaderCache
