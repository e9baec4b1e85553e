#pragma once

#include "platform/RawValue.h"

// How Direct3D is translated: Wine's own translation, or the D3DMetal layer (usable only once it
// has been imported into the game engine). Raw values are stored in the settings.
enum class GraphicsBackend { wined3d, d3dMetal };

template <> struct RawValues<GraphicsBackend> {
    static constexpr std::array cases = {
        std::pair {GraphicsBackend::wined3d, "wined3d"},
        std::pair {GraphicsBackend::d3dMetal, "d3dMetal"},
    };
};
