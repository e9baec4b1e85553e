#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Mounting and unmounting the toolkit's disk images through `hdiutil`, for the toolkit import.
namespace DiskImage {

// Longest an attach may take. A healthy one of even a large image on a slow disk ends well within
// it; a stalled one must not keep the import busy for ever.
inline constexpr double kAttachTimeLimit = 300;
// Longest a detach may take; its outcome is ignored either way.
inline constexpr double kDetachTimeLimit = 60;

// Runs `hdiutil attach -nobrowse -plist <image>` (standard error goes where the app's goes) and
// returns the first mount point it reports. Throws the launch error when hdiutil cannot start, and
// "DMG konnte nicht eingebunden werden." for a failed attach, an answer without a mount point, or
// an attach that passes the time limit (terminated, killed 2 s later; the limit in the details).
QCoro::Task<QString> attach(QString image);

// Runs `hdiutil detach -force <mountPoint>` through the process runner. Never fails: the exit
// status and any error are ignored.
QCoro::Task<> detach(QString mountPoint);

// The first "mount-point" text of the "system-entities" list of dictionaries in hdiutil's property
// list; absent when the output is no such property list or names no absolute mount point.
std::optional<QString> firstMountPoint(const QByteArray& output);

} // namespace DiskImage
