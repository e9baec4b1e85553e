#pragma once

#include "planning/AudioOutput.h"
#include "planning/TranslationPlan.h"
#include "planning/TranslationPlanner.h"

struct GameFingerprint;
struct SteamGame;

// What the planner is told about one game before it plans: its fingerprint, its own settings where
// it has them (else the global ones), the machine, the power state, what earlier sessions taught
// and the switches blocked after failed starts. Every value is read at the moment of the call and
// nothing is kept, so a plan reflects the settings, power, displays and sound output of that moment.
//
// A launch and the detail sheet gather the context the same way, so the sheet shows the plan the
// next launch would use.
//
// Fallbacks: the tuning profile, the power mode and the frame cap fall back to the global setting
// whenever the game has none of its own; the GPU identity falls back to the global one only when
// that is not `native` (a global `native` forces nothing and leaves the choice to the planner);
// the render API never falls back.
//
// The sound output is the one given (the launch hands in a fresh reading), else the sound server's
// last answer (the detail sheet, which must not wait).
//
// Main thread (it reads the play-session monitor and the sound output's last answer).
namespace LaunchPlanContext {

TranslationPlanner::Context gather(const SteamGame& game, const GameFingerprint& fingerprint);
TranslationPlanner::Context gather(const SteamGame& game, const GameFingerprint& fingerprint,
    const std::optional<AudioOutput::Device>& audioOutput);

// The planner's plan for the gathered context; stores nothing.
TranslationPlan buildPlan(const SteamGame& game, const GameFingerprint& fingerprint);
TranslationPlan buildPlan(const SteamGame& game, const GameFingerprint& fingerprint,
    const std::optional<AudioOutput::Device>& audioOutput);

} // namespace LaunchPlanContext
