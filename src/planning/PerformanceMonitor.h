#pragma once

#include "planning/Bottleneck.h"
#include "planning/PowerState.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The play-session monitor: watches the one game being played. The launch starts it right after the
// game, with the file name of the game's executable, its Steam app id and the plan's frame cap.
// Once a second it samples the machine (GPU load and memory, the CPU time of the game's process,
// power draw, power state), publishes the sample with its bottleneck verdict for the screens, keeps
// the last 60 values of GPU load, power and CPU cores busy, and hands the GPU load to the frame-rate
// ceiling learner.
//
// When the game's process has been missing five ticks in a row after it was seen, the session
// ends: the game's typical bottleneck is stored, the ceiling observation ends, the background
// helpers get their priority back, the overlay panel hides, the played minutes go into the play
// history, the measurements store closes its measured session, and the Wine server is warmed again.
// A game appears only after Steam's own checks or after a slow start, so until its process has
// been seen once, misses end the session only after a start-up grace of 120 s. Ticks before the
// first sighting are waiting, not observations: they publish no sample and add nothing to the
// histories or the ceiling learner. A session whose game was never seen (also one started without
// a process name) records nothing when it ends: no bottleneck, ceiling, played time, measurement
// or self-tuning verdict, and no warm-up; it only ends.
//
// Per game it keeps, in the defaults store, the seconds from start until the process was first
// seen ("launch.<appID>.seconds", a real) and the last bottleneck verdict ("bottleneck.<appID>",
// a raw value).
//
// The game's process is looked up with `pgrep -f` over the escaped executable name, matched as a
// whole path component of a command line (Wine keeps the Windows path as argv[0]), ignoring case.
// A known process is checked with kill(pid, 0); its CPU time comes from /proc/<pid>/stat. The GPU
// figures come from the platform's reader and stay absent where the GPU reports none: such a
// sample has no GPU load, no GPU memory and no bottleneck, and nothing is handed to the ceiling
// learner.
//
// Main thread only. The readings and lookups of a tick run on the tool pool; the tick applies them
// on the main thread in order. A tick that finds the previous one still running is skipped.
class PerformanceMonitor : public QObject
{
    Q_OBJECT

    // The latest sample; kept after the session ends. Nothing measured before the first tick.
    Q_PROPERTY(Sample sample READ sample NOTIFY sampleChanged)
    // A game is being watched: from start until stop.
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    // The last 60 values each, oldest first; emptied by start, kept after the session ends. A tick
    // without a GPU load adds nothing to the GPU history.
    Q_PROPERTY(QList<double> gpuHistory READ gpuHistory NOTIFY historiesChanged)
    Q_PROPERTY(QList<double> wattHistory READ wattHistory NOTIFY historiesChanged)
    Q_PROPERTY(QList<double> cpuHistory READ cpuHistory NOTIFY historiesChanged)
    // Power in watts with no game running, taken before a start; 0: none. Never reset.
    Q_PROPERTY(double idleWatts READ idleWatts NOTIFY idleWattsChanged)
    // Seconds from start until the game's process was first seen in this session; none until then.
    Q_PROPERTY(std::optional<double> lastLaunchSeconds READ lastLaunchSeconds NOTIFY lastLaunchSecondsChanged)

public:
    struct Sample {
        std::optional<double> gpuUtilization; // percent, 0 to 100; none where the GPU reports nothing
        std::optional<double> gpuMemoryMB; // in use, MiB; none where the GPU reports nothing
        double cpuCoresBusy = 0; // CPU seconds of the game per second (2.0: two cores busy); 0 unseen
        PowerState power;
        std::optional<Bottleneck> bottleneck = Bottleneck::idle; // none without a GPU load
        double watts = 0; // the whole machine
        double batteryWatts = 0; // into or out of the battery, without sign
        std::optional<double> remainingWattHours; // when the battery estimates its time left

        bool operator==(const Sample&) const = default;
    };

    static constexpr qsizetype historyLength = 60;
    static constexpr int missesToEnd = 5;
    static constexpr double startupGraceSeconds = 120;
    // A first sighting this late is no launch time.
    static constexpr double longestLaunchSeconds = 300;

    static PerformanceMonitor& shared();

    const Sample& sample() const { return m_sample; }
    bool isRunning() const { return m_isRunning; }
    const QList<double>& gpuHistory() const { return m_gpuHistory; }
    const QList<double>& wattHistory() const { return m_wattHistory; }
    const QList<double>& cpuHistory() const { return m_cpuHistory; }
    double idleWatts() const { return m_idleWatts; }
    std::optional<double> lastLaunchSeconds() const { return m_lastLaunchSeconds; }

