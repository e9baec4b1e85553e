#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The overrides a user pins for one game on its detail sheet: render API, GPU identity, tuning
// profile, frame-rate cap, power mode and extra launch arguments. They live in the defaults store
// as "game.<appID>.<name>"; `GameSettings` owns the other per-game values under the same family.
//
// The enumerated overrides are kept and handed out as their raw values ("d3d12", "geForceRTX",
// "experimental", "balanced"). A stored text that is no known raw value reads as none, but the key
// still counts as an override until it is removed.
//
// Any thread that may use the defaults store; in practice the main thread.
namespace GamePreferences {

// The raw values each enumerated override accepts: those of RenderAPI, GPUIdentity, TuningProfile
// and PowerMode, in their case order.
const QStringList& renderAPIValues(); // d3d9 d3d10 d3d11 d3d12 vulkan openGL
const QStringList& gpuIdentityValues(); // native geForceRTX radeon
const QStringList& tuningProfileValues(); // proven experimental
const QStringList& powerModeValues(); // automatic maximum balanced efficiency

// The six override names in their order: api, identity, profile, fps, power, args.
const QStringList& overrideNames();

// "game." + appID + "." + name: the one spelling of every per-game key.
QString key(const QString& appID, const QString& name);

std::optional<QString> api(const QString& appID);
std::optional<QString> identity(const QString& appID);
std::optional<QString> profile(const QString& appID);

// The cap the advice stored; none only when the key is absent, 0 when it holds no number.
std::optional<qint64> fpsCap(const QString& appID);

// Store the raw value; none removes the key. A text that is no raw value of the enumeration is not
// stored, so the key keeps what it had.
void setAPI(const std::optional<QString>& api, const QString& appID);
void setIdentity(const std::optional<QString>& identity, const QString& appID);
void setProfile(const std::optional<QString>& profile, const QString& appID);

// Any of the six override keys exists, whatever it holds (the empty argument text counts).
bool hasOverrides(const QString& appID);

// Removes the six override keys and the start-through-Steam choice; the render percentage and the
// tried features stay.
void reset(const QString& appID);

} // namespace GamePreferences
