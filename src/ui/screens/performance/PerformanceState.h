#pragma once

#include "planning/GPUIdentity.h"
#include "planning/GraphicsBackend.h"
#include "planning/OverlayStyle.h"
#include "planning/PowerMode.h"
#include "planning/PowerState.h"
#include "planning/PowerTuning.h"
#include "planning/TuningProfile.h"

// What the performance page shows and the user changes there: the global performance settings as
// they were stored when the page was built, and the power state of the last refresh. Settings
// other parts of the application store while the page is open are not read again; each change the
// user makes is written back at once by the control that made it.
struct PerformanceState {
    TuningProfile profile = TuningProfile::proven;
    PowerMode powerMode = PowerMode::automatic;
    OverlayStyle overlay = OverlayStyle::off;
    GraphicsBackend backend = GraphicsBackend::wined3d;
    GPUIdentity identity = GPUIdentity::native;
    bool metalFX = true;
    bool metal4 = false;
    bool yieldBackground = true;
    bool capEnabled = false; // the user's own frame cap is on
    int cap = 0; // the user's own frame cap; 0: none chosen yet
    PowerState power;

    // The stored settings (each as the performance settings read it) and the power state now.
    // Reads only.
    static PerformanceState stored();

    // The power mode resolved for the power state, the displays' highest refresh rate and this
    // machine's memory: its cap is the automatic cap, its reason the active tuning.
    PowerTuning tuning() const;
};
