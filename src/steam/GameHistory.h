#pragma once

#include <QString>

#include <optional>

// When each game was last started and how long it has been played, kept in the defaults store:
// "history.<appID>.last" (seconds since 1970, a real) and "history.<appID>.hours" (a real).
// Any thread that may use the defaults store; in practice the main thread.
namespace GameHistory {

// Stores now as the game's last start, replacing the earlier one.
void begin(const QString& appID);

// Adds a session's minutes to the played hours. Sessions shorter than one minute are not counted.
void end(const QString& appID, double minutes);

// The played hours; none while nothing above 0 has been counted.
std::optional<double> hoursPlayed(const QString& appID);

} // namespace GameHistory
