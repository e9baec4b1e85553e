#include "app/FirstRunSetup.h"

#include "app/PendingModels.h"
#include "engine/EngineManager.h"
#include "platform/Defaults.h"
#include "prefix/BottleManager.h"
#include "remote/RemoteConfig.h"

#include <QFileInfo>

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
    m_steamDeferred = Defaults::shared().boolValue(QStringLiteral("setup.steamDeferred")).value_or(true);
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
    if (m_steamDeferred)
        return true;
    if (!RemoteConfig::snapshot().featureOn(&AppConfig::Features::steamClient))
        return true;
    const auto& steamInstalled = PendingModels::shared().steamInstalled;
    return steamInstalled && steamInstalled();
}
