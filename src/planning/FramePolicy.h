#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Learns a frame-rate ceiling per game. While a game is played the monitor hands over the GPU
// utilisation of every tick; when the session ends the learned ceiling moves one rung down the
// display's ladder when the GPU was saturated too often, or one rung up when it had room to spare.
// The ceiling, its German reason and a count of changes live in the defaults store under
// "policy.<appID>.*"; the planner caps the next start with it. The observation is main-thread state
// of the one shared object; the stored values are read with static operations (which the screens
// may also call through the shared object).
class FramePolicy : public QObject
{
    Q_OBJECT

public:
    static FramePolicy& shared();

    // Starts observing a game started with `cap` (0: none); restarts when one is observed.
    void begin(const QString& appID, int cap);
    // One tick's GPU utilisation in percent; ignored when nothing is observed.
    void observe(double gpuPercent);
    // Applies the ceiling rule with the display's refresh rate at the end of the session and ends
    // the observation.
    void end(std::optional<int> displayHz);
    // A German hint about the running game's GPU load; none before 10 ticks.
    std::optional<QString> liveTendency() const;

    bool isObserving() const { return m_appID.has_value(); }
    int samples() const { return m_samples; }

    // Stored per game: the ceiling (none below 1), the reason of its last change, and how many
    // times it was set (0 when absent).
    static std::optional<int> ceiling(const QString& appID);
    static std::optional<QString> reason(const QString& appID);
    static int sessions(const QString& appID);
    // Removes the game's ceiling, reason and count.
    static void forget(const QString& appID);

private:
    FramePolicy() = default;
    static void setCeiling(int value, const QString& appID, const QString& reason);

    std::optional<QString> m_appID;
    int m_capAtStart = 0;
    int m_samples = 0;
    int m_saturatedSamples = 0; // 97 % and more
    int m_comfortableSamples = 0; // below 82 %
};
