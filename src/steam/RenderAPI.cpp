/*
 * Maps each graphics interface to fixed, untranslated label text and sorts out the Direct3D
 * versions D3DMetal takes, with no state kept.
 */
#include "steam/RenderAPI.h"

QString displayName(RenderAPI api)
{
    // Without a default label, compilers can warn here when an enumerator is added but not named.
    switch (api) {
    case RenderAPI::d3d9:
        return QStringLiteral("DirectX 9");
    case RenderAPI::d3d10:
        return QStringLiteral("DirectX 10");
    case RenderAPI::d3d11:
        return QStringLiteral("DirectX 11");
    case RenderAPI::d3d12:
        return QStringLiteral("DirectX 12");
    case RenderAPI::vulkan:
        return QStringLiteral("Vulkan");
    case RenderAPI::openGL:
        return QStringLiteral("OpenGL");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the result is a
    // null string.
    return {};
}

QString shortName(RenderAPI api)
{
    switch (api) {
    case RenderAPI::d3d9:
        return QStringLiteral("DX9");
    case RenderAPI::d3d10:
        return QStringLiteral("DX10");
    case RenderAPI::d3d11:
        return QStringLiteral("DX11");
    case RenderAPI::d3d12:
        return QStringLiteral("DX12");
    case RenderAPI::vulkan:
        return QStringLiteral("Vulkan");
    case RenderAPI::openGL:
        return QStringLiteral("OpenGL");
    }
    return {};
}

bool isHandledByD3DMetal(RenderAPI api)
{
    // An enumerator added later yields false until it is listed here.
    return api == RenderAPI::d3d10 || api == RenderAPI::d3d11 || api == RenderAPI::d3d12;
}
