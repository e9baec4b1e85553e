#pragma once

#include <QByteArray>

// Steam's bootstrap log (S/logs/bootstrap_log.txt), where the client writes what its updater does
// before any window shows.
namespace SteamBootstrapLog {

// Whether the part of the log after `offset` bytes holds the line with which Steam gives up its
// own update download ("Error: Failed to determine download location for universe"). A log shorter
// than `offset` was started anew or cut since and is searched whole; a negative offset counts as 0.
// Invalid UTF-8 is read as replacement characters.
bool hasFatalDownloadError(const QByteArray& log, qint64 offset);

} // namespace SteamBootstrapLog