    // Watches a game just started: `processName` is its executable's file name with extension,
    // `appID` its Steam app id, `cap` the plan's frame cap (0: none) for the ceiling learner. A
    // session that still runs ends silently first (as by stop). Without a process name every tick
    // is a miss and the session ends on the fifth, unseen; without an app id nothing per game is
    // stored.
    void start(const std::optional<QString>& processName, const std::optional<QString>& appID, int cap);

    // Ends watching without the end-of-session steps: the ceiling observation ends, the timer
    // stops, the background helpers get their priority back and `stopped` tells the overlay panel
    // to hide. Sample, histories, idle power and launch time stay.
    void stop();

    // Takes the power draw now as the idle baseline, keeping the lower of it and an earlier one
    // (a reading of 0 replaces it).
    void captureIdleBaseline();

    // The stored launch time of a game when above 0.
    static std::optional<double> lastLaunchSeconds(const QString& appID);
    // The stored bottleneck verdict of a game; none when absent or no raw value.
    static std::optional<Bottleneck> lastBottleneck(const QString& appID);

    // The first process id `pgrep` prints for the name's pattern; none for an empty name, and when
    // the tool cannot start, stalls, or prints no whole number on its first line. Blocks; any thread.
    static std::optional<qint32> findPID(const QString& name);

    // Tests: the clock of launch times and played minutes (absent: the real one).
    void setClockForTesting(std::function<QDateTime()> clock);
    // Tests: raises or clears isRunning without a session, as a start and a stop would.
    void setRunningForTesting(bool running) { setRunning(running); }
    // Tests: publish readings as the ticks and the baseline would, each with its change signal.
    void setSampleForTesting(const Sample& sample)
    {
        m_sample = sample;
        emit sampleChanged();
    }
    void setHistoriesForTesting(const QList<double>& gpu, const QList<double>& watts, const QList<double>& cpu)
    {
        m_gpuHistory = gpu;
        m_wattHistory = watts;
        m_cpuHistory = cpu;
        emit historiesChanged();
    }
    void setIdleWattsForTesting(double watts)
    {
        m_idleWatts = watts;
        emit idleWattsChanged();
    }

signals:
    void sampleChanged();
    void isRunningChanged();
    void historiesChanged();
    void idleWattsChanged();
    void lastLaunchSecondsChanged();
    // At the end of every stop, also when nothing ran: the floating overlay panel hides on it.
    void stopped();

private:
    struct Probe;
    struct Reading;

    PerformanceMonitor();

    QDateTime now() const;
    // Raised when a session starts and cleared when it ends.
    void setRunning(bool running);

    // The lookup at start and the ticks; each runs its readings on the tool pool and applies them
    // only to the session that asked.
    QCoro::Task<> lookUpAtStart();
    QCoro::Task<> tick();
    // The end of a session on the fifth miss in a row.
    QCoro::Task<> endSession();

    // CPU cores busy from the process's CPU time read at `at`; none: the read failed.
    double cpuCoresBusy(std::optional<quint64> cpuNanoseconds, std::chrono::steady_clock::time_point at);
    void recordLaunchTime();
    void recordBottleneck();
    static void append(QList<double>& history, double value);

    // The session, in the order the state is set.
    std::optional<QString> m_watchedAppID;
    std::optional<QString> m_processName;
    std::unique_ptr<QTimer> m_timer;
    std::optional<qint32> m_watchedPID;
    quint64 m_lastCPUTime = 0; // nanoseconds; 0: no reference yet
    std::optional<std::chrono::steady_clock::time_point> m_lastSampleAt;
    int m_missingCount = 0;
    std::optional<QDateTime> m_launchedAt;
    bool m_seen = false; // the process was seen in this session
    QElapsedTimer m_sinceStart; // the start-up grace
    // Counts sessions, so that readings that arrive after their session ended are dropped.
    quint64 m_session = 0;
    // The session whose readings are under way; 0: none.
    quint64 m_busySession = 0;

    Sample m_sample;
    bool m_isRunning = false;
    QList<double> m_gpuHistory;
    QList<double> m_wattHistory;
    QList<double> m_cpuHistory;
    double m_idleWatts = 0;
    std::optional<double> m_lastLaunchSeconds;
    std::function<QDateTime()> m_clock;
};
