#pragma once

#include <QList>

#include <optional>

// The current mode of every screen of the desktop session, in the order the session lists them.
namespace Displays {

struct Mode {
    double refreshRate = 0; // Hz; 0 when the screen reports none
    int pixelWidth = 0;
    int pixelHeight = 0;

    bool operator==(const Mode&) const = default;
};

// Empty without a graphical session (no screens, or no GUI application object) and when called
// off the GUI thread.
QList<Mode> activeModes();

void setForTesting(const std::optional<QList<Mode>>& modes);

} // namespace Displays
