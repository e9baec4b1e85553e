#pragma once

#include <QString>

// A bundle's Info.plist, XML or binary, read and written through libplist.
namespace InfoPlist {

enum class Outcome {
    Unreadable, // missing, unreadable, not a property list or not a dictionary: left as it is
    Unchanged, // the key already held exactly this text: the file was not touched
    Written, // the key was set and the file replaced atomically, in its former format
    WriteFailed // the key needed setting but the file could not be replaced
};

// Makes the text `value` the value of `key` in the dictionary stored at `path`. Every other entry
// is kept; the file is written only when the value differs.
Outcome setString(const QString& path, const QString& key, const QString& value);

} // namespace InfoPlist
