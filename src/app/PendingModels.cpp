#include "app/PendingModels.h"

#include "steam/SteamApp.h"

namespace {

// The entries of this build: the Steam client's model exists; the others are still to come.
PendingModels built()
{
    PendingModels models;
    models.steamInstalled = &SteamApp::isInstalled;
    models.installSteam = [] { return SteamApp::shared().install(); };
    models.launchSteam = [] { return SteamApp::shared().launch(); };
    models.resetSteam = [] { return SteamApp::shared().reset(); };
    return models;
}

} // namespace

PendingModels& PendingModels::shared()
{
    static PendingModels instance = built();
    return instance;
}

void PendingModels::resetForTesting()
{
    shared() = built();
}
