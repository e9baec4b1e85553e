/*
 * Fills a table of callable entries that forward to the game, Steam, report and guide models. The
 * first call to shared() builds the one table, and callers may overwrite its entries through the
 * returned reference.
 */
#include "app/ModelWiring.h"

#include "doctor/Feedback.h"
#include "prefix/BottleManager.h"
#include "doctor/Troubleshooting.h"
#include "steam/SteamApp.h"

namespace {

// The entries of this build: the models that exist are filled in, the others stay empty.
ModelWiring built()
{
    ModelWiring models;
    // The lambda is no coroutine itself: it hands the model's task on for the caller to await.
    models.launchGame = [](SteamGame game) { return BottleManager::shared().launchGame(game); };
    models.steamInstalled = &SteamApp::isInstalled;
    models.installSteam = [] { return SteamApp::shared().install(); };
    models.launchSteam = [] { return SteamApp::shared().launch(); };
    models.resetSteam = [] { return SteamApp::shared().reset(); };
    models.composeReport = [](QString subject) { Feedback::composeMeasured(subject); };
    models.guideHelpURL = [](QString id) -> std::optional<QUrl> {
        const auto guide = Troubleshooting::guide(id);
        return guide ? std::optional<QUrl>(guide->helpURL()) : std::nullopt;
    };
    return models;
}

} // namespace

ModelWiring& ModelWiring::shared()
{
    static ModelWiring instance = built();
    return instance;
}

void ModelWiring::resetForTesting()
{
    // Assigns into the existing instance, so references from shared() stay valid.
    shared() = built();
}
