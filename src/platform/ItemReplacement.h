#pragma once

#include <QByteArray>
#include <QString>

// The one rule for what the app deletes or replaces in folders where others write too (the data
// root, a prefix, a Steam folder): it acts on the item at the path itself and never through it.
// A link there is replaced or removed as a link; what it points to is never written, truncated,
// given new permissions or deleted. A folder is never removed in place of a file. Contents are
// written into a fresh file beside the destination and renamed over it, so a reader sees either
// the old item or the whole new file; such a file carries a name the app can tell as its own.
namespace ItemReplacement {

// Replaces whatever file or link stands at `path` (or nothing) with a new regular file holding
// `bytes` and the permission bits `mode` (e.g. 0644); the folder must exist. A folder at `path`
// is refused. Returns false and says why in errorText when it did not happen; the old item then
// stays as it was.
bool replaceWithBytes(const QString& path, const QByteArray& bytes, unsigned mode, QString* errorText = nullptr);

// The same with the contents of the regular file `source`, read without following a link at its
// last name; a source that is not a regular file is refused.
bool replaceWithCopy(const QString& source, const QString& path, unsigned mode, QString* errorText = nullptr);

// Removes the file or link at `path`, never what a link points to and never a folder. True when
// nothing stands at `path` afterwards (also when nothing stood there).
bool removeFile(const QString& path, QString* errorText = nullptr);

// Whether a folder entry named `name` beside `path` is a temporary a write of `path` left
// behind: "<file name of path>.quillfern-temp-" followed by six letters or digits.
bool isOwnTemporaryName(const QString& path, const QString& name);

// Removes the temporaries that writes of `path` left behind (a write killed before its rename):
// only regular files of this user with the name above; everything else beside it stays.
void removeOwnTemporaries(const QString& path);

} // namespace ItemReplacement
