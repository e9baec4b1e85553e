#include "app/FirstRunSetup.h"

#include "app/ModelWiring.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "engine/Rosetta.h"
#include "platform/Defaults.h"
#include "prefix/BottleManager.h"
#include "remote/RemoteConfig.h"
#include "steam/SteamApp.h"

#include <QFileInfo>

#include <exception>
#include <optional>

namespace {

const QString kSteamDeferredKey = QStringLiteral("setup.steamDeferred");

// The play prefix's preparation, whose failure the set-up leaves to the main window's start-up and
// to the first play: both prepare it again and report then.
QCoro::Task<> preparePlayHostQuietly()
{
    try {
        co_await BottleManager::shared().ensurePlayHost();
    } catch (...) {
    }
}

} // namespace

FirstRunSetup::FirstRunSetup()
{
    reloadForTesting();
}

FirstRunSetup& FirstRunSetup::shared()
{
    static FirstRunSetup instance;
    return instance;
}

void FirstRunSetup::reloadForTesting()
{
    m_steamDeferred = Defaults::shared().boolValue(kSteamDeferredKey).value_or(true);
    m_currentStep = Step::rosetta;
    m_isRunning = false;
    m_failure.reset();
    m_failureGuideID.reset();
}

QList<FirstRunSetup::Step> FirstRunSetup::allSteps()
{
    return {Step::rosetta, Step::engine, Step::environment, Step::steam, Step::done};
}

QString FirstRunSetup::title(Step step)
{
    switch (step) {
    case Step::rosetta:
        return QStringLiteral("Rosetta");
    case Step::engine:
        return QStringLiteral("Windows-Engine");
    case Step::environment:
        return QStringLiteral("Windows-Umgebung");
    case Step::steam:
        return QStringLiteral("Steam");
    case Step::done:
        return QStringLiteral("Fertig");
    }
    return {};
}

QString FirstRunSetup::detail(Step step)
{
    switch (step) {
    case Step::rosetta:
        return QStringLiteral("Apples Übersetzer für Intel-Programme — ohne ihn läuft nichts.");
    case Step::engine:
        return QStringLiteral(
            "Lädt die Windows-Engine (rund 350 MB). DirectX 11/12 benötigt zusätzlich den GPTK-Import.");
    case Step::environment:
        return QStringLiteral("Legt die Umgebung für deine Windows-Programme an.");
    case Step::steam:
        return QStringLiteral("Installiert den Steam-Client von Valves Servern.");
    case Step::done:
        return QStringLiteral("Alles bereit.");
    }
    return {};
}

bool FirstRunSetup::steamWanted() const
{
    // The configuration is asked only when the user has not deferred the client.
    return !m_steamDeferred && RemoteConfig::snapshot().featureOn(&AppConfig::Features::steamClient);
}

bool FirstRunSetup::isComplete() const
{
    if (!EngineManager::shared().isEngineReady())
        return false;
    try {
        if (!QFileInfo::exists(BottleManager::programHost() + QStringLiteral("/system.reg")))
            return false;
    } catch (const std::exception&) {
        return false; // no data root, so no prefix
    }
    if (!steamWanted())
        return true;
    return SteamApp::isInstalled();
}

bool FirstRunSetup::steamStepFailed() const
{
    return m_failure && m_currentStep == Step::steam && EngineManager::shared().isEngineReady();
}

QCoro::Task<> FirstRunSetup::run()
{
    if (m_isRunning)
        co_return;
    setFailure(std::nullopt, std::nullopt);
    setCurrentStep(Step::rosetta);
    setRunning(true);
    try {
        co_await performSteps();
        setCurrentStep(Step::done);
    } catch (const QuillfernError& error) {
        setFailure(error.message, error.guideID);
    } catch (...) {
        // Any other error shows its description and names no guide.
        setFailure(QuillfernError::from(std::current_exception()).message, std::nullopt);
    }
    setRunning(false);
}

QCoro::Task<> FirstRunSetup::performSteps()
{
    EngineManager& engines = EngineManager::shared();

    const bool rosettaWorks = co_await Rosetta::check();
    if (!rosettaWorks) {
        std::optional<QString> log;
        if (const auto logs = EngineManager::logsDirectory())
            log = *logs + QStringLiteral("/rosetta.log");
        co_await Rosetta::install(log);
    }

    // The game engine must start, whatever the published readiness says: a present but broken
    // engine is set up again.
    bool wineCXRuns = false;
    if (EngineManager::quillfernDirectory()) {
        const QString wine = EngineManager::wineCXWine();
        wineCXRuns = co_await EngineManager::runs(wine);
    }
    if (!engines.isEngineReady() || !wineCXRuns) {
        setCurrentStep(Step::engine);
        co_await engines.setupEngine();
        if (engines.lastError())
            throw *engines.lastError();
        if (!engines.isEngineReady()) {
            throw QuillfernError(QStringLiteral("Die Windows-Engine konnte nicht eingerichtet werden."),
                engines.statusMessage(), std::nullopt, QStringLiteral("engine-download"));
        }
    }

    setCurrentStep(Step::environment);
    // With the Steam client on, the main window's first act is to prepare the play prefix. It does
    // not depend on the program prefix, so it is prepared here beside it and the two Wine boots
    // overlap; only the program prefix decides this step.
    std::optional<QCoro::Task<>> playHost;
    if (RemoteConfig::snapshot().featureOn(&AppConfig::Features::steamClient))
        playHost.emplace(preparePlayHostQuietly());
    std::exception_ptr programHostFailure;
    try {
        co_await BottleManager::shared().ensureProgramHost();
    } catch (...) {
        programHostFailure = std::current_exception();
    }
    if (playHost)
        co_await std::move(*playHost);
    if (programHostFailure)
        std::rethrow_exception(programHostFailure);

    if (steamWanted()) {
        setCurrentStep(Step::steam);
        // The Steam client's installation (or adoption of one already in the play prefix).
        QCoro::Task<> install = ModelWiring::shared().installSteam();
        co_await std::move(install);
    }
}

void FirstRunSetup::deferSteam()
{
    if (!m_steamDeferred) {
        m_steamDeferred = true;
        emit steamDeferredChanged();
    }
    Defaults::shared().setBool(kSteamDeferredKey, true);
    setFailure(std::nullopt, std::nullopt);
    setCurrentStep(Step::done);
    EngineManager::shared().refreshStatus();
}

void FirstRunSetup::setCurrentStep(Step step)
{
    if (step == m_currentStep)
        return;
    m_currentStep = step;
    emit currentStepChanged();
}

void FirstRunSetup::setRunning(bool running)
{
    if (running == m_isRunning)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void FirstRunSetup::setFailure(std::optional<QString> message, std::optional<QString> guideID)
{
    if (message == m_failure && guideID == m_failureGuideID)
        return;
    m_failure = std::move(message);
    m_failureGuideID = std::move(guideID);
    emit failureChanged();
}
