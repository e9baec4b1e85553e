#pragma once

#include "planning/GPUIdentity.h"
#include "planning/GraphicsBackend.h"
#include "planning/OverlayStyle.h"
#include "planning/PowerMode.h"
#include "planning/TuningProfile.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The global performance settings, kept in the defaults store under "perf.*", and the two pieces
// of every Wine environment that do not depend on a game's plan: the cleaned environment every
// Wine process starts from, and the graphics variables that follow the settings and the power
// state. The key names, types and defaults are a stored format: the performance page writes some
// of them directly. Everything is read at the moment of the call; nothing is cached.
//
//   key                  type     when absent   read by
//   perf.backend         text     none          graphicsBackend
//   perf.identity        text     none          gpuIdentity
//   perf.profile         text     none          tuningProfile
//   perf.powerMode       text     none          powerMode
//   perf.usePowerMode    flag     true          usePowerMode
//   perf.metalfx         flag     true          metalFXEnabled
//   perf.metal4          flag     false         metal4Enabled
//   perf.hud             flag     false         applyGraphicsEnvironment; older form of perf.overlay
//   perf.overlay         text     none          overlayStyle
//   perf.fpscap.manual   flag     false         manualFPSCap
//   perf.fpscap          integer  0             manualFPSCap; the cap when power tuning is off
//   perf.yieldBackground flag     true          yieldBackgroundProcesses
namespace PerfSettings {

using Environment = QMap<QString, QString>;

// `wined3d` when "wined3d" is stored; otherwise D3DMetal when it is installed in the game engine.
GraphicsBackend graphicsBackend();
// `native` unless "geForceRTX" or "radeon" is stored.
GPUIdentity gpuIdentity();
// `experimental` only when stored so.
TuningProfile tuningProfile();
// The stored mode; `automatic` when absent or not a mode. Every reader of the global mode uses it.
PowerMode powerMode();
// For these flags a stored value that is not a flag counts as absent.
bool usePowerMode();
bool metalFXEnabled();
bool metal4Enabled();
bool yieldBackgroundProcesses();
// The stored style; else `compact` when the older "perf.hud" is on, else `off`.
OverlayStyle overlayStyle();
// None while the manual cap is off; otherwise "perf.fpscap" (0 when absent: no cap).
std::optional<int> manualFPSCap();

void setPowerMode(PowerMode mode);
void setOverlayStyle(OverlayStyle style);
void setGPUIdentity(GPUIdentity identity);

// The 16 variables of development tools that must not reach a game, in order.
const QStringList& developmentNoise();

// This process's environment without the development noise and without every "__XPC_" variable:
// where every Wine environment starts.
Environment cleanBaseEnvironment();

// Adds the settings-driven graphics variables, in order, a later write replacing an earlier one:
// the Steam overlay's renderers switched off; with power tuning on, the tuning of the game's own
// power mode (or the global one) for the power state now, the highest refresh rate and the memory;
// MetalFX and Metal 4 where the system is new enough; the older HUD switch; the frame cap.
void applyGraphicsEnvironment(Environment& environment, const std::optional<QString>& appID);

} // namespace PerfSettings
