#pragma once

#include "platform/RawValue.h"

#include <QMap>
#include <QString>

// The graphics card a game is shown: the machine's own, or a foreign vendor and device that
// unlocks the game's DLSS or FSR paths. Raw values are stored in the settings and per game.
enum class GPUIdentity { native, geForceRTX, radeon };

template <> struct RawValues<GPUIdentity> {
    static constexpr std::array cases = {
        std::pair {GPUIdentity::native, "native"},
        std::pair {GPUIdentity::geForceRTX, "geForceRTX"},
        std::pair {GPUIdentity::radeon, "radeon"},
    };
};

// Sets the vendor, device and description D3DMetal presents for a foreign identity; nothing for
// `native`.
void apply(GPUIdentity identity, QMap<QString, QString>& environment);
