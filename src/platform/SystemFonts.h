#pragma once

#include <QString>

#include <optional>

// Where the operating system keeps the common Windows font files (Arial, Tahoma, Verdana, …) that a
// new Wine prefix lacks. This system ships none of them: there is no such folder, and prefixes get
// their fonts from the engine alone.
namespace SystemFonts {

// The folder holding the supplemental fonts by their usual file names ("Arial Bold.ttf"); absent
// when the system has none.
std::optional<QString> supplementalDirectory();

// Tests: a folder to answer instead; none returns to the system's own answer.
void setSupplementalDirectoryForTesting(const std::optional<QString>& directory);

} // namespace SystemFonts
