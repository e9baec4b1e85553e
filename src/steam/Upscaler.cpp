/*
 * Maps each upscaler to the DLL names that reveal it and tells the DLSS kinds from the others,
 * both by plain case lists.
 */
#include "steam/Upscaler.h"

QStringList markerFiles(Upscaler upscaler)
{
    // Without a default label, compilers that check enum switches can warn when a new enumerator
    // has no case here.
    switch (upscaler) {
    case Upscaler::dlss:
        return {QStringLiteral("nvngx_dlss.dll"), QStringLiteral("sl.dlss.dll")};
    case Upscaler::dlssFrameGeneration:
        return {QStringLiteral("nvngx_dlssg.dll"), QStringLiteral("sl.dlss_g.dll")};
    case Upscaler::dlssRayReconstruction:
        return {QStringLiteral("nvngx_dlssd.dll"), QStringLiteral("sl.dlss_d.dll")};
    case Upscaler::fsr:
        return {QStringLiteral("amd_fidelityfx_dx12.dll"), QStringLiteral("amd_fidelityfx_vk.dll"),
            QStringLiteral("amd_fidelityfx_upscaler_dx12.dll"), QStringLiteral("ffx_fsr2_api_x64.dll"),
            QStringLiteral("ffx_fsr3_api_x64.dll")};
    case Upscaler::fsrFrameGeneration:
        return {QStringLiteral("amd_fidelityfx_framegeneration_dx12.dll")};
    case Upscaler::xess:
        return {QStringLiteral("libxess.dll"), QStringLiteral("libxess_dx11.dll")};
    }
    return {};
}

bool isDLSS(Upscaler upscaler)
{
    // A new DLSS kind has to be added here by hand.
    return upscaler == Upscaler::dlss || upscaler == Upscaler::dlssFrameGeneration
        || upscaler == Upscaler::dlssRayReconstruction;
}
