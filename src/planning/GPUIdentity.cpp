/*
 * Writes a foreign graphics card's IDs and name into a game's environment map.
 */
#include "planning/GPUIdentity.h"

void apply(GPUIdentity identity, QMap<QString, QString>& environment)
{
    const auto set = [&](const char* vendor, const char* device, const char* description) {
        // Inserting replaces a value the map already holds under the same name.
        environment.insert(QStringLiteral("D3DM_VENDOR_ID"), QLatin1String(vendor));
        environment.insert(QStringLiteral("D3DM_DEVICE_ID"), QLatin1String(device));
        environment.insert(QStringLiteral("D3DM_DEVICE_DESCRIPTION"), QLatin1String(description));
    };
    switch (identity) {
    case GPUIdentity::geForceRTX:
        set("0x10DE", "0x2704", "NVIDIA GeForce RTX 4080");
        break;
    case GPUIdentity::radeon:
        set("0x1002", "0x744C", "AMD Radeon RX 7900 XT");
        break;
    // Entries already in the map stay as they are, so nothing set earlier is cleared.
    case GPUIdentity::native:
        break;
    }
}
