#pragma once

#include <QString>

// Suggestions drawn from what was measured about a game.
namespace Advisor {

// Writes a measured configuration (a plan's signature, parts joined by "|") back into the game's
// per-game settings: the API, GPU identity and profile it names (what it does not name stays as
// it is), the trial of every render-cost feature it switches off (all others off) and its render
// resolution (100 % unless it names one). Backend and variables are not settings and are left.
void restore(const QString& configuration, const QString& appID);

} // namespace Advisor
