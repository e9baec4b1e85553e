#pragma once

#include "planning/Advice.h"

#include <QList>
#include <QString>

#include <optional>

struct GameFingerprint;
struct SteamGame;
struct TranslationPlan;

// Suggestions drawn from what was measured about a game, its settings and the machine's state now.
// Main thread; synchronous.
namespace Advisor {

// The advice for one game, at most one per rule, sorted by weight (equal weights keep the rule
// order): back to a measurably faster configuration; a frame cap raised to what the game reaches,
// or lowered to a steady divisor of the display's refresh rate; a smaller render resolution for a
// game held back by its GPU (needs the fingerprint); a feature nobody measured yet, to be tried
// (needs the fingerprint and the plan); Bluetooth sound while a game runs; the power-saving mode on
// mains power.
QList<Advice> advice(const SteamGame& game, const std::optional<GameFingerprint>& fingerprint,
    const std::optional<TranslationPlan>& plan);

// Writes a measured configuration (a plan's signature, parts joined by "|") back into the game's
// per-game settings: the API, GPU identity and profile it names (what it does not name stays as
// it is), the trial of every render-cost feature it switches off (all others off) and its render
// resolution (100 % unless it names one). Backend and variables are not settings and are left.
void restore(const QString& configuration, const QString& appID);

} // namespace Advisor
