#pragma once

#include "platform/RawValue.h"

// `proven` uses only switches known to work; `experimental` adds the experimental accelerations
// and prefers Direct3D 12 where the engine offers it. Raw values are stored in the settings and
// per game.
enum class TuningProfile { proven, experimental };

template <> struct RawValues<TuningProfile> {
    static constexpr std::array cases = {
        std::pair {TuningProfile::proven, "proven"},
        std::pair {TuningProfile::experimental, "experimental"},
    };
};
