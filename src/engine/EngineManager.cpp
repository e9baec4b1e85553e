#include "engine/EngineManager.h"

#include "engine/QuillfernError.h"
#include "platform/Paths.h"

#include <QDir>

EngineManager::EngineManager() = default;

EngineManager& EngineManager::shared()
{
    static EngineManager instance;
    return instance;
}

std::optional<QString> EngineManager::quillfernDirectory()
{
    return Paths::dataRoot();
}

QString EngineManager::requireQuillfernDirectory()
{
    if (auto root = quillfernDirectory())
        return *root;
    throw QuillfernError(QStringLiteral("Der Datenordner von Quillfern ist nicht erreichbar."),
                         QStringLiteral("Der Ordner für Programmdaten des Benutzers konnte nicht bestimmt werden."));
}

std::optional<QString> EngineManager::logsDirectory()
{
    const auto root = quillfernDirectory();
    if (!root)
        return std::nullopt;
    const QString logs = *root + QStringLiteral("/Logs");
    QDir().mkpath(logs);
    return logs;
}

QString EngineManager::logFile(const QString& name)
{
    const auto logs = logsDirectory();
    if (!logs)
        requireQuillfernDirectory(); // throws
    return *logs + QLatin1Char('/') + name + QStringLiteral(".log");
}
