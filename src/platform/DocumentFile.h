#pragma once

#include <QByteArray>
#include <QString>

// Whole documents on disk (JSON stores, the defaults property list). They are written whole and
// atomically, so a crash leaves either the old or the new file, never half of one. A document
// that cannot be read counts as empty; its owner calls keepUnreadable() before it is overwritten
// so that whatever the file held is not lost.
namespace DocumentFile {

struct ReadResult {
    QByteArray contents; // empty when the file is missing or cannot be read
    bool exists = false;
    bool readable = false;
};

// Removes stale temporaries of the document first (see removeStaleTemporaries).
ReadResult read(const QString& path);

// Writes the bytes to path through a temporary file in the same folder, creating the folder.
// Returns false (and leaves the old file) when that fails; errorText then says why. A link at
// path is replaced by the document, never written through.
bool write(const QString& path, const QByteArray& contents, QString* errorText = nullptr);

// The writer fills a temporary of its own beside the document and renames it over the document;
// a process killed in between leaves it behind for good. Removes such files and only those
// (ItemReplacement::removeOwnTemporaries): a user's "games.json.backup" or "games.json.Before" is
// not the writer's and stays. Only for the document's owner, where no write of the same document
// can be under way.
void removeStaleTemporaries(const QString& path);

// Moves a file that could not be read or understood aside, so that writing a new one loses
// nothing: to "<path>.unreadable", or when that name is taken to "<path>.unreadable-2", "-3", …
// An earlier kept file is never replaced. Returns false (and leaves the file) when it cannot be
// moved; nothing should be written over it then.
bool keepUnreadable(const QString& path);

} // namespace DocumentFile
