#pragma once

#include <QString>

namespace TestSupport {

// The engine archives the build makes from Debian's Wine.
QString stagingArchive();
QString wineCXArchive();

// Unpacks both engine archives into the data root the way a finished set-up leaves them:
// "Wine Staging.app" at the root, the game engine bundle inside "WineCX". False on failure.
bool installEngines(const QString& dataRoot);

} // namespace TestSupport
