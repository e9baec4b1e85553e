#pragma once

#include "platform/RawValue.h"

#include <QStringList>

// Upscalers and frame generators a game ships. Raw values are the case names and are stored in
// games.json. The first three are the DLSS kinds.
enum class Upscaler { dlss, dlssFrameGeneration, dlssRayReconstruction, fsr, fsrFrameGeneration, xess };

template <> struct RawValues<Upscaler> {
    static constexpr std::array cases = {
        std::pair {Upscaler::dlss, "dlss"},
        std::pair {Upscaler::dlssFrameGeneration, "dlssFrameGeneration"},
        std::pair {Upscaler::dlssRayReconstruction, "dlssRayReconstruction"},
        std::pair {Upscaler::fsr, "fsr"},
        std::pair {Upscaler::fsrFrameGeneration, "fsrFrameGeneration"},
        std::pair {Upscaler::xess, "xess"},
    };
};

// Lower-case file names whose presence in a game's folder tree shows the upscaler, in the order
// the scanner looks them up.
QStringList markerFiles(Upscaler upscaler);
bool isDLSS(Upscaler upscaler);
