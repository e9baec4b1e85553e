#pragma once

#include <QString>

// The flags a file system keeps beside an item's permissions. Only the immutable flag matters
// here: an item that carries it cannot be written, renamed, replaced or deleted, not even by its
// owner, until the flag is cleared. Linux keeps it as FS_IMMUTABLE_FL (what `chattr +i` sets);
// clearing it takes the right to change it (CAP_LINUX_IMMUTABLE), so for an ordinary user the
// clearing fails with the system's reason.
//
// Any thread; every call asks the file system anew.
namespace FileFlags {

// Whether the item at `path` itself (a symbolic link is not followed) carries the immutable flag.
// An item whose file system keeps no such flags, and a symbolic link, carry none. Throws
// PlatformError when the item's attributes cannot be read (a missing item included).
bool isImmutable(const QString& path);

// Clears the immutable flag of the item at `path`, leaving its other flags as they are. Throws
// PlatformError with the system's reason when the flags cannot be read or changed.
void clearImmutable(const QString& path);

} // namespace FileFlags
