#pragma once

#include <QString>

#include <optional>

// Where this system keeps faces that stand in for the common Windows font files a new Wine prefix
// lacks. Debian ships no Microsoft fonts, but metric-compatible ones: Liberation Sans for Arial,
// Liberation Serif for Times New Roman and Liberation Mono for Courier New (package
// fonts-liberation2, or the older fonts-liberation). Tahoma comes from the engine's own fonts;
// Verdana, Georgia and Trebuchet MS have no free metric-compatible face and stay missing.
namespace SystemFonts {

// The host file that stands in for the Windows font file `windowsName` ("Arial Bold.ttf"): a
// regular file of the installed Liberation faces; absent for the other names and when no
// Liberation package is installed.
std::optional<QString> source(const QString& windowsName);

// Tests: the folder searched instead of "/usr/share/fonts/truetype" (it holds "liberation2" and
// "liberation"); none returns to the system's.
void setFontRootForTesting(const std::optional<QString>& root);

} // namespace SystemFonts
