#pragma once

#include "planning/Experiment.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct GameFingerprint;

// Tries other settings for a measurable game on its own, one at a time, once the game has a
// baseline (some configuration measured in two sessions). Each start carries the running experiment
// or the next untried one; when the experiment's configuration has been measured twice it is
// finished, and undone when it runs more than 2 % slower than the best other configuration
// measured twice. Every verdict is noted in a short per-game log.
//
// The state lives in the defaults store: "selftuning.enabled" (on when absent or not a Bool), and
// per game "selftuning.<appID>.running" (an experiment id), ".done" (finished ids, sorted) and
// ".log" (notes, newest first, at most 8).
//
// Main thread only; synchronous.
namespace SelfTuning {

bool isEnabled();

// The experiments for the game, in the order they are tried: DirectX 11 and 12 when the game offers
// both, switching off each of the engine's features whose cost is only reasoned, then 85 % and
// 75 % render resolution.
QList<Experiment> ladder(const GameFingerprint& fingerprint);

std::optional<QString> runningExperiment(const QString& appID);
QSet<QString> finished(const QString& appID);
QStringList log(const QString& appID);

// Before the game's plan is built: the experiment this start carries. A running one that the
// ladder still holds is carried again as it is; otherwise the next untried one is applied to the
// game's settings and stored as running. None when self-tuning is off, the game cannot be measured,
// there is no baseline yet or nothing is left to try.
std::optional<Experiment> prepare(const QString& appID, const GameFingerprint& fingerprint);

// After a measured session of the game was kept: judges the running experiment once its
// configuration has been measured twice.
void evaluate(const QString& appID, const GameFingerprint& fingerprint);

// Makes every step eligible again; the log stays.
void reset(const QString& appID);

} // namespace SelfTuning
