/*
 * Gives each engine kind its display text, once in full and once in compact form. The compact form
 * spells out just the engines whose full name it shortens and hands the rest on to the full one.
 */
#include "steam/GameEngineKind.h"

QString displayName(GameEngineKind engine)
{
    // There is no default label, so a compiler that checks switches over enumerations can point
    // out an engine added without a text.
    switch (engine) {
    case GameEngineKind::unreal4:
        return QStringLiteral("Unreal Engine 4");
    case GameEngineKind::unreal5:
        return QStringLiteral("Unreal Engine 5");
    case GameEngineKind::unity:
        return QStringLiteral("Unity");
    case GameEngineKind::source1:
        return QStringLiteral("Source");
    case GameEngineKind::source2:
        return QStringLiteral("Source 2");
    case GameEngineKind::idTech:
        return QStringLiteral("id Tech");
    case GameEngineKind::reEngine:
        return QStringLiteral("RE Engine");
    case GameEngineKind::creation:
        return QStringLiteral("Creation Engine");
    case GameEngineKind::cryEngine:
        return QStringLiteral("CryEngine");
    case GameEngineKind::godot:
        return QStringLiteral("Godot");
    case GameEngineKind::gameMaker:
        return QStringLiteral("GameMaker");
    case GameEngineKind::frostbite:
        return QStringLiteral("Frostbite");
    // Leaves the switch for the shared fallback, which also catches a value outside the
    // enumeration.
    case GameEngineKind::unknown:
        break;
    }
    return QStringLiteral("Windows-Spiel");
}

QString shortName(GameEngineKind engine)
{
    switch (engine) {
    case GameEngineKind::unreal4:
        return QStringLiteral("Unreal 4");
    case GameEngineKind::unreal5:
        return QStringLiteral("Unreal 5");
    case GameEngineKind::creation:
        return QStringLiteral("Creation");
    // Engines with no shorter form, unknown among them, read the same in both forms.
    default:
        return displayName(engine);
    }
}
