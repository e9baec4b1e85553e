#pragma once

#include "platform/RawValue.h"

// How the frame cap and the texture pool follow the power state; `automatic` resolves to one of
// the other three from the power source and the battery level. Raw values are stored in the
// settings and per game.
enum class PowerMode { automatic, maximum, balanced, efficiency };

template <> struct RawValues<PowerMode> {
    static constexpr std::array cases = {
        std::pair {PowerMode::automatic, "automatic"},
        std::pair {PowerMode::maximum, "maximum"},
        std::pair {PowerMode::balanced, "balanced"},
        std::pair {PowerMode::efficiency, "efficiency"},
    };
};
