#pragma once

#include <QByteArray>
#include <QString>

// Puts the web-helper starter (helperstub.exe, from the app's resources) in front of Steam's
// Chromium web helper, so that Steam starts the starter and the starter starts Steam's genuine
// helper with the in-process GPU switches. In the helper folder F = <Steam folder>/bin/cef/cef.win64:
//   steamwebhelper.exe                          H: what Steam starts
//   steamwebhelper-real.exe                     R: Steam's genuine helper once the starter stands in H
//   steamwebhelper-quillfern-<UUID>.bak         a starter that had no genuine helper behind it
// A file is a starter when one of the two markers below occurs in its first 512 KiB; otherwise it
// is genuine (a marker that begins later, or does not end within them, is not seen).
namespace SteamClientRepair {

// Compiled into the starter as plain 8-bit text; how an installed starter is recognised.
inline const QByteArray marker = QByteArrayLiteral("QUILLFERN_WEBHELPER_STARTER_V3");
// Carried by the older generation of the starter.
inline const QByteArray legacyMarker = QByteArrayLiteral("BRIX_WEBHELPER_SHIM_V2");
// How much of a helper file is searched for the markers.
inline constexpr qint64 markerSearchBytes = 512 * 1024;

// Brings F into the state in which Steam starts the starter and the starter finds a genuine helper,
// and returns whether it changed anything in F. An immutable H is unlocked first (counted as a
// change; the flag is never set again). Then, by what H and R are:
//   H missing                         nothing
//   H genuine                         H is copied to R (replacing R), then the starter is installed
//   H the current starter, R genuine  nothing
//   H the older starter, R genuine    the starter is installed
//   H a starter, R missing/a starter  H is moved aside to the ".bak" name; R stays
// Installing writes `starter` to H, padded with zero bytes to R's size when it is shorter (never
// shortened). Every file written gets the permissions 0755, and is written whole and atomically as
// a new file in the item's place: a link standing at H or R is replaced, never written through.
// Only regular files are read (a link's target included), without a blocking open: a pipe there
// fails the step.
// Throws PlatformError with the file system's reason at the first step that fails; the steps
// before it stay done. Reads the folder afresh on every call; any thread.
bool installStarter(const QString& steamFolder, const QByteArray& starter);

} // namespace SteamClientRepair
