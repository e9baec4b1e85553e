#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The per-game values beside the user's overrides: render resolution, the experimental features
// already tried, the power mode, the extra launch arguments and whether the game starts through
// Steam. Stored as "game.<appID>.<name>" in the defaults store (see `GamePreferences`).
//
// Any thread that may use the defaults store; in practice the main thread.
namespace GameSettings {

// The render resolution in percent, 50 to 100. The store holds 0 for full resolution, so 0 and an
// absent or non-numeric value read as 100; anything else is held to 50..100.
int renderPercent(const QString& appID);
// 100 or more stores 0 (full resolution); a smaller value stores at least 50.
void setRenderPercent(int percent, const QString& appID);

// The ids of the features tried for the game; empty when none.
QSet<QString> trials(const QString& appID);
// Adds or removes one id and stores the whole set as a sorted array (an empty array when none is
// left; the key stays).
void setTrial(const QString& id, bool active, const QString& appID);

// The pinned power mode as its raw value; none when absent or not a known raw value.
std::optional<QString> powerMode(const QString& appID);
// None removes the key; a text that is no raw power mode is not stored.
void setPowerMode(const std::optional<QString>& mode, const QString& appID);

// The stored argument text split at every U+0020, empty pieces dropped. There is no quoting, so an
// argument cannot hold a space. Empty when the key is absent or holds no text.
QStringList extraArguments(const QString& appID);
// Stores the text exactly as typed, also the empty text.
void setExtraArguments(const QString& text, const QString& appID);

// The detail sheet's choice; true when absent or when the stored value is not a Bool.
bool launchViaSteam(const QString& appID);

} // namespace GameSettings
