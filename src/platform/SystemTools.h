#pragma once

#include <QString>
#include <optional>

// The system tools the models run as child processes, by name: "tar", "xattr", "hdiutil",
// "softwareupdate", "osascript", "arch", "pgrep", "pkill", "lsof", "ps", and "pactl" for the sound
// server. Debian's own tools are used as they are; the ones this system does not have are small
// stand-ins in the resources folder.
// Tests point a tool at a fake script to drive failure paths.
namespace SystemTools {

QString path(const QString& tool);

void setForTesting(const QString& tool, const std::optional<QString>& path);
void resetForTesting();

} // namespace SystemTools
