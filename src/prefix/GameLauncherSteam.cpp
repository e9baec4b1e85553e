// The game's environment and the Steam client a start through Steam needs.
#include "prefix/GameLauncher.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/Defaults.h"
#include "steam/SteamApp.h"

#include <exception>

namespace {

// How long a launch waits for Steam's login before it hands the game over all the same.
constexpr double kLoginWaitSeconds = 90;

const QString backendVariable = QStringLiteral("CX_ACTIVE_GRAPHICS_BACKEND");
const QString libraryVariable = QStringLiteral("CX_APPLEGPTK_LIBD3DSHARED_PATH");

} // namespace

namespace GameLauncher {

Environment environment(const TranslationPlan& plan, const QString& appID)
{
    Q_UNUSED(appID)
    Environment environment = BottleManager::baseEnvironment(BottleManager::playHost());
    // Wine loads neither of Steam's overlay libraries, so Steam's in-game overlay stays off.
    environment.insert(
        QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("GameOverlayRenderer64=;GameOverlayRenderer="));
    for (auto it = plan.environment.cbegin(); it != plan.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    if (plan.backend != GraphicsBackend::d3dMetal) {
        environment.remove(backendVariable);
        environment.remove(libraryVariable);
        return environment;
    }
    // Whatever the plan named, D3DMetal is loaded from the game engine it runs in.
    environment.insert(
        libraryVariable, EngineManager::wineCXExternalDirectory() + QStringLiteral("/libd3dshared.dylib"));
    return environment;
}

QCoro::Task<> ensureSteamLoggedIn(SteamGame game, TranslationPlan plan, bool direct)
{
    BottleManager& bottles = BottleManager::shared();
    SteamApp& steam = SteamApp::shared();
    // Steam's own selection: what a start carries is exactly what its stored signature covers.
    const Environment graphics = SteamApp::graphicsPart(plan.environment);

    auto firstQuery = SteamApp::processRunning(SteamApp::clientPattern);
    const bool running = co_await firstQuery;
    if (!direct && running) {
        // The client stored the signature of its whole environment when it started; it is compared
        // with the signature the same environment gets with this plan's graphics, like with like
        // (the plan alone lacks what the client always adds, and would never match).
        const std::optional<QString> stored = Defaults::shared().string(SteamApp::graphicsSignatureKey);
        if (!stored || *stored != steam.graphicsSignatureWith(graphics)) {
            bottles.setActivity(
                QStringLiteral("Grafikeinstellungen ans Spiel bringen: Steam wird kurz neu gestartet…"));
            try {
                auto shutdown = steam.shutdown();
                co_await shutdown;
            } catch (...) {
                // A client that does not end is taken as it is below.
            }
        }
    }

    auto secondQuery = SteamApp::processRunning(SteamApp::clientPattern);
    const bool stillRunning = co_await secondQuery;
    if (stillRunning)
        co_return;

    bottles.setActivity(QStringLiteral("Steam wird für die Anmeldung gestartet…"));
    steam.setPendingGraphics(direct ? Environment() : graphics);
    // The client may log on before its window shows and the start below returns; that login is
    // this start's own and must count, or every cold start would wait the full time for nothing.
    const SteamApp::LoginLogMark beforeStart = SteamApp::markLoginLog();
    std::exception_ptr failure;
    try {
        auto start = steam.launch();
        co_await start;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        std::optional<QString> details;
        try {
            std::rethrow_exception(failure);
        } catch (const QuillfernError& error) {
            details = error.details;
        } catch (...) {
        }
        throw QuillfernError(game.name
                + QStringLiteral(" braucht den angemeldeten Steam-Client, aber Steam ließ sich nicht starten. Öffne "
                                 "Steam über die Kachel oben und versuch es dann erneut."),
            details);
    }
    auto login = steam.waitForLogin(kLoginWaitSeconds, beforeStart);
    co_await login;
}

} // namespace GameLauncher
