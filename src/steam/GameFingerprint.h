#pragma once

#include "steam/GameEngineKind.h"
#include "steam/RenderAPI.h"
#include "steam/Upscaler.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What one installed game is on disk: its engine, the graphics interfaces it can use and the one it
// uses by default, the upscalers it ships, its main executable, its Unreal project, its anti-cheat
// system and when which scan rules described it. The game library keeps one per Steam app id in
// games.json; the launch, the planner and the screens read it.
struct GameFingerprint {
    // The scan rules this version applies; a stored fingerprint of an older version is stale.
    static constexpr int currentScanVersion = 3;

    GameEngineKind engine = GameEngineKind::unknown;
    // In the scanner's order d3d12, d3d11, vulkan, d3d10, d3d9, openGL; no duplicates.
    QList<RenderAPI> availableAPIs;
    std::optional<RenderAPI> defaultAPI;
    // In Upscaler case order; no duplicates.
    QList<Upscaler> upscalers;
    std::optional<QString> executablePath; // absolute
    bool is64Bit = true; // also when the executable could not be read
    std::optional<QString> unrealProject;
    bool shipsAgilitySDK = false;
    // Raw value of the anti-cheat system found ("vanguard", "easyAntiCheat", …).
    std::optional<QString> anticheat;
    int scanVersion = 0;
    QDateTime takenAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    qint64 executableSize = 0; // bytes at scan time; 0 when unknown

    bool operator==(const GameFingerprint&) const = default;

    bool hasAnyDLSS() const;
    bool hasFrameGeneration() const; // DLSS frame generation
    bool hasFSRFrameGeneration() const;

    // One line for the detail sheet: "Unreal Engine 5 · DirectX 12 · Upscaling möglich".
    QString summary() const;
    // The compact text on library tiles: "Unreal 5 · DX12 · DLSS".
    QString shortSummary() const;

    // Keys are the field names; enumerations as raw values; dates as in games.json; an absent
    // optional is left out.
    QJsonObject toJson() const;
    // Absent when a required key is missing, a value has the wrong type, a raw value is unknown
    // (raw values are case-sensitive) or a date does not parse. The optional fields may be
    // missing or null.
    static std::optional<GameFingerprint> fromJson(const QJsonObject& object);
};
