#pragma once

#include "platform/RawValue.h"

#include <QString>

// The game engine a fingerprint names. Raw values are the case names and are stored in games.json.
enum class GameEngineKind {
    unreal4,
    unreal5,
    unity,
    source1,
    source2,
    idTech,
    reEngine,
    creation,
    cryEngine,
    godot,
    gameMaker,
    frostbite,
    unknown,
};

template <> struct RawValues<GameEngineKind> {
    static constexpr std::array cases = {
        std::pair {GameEngineKind::unreal4, "unreal4"},
        std::pair {GameEngineKind::unreal5, "unreal5"},
        std::pair {GameEngineKind::unity, "unity"},
        std::pair {GameEngineKind::source1, "source1"},
        std::pair {GameEngineKind::source2, "source2"},
        std::pair {GameEngineKind::idTech, "idTech"},
        std::pair {GameEngineKind::reEngine, "reEngine"},
        std::pair {GameEngineKind::creation, "creation"},
        std::pair {GameEngineKind::cryEngine, "cryEngine"},
        std::pair {GameEngineKind::godot, "godot"},
        std::pair {GameEngineKind::gameMaker, "gameMaker"},
        std::pair {GameEngineKind::frostbite, "frostbite"},
        std::pair {GameEngineKind::unknown, "unknown"},
    };
};

// "Unreal Engine 5", "Unity" …; an unknown engine reads "Windows-Spiel".
QString displayName(GameEngineKind engine);
// The compact form on library tiles: "Unreal 5", "Creation" …
QString shortName(GameEngineKind engine);
