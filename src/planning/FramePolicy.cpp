/*
 * Turns the GPU load seen during a play session into a frame cap for later starts. A session
 * begins by clearing the counters, sorts its ticks by load as they arrive, and at its end compares
 * the shares to decide whether the cap moves. Only a move writes to the defaults store. The stored
 * values are read and removed under the same keys without touching the running counters.
 */
#include "planning/FramePolicy.h"

#include "planning/FrameGovernor.h"
#include "platform/Defaults.h"

namespace {

// App ID 42 and the name "ceiling" give "policy.42.ceiling"; changing this pattern would orphan
// the values already stored.
QString key(const QString& appID, const char* name)
{
    return QStringLiteral("policy.") + appID + QLatin1Char('.') + QLatin1String(name);
}

} // namespace

FramePolicy& FramePolicy::shared()
{
    static FramePolicy instance;
    return instance;
}

void FramePolicy::begin(const QString& appID, int cap)
{
    m_appID = appID;
    m_capAtStart = cap;
    m_samples = 0;
    m_saturatedSamples = 0;
    m_comfortableSamples = 0;
}

void FramePolicy::observe(double gpuPercent)
{
    if (!m_appID)
        return;
    ++m_samples;
    // A load from 82 up to just under 97 raises only the total, so it dilutes both shares.
    if (gpuPercent >= 97)
        ++m_saturatedSamples;
    else if (gpuPercent < 82)
        ++m_comfortableSamples;
}

void FramePolicy::end(std::optional<int> displayHz)
{
    // Taking the ID out first ends the observation on the early returns too, and a second call
    // finds no ID and changes nothing.
    const std::optional<QString> appID = std::exchange(m_appID, std::nullopt);
    if (!appID || m_samples < 45 || m_capAtStart < 1)
        return;
    const QList<int> ladder = FrameGovernor::harmonicLadder(displayHz);
    // The move starts from the cap the session began with, so a cap that is no rung of this
    // display's ladder teaches nothing.
    const qsizetype position = ladder.indexOf(m_capAtStart);
    if (position < 0)
        return;
    const double saturated = double(m_saturatedSamples) / double(m_samples);
    const double comfortable = double(m_comfortableSamples) / double(m_samples);
    // The comparison is strict: of 100 samples, 21 saturated ones lower the cap but 20 do not.
    if (saturated > 0.2 && position > 0) {
        // Whole percent, cut off; counted in integers so that 29 of 100 reads 29, not 28.
        const int percent = int(qint64(m_saturatedSamples) * 100 / m_samples);
        setCeiling(
            ladder.at(position - 1), *appID, QStringLiteral("in %1 % der Zeit an der Grafikgrenze").arg(percent));
    } else if (comfortable > 0.5 && position + 1 < ladder.size()) {
        setCeiling(ladder.at(position + 1), *appID, QStringLiteral("durchgehend Reserven auf der Grafikeinheit"));
    }
}

std::optional<QString> FramePolicy::liveTendency() const
{
    if (!m_appID || m_samples < 10)
        return std::nullopt;
    const double saturated = double(m_saturatedSamples) / double(m_samples);
    const double comfortable = double(m_comfortableSamples) / double(m_samples);
    // Saturation is tested first and wins when both limits are passed, as with 25 saturated and 60
    // comfortable samples of 100.
    if (saturated > 0.2)
        return QStringLiteral("Grafikgrenze erreicht — Quillfern senkt den Deckel beim nächsten Start");
    if (comfortable > 0.5)
        return QStringLiteral("Reserven vorhanden — Quillfern hebt den Deckel beim nächsten Start");
    return QStringLiteral("Deckel passt zu diesem Spiel");
}

std::optional<int> FramePolicy::ceiling(const QString& appID)
{
    const std::optional<qint64> value = Defaults::shared().integer(key(appID, "ceiling"));
    // The range is checked on the 64-bit value, before the narrowing below could change it.
    if (!value || *value < 1 || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

std::optional<QString> FramePolicy::reason(const QString& appID)
{
    return Defaults::shared().string(key(appID, "reason"));
}

int FramePolicy::sessions(const QString& appID)
{
    return int(Defaults::shared().integer(key(appID, "sessions")).value_or(0));
}

void FramePolicy::forget(const QString& appID)
{
    Defaults::shared().remove(key(appID, "ceiling"));
    Defaults::shared().remove(key(appID, "reason"));
    Defaults::shared().remove(key(appID, "sessions"));
}

void FramePolicy::setCeiling(int value, const QString& appID, const QString& reason)
{
    Defaults::shared().setInteger(key(appID, "ceiling"), value);
    Defaults::shared().setString(key(appID, "reason"), reason);
    Defaults::shared().setInteger(key(appID, "sessions"), sessions(appID) + 1);
}
