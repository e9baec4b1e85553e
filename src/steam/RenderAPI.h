#pragma once

#include "platform/RawValue.h"

#include <QString>

// The graphics interfaces a Windows game can render with. Raw values are the case names; they are
// stored in games.json and in the per-game API preference.
enum class RenderAPI { d3d9, d3d10, d3d11, d3d12, vulkan, openGL };

template <> struct RawValues<RenderAPI> {
    static constexpr std::array cases = {
        std::pair {RenderAPI::d3d9, "d3d9"},
        std::pair {RenderAPI::d3d10, "d3d10"},
        std::pair {RenderAPI::d3d11, "d3d11"},
        std::pair {RenderAPI::d3d12, "d3d12"},
        std::pair {RenderAPI::vulkan, "vulkan"},
        std::pair {RenderAPI::openGL, "openGL"},
    };
};

// "DirectX 9" … "DirectX 12", "Vulkan", "OpenGL".
QString displayName(RenderAPI api);
// The compact form on library tiles: "DX9" … "DX12", "Vulkan", "OpenGL".
QString shortName(RenderAPI api);
// Direct3D 10, 11 and 12 are what D3DMetal translates; the others go through Wine's own paths.
bool isHandledByD3DMetal(RenderAPI api);
