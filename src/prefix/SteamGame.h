#pragma once

#include <QString>

// One installed Steam game, as the library scan finds it. `appID` (Steam's numeric id as text) is
// its identity and the key of every per-game store.
struct SteamGame {
    QString appID;
    QString name;
    QString installDir; // the game's install folder

    bool operator==(const SteamGame&) const = default;
};
