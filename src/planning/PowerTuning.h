#pragma once

#include "planning/PowerMode.h"

#include <QString>

#include <optional>

struct PowerState;

// What a power mode means right now: a frame cap, MetalFX, a texture-pool share and the German
// reason. The one place where `automatic` is resolved and where the desktop's power saving, heat
// and a low battery override the user's choice.
struct PowerTuning {
    int fpsCap = 0; // 0: none
    bool metalFX = true;
    int texturePoolPercent = 0;
    QString reason;

    bool operator==(const PowerTuning&) const = default;

    // `memoryTexturePercent` is the machine's texture-pool share (HardwareProfile).
    static PowerTuning resolve(
        PowerMode mode, const PowerState& state, std::optional<int> displayHz, int memoryTexturePercent);
};
