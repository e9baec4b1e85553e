#pragma once

#include <QMap>
#include <QString>

#include <optional>

// Puts the keyboard input-source shim (libquillfern_zozozuva, from the app's resources) into the
// environment of a Wine process, so that Wine always gets a keyboard input source it knows.
namespace KeyboardGuard {

using Environment = QMap<QString, QString>;

// The shim's absolute path in the resources folder, looked up once on first use (any thread);
// absent when the resources hold no shim.
std::optional<QString> library();

// Names the shim exactly once, last, in DYLD_INSERT_LIBRARIES: the libraries named there before keep
// their order, empty pieces and an earlier entry of the shim (from any folder) are dropped. The
// loader's own preload list follows (DynamicLoader). Without the shim file nothing changes.
void apply(Environment& environment);

// Tests: forget the looked-up location, so the next use looks in the resources folder again.
void resetForTesting();

} // namespace KeyboardGuard
