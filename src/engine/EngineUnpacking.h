#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The file work of unpacking an engine archive: checking what tar left in the temporary folder
// and moving it to its place. Plain functions over paths, free of model state, so that
// EngineManager can run them on its engine worker.
namespace EngineUnpacking {

// ".entpacken-" followed by the first eight characters of a fresh UUID (upper case): the name of a
// temporary unpack folder in the data root.
QString temporaryFolderName();

// Why the unpacked tree must not be placed, or nothing when it may. Checked before anything
// moves:
// - every symbolic link in the tree, judged at the place it will have in `destination`, must lead
//   into the data root or into `destination` (which may really lie elsewhere). A ".." may only begin
//   a relative target: climbing from the link's own folder is exact, while a ".." behind another
//   link climbs from wherever that link points.
// - unpacked into the data root itself, no top-level entry may take the name of one of the data
//   root's other entries (the prefixes, the logs, the documents, the other engine), which moving it
//   there would delete.
// Throws a PlatformError when the tree cannot be walked.
std::optional<QString> unsafeEntry(const QString& tree, const QString& destination, const QString& dataRoot);

// The top-level entries of `tree` without the hidden ones, by name.
// Throws a PlatformError when the folder cannot be listed.
QStringList topLevelEntries(const QString& tree);

// Creates a folder with its intermediate folders; a failure throws a PlatformError.
void makeFolder(const QString& folder);

// Moves each top-level entry of `tree` (without hidden ones) into the existing `destination`,
// replacing an item of the same name, also when `destination` lies on another file system (then
// by copying). An item it replaces is kept until the new one stands in its place: a failed move
// throws a PlatformError, puts the old item back and leaves the remaining entries where they are.
void place(const QString& tree, const QString& destination);

// Deletes every temporary unpack folder (".entpacken-" and eight hexadecimal digits) in the data
// root: a run that was killed while unpacking leaves its partial engine tree there. Only while no
// unpacking runs. Failures are ignored.
void removeStaleTemporaryFolders(const QString& dataRoot);

// Deletes a file or a whole tree (a link goes, never what it points to); failures are ignored.
void remove(const QString& path);

} // namespace EngineUnpacking
