#pragma once

#include <optional>

// The desktop's accessibility wishes that the models must honour.
namespace Accessibility {

// The user asked the desktop for less motion: GNOME's "enable-animations" is off (read through the
// desktop portal's settings), or KDE's animation speed is set to instant. False where the desktop
// has no such setting. Read once per run; main thread.
bool reduceMotion();

// Tests: a fixed answer (absent: ask the desktop again).
void setReduceMotionForTesting(std::optional<bool> on);

} // namespace Accessibility
