#pragma once

#include <QString>
#include <optional>

// Where Quillfern keeps things on this machine. Everything is recomputed on every call so that a
// test that moves HOME or the XDG folders sees the new places at once.
namespace Paths {

// "~/.local/share": the user's application-data folder, created when missing.
// Absent when the platform cannot name one, or when it is missing and cannot be created (then
// nothing under the data root exists).
std::optional<QString> applicationSupportDirectory();

// "<application data>/Quillfern": the data root. Not created here.
std::optional<QString> dataRoot();

// The data root when it exists, else absent. Creates nothing on the way, not even the
// application-data folder: for questions of presence, which must leave no folders behind.
std::optional<QString> existingDataRoot();

// "<data root>/Logs": where every run's log goes, created when missing. Absent without a data root.
std::optional<QString> logsDirectory();

// "<application data>/Brix": where an older generation of the app kept its data.
std::optional<QString> legacyDataRoot();

// The per-user cache folder ("~/.cache").
QString cacheDirectory();

// The app's resources: "<folder of the executable>/resources" when it exists, else the installed
// share folder. Holds helperstub.exe, the keyboard shim and the stand-in tools.
QString resourcesDirectory();

// Tests steer the platform's answers through these.
void setApplicationSupportUnavailableForTesting(bool unavailable);
void setResourcesDirectoryForTesting(const std::optional<QString>& directory);

} // namespace Paths
