#pragma once

#include <QString>

namespace TestSupport {

// The engine archives the build makes from Debian's Wine.
QString stagingArchive();
QString wineCXArchive();

// Unpacks both engine archives into the data root the way a finished set-up leaves them:
// "Wine Staging.app" at the root, the game engine bundle inside "WineCX". False on failure.
bool installEngines(const QString& dataRoot);

// Both engines as scripts, for tests that need engines to be present and to start but not to run
// Windows code: `wine --version` exits with `versionStatus`, `wine wineboot` writes the prefix's
// system.reg, every other run succeeds; `wineserver` does nothing. False when a file could not be
// written.
bool installScriptEngines(int versionStatus = 0);

} // namespace TestSupport
