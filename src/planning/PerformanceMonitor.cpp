#include "planning/PerformanceMonitor.h"

#include "engine/WinePreheater.h"
#include "planning/BenchmarkStore.h"
#include "planning/FramePolicy.h"
#include "planning/HardwareProfile.h"
#include "planning/PowerMetrics.h"
#include "planning/ProcessPriority.h"
#include "platform/Defaults.h"
#include "platform/ExtendedRegex.h"
#include "platform/GpuStatistics.h"
#include "platform/ProcStat.h"
#include "platform/ProcessSearch.h"
#include "platform/SystemRoot.h"
#include "platform/Timing.h"
#include "platform/ToolPool.h"
#include "steam/GameHistory.h"

#include <QCoro/QCoroFuture>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

namespace {

// A pgrep that has not answered after this long counts as having found nothing.
constexpr double kToolTimeLimit = 10.0;

QString launchKey(const QString& appID)
{
    return QStringLiteral("launch.") + appID + QStringLiteral(".seconds");
}

QString bottleneckKey(const QString& appID)
{
    return QStringLiteral("bottleneck.") + appID;
}

// The executable's name as a whole path component at the start of a command line or after a
// slash or backslash, followed by an argument or the end: "C:\Games\Game (DX12).exe -dx12" and
// "./Game (DX12).exe" are the game, "Game (DX12).exe.bak" and "MyGame (DX12).exe" are not. The name
// is escaped, so its dots and brackets stand for themselves. Windows names ignore case, and Steam
// may start a game under another spelling than the file's; pgrep is told to ignore case.
QString processPattern(const QString& name)
{
    return QStringLiteral("(^|[\\\\/])") + ExtendedRegex::escape(name) + QStringLiteral("( |$)");
}

bool isAlive(qint32 pid)
{
    // 0 and negative ids name process groups, never the game.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// User plus system time of the process in nanoseconds, from the kernel's clock ticks.
std::optional<quint64> cpuTime(qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QList<QByteArray> fields = ProcStat::fieldsFromState(SystemRoot::path(ProcStat::path(pid)));
    // From the state (field 3) on: utime is field 14, stime field 15.
    if (fields.size() < 13)
        return std::nullopt;
    bool userOk = false;
    bool systemOk = false;
    const quint64 user = fields.at(11).toULongLong(&userOk);
    const quint64 system = fields.at(12).toULongLong(&systemOk);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!userOk || !systemOk || ticksPerSecond <= 0)
        return std::nullopt;
    return (user + system) * (1'000'000'000ULL / quint64(ticksPerSecond));
}

} // namespace

// What a tick or the start-up lookup asks of the machine.
struct PerformanceMonitor::Probe {
    bool sample = true; // read power and GPU (not for the lookup at start)
    std::optional<QString> processName;
    std::optional<qint32> watchedPID;
};

// What it found, taken on a thread of the tool pool.
struct PerformanceMonitor::Reading {
    PowerState power;
    std::optional<GpuStatistics::Reading> gpu;
    PowerMetrics::Reading metrics;
    bool alive = false; // the watched process answered
    std::optional<qint32> found; // the lookup's answer, when the watched process did not answer
    std::optional<quint64> cpuNanoseconds; // of the alive or found process
    std::chrono::steady_clock::time_point at;

    static Reading take(const Probe& probe)
    {
        Reading reading;
        if (probe.sample) {
            reading.power = PowerState::current();
            reading.gpu = GpuStatistics::read();
            reading.metrics = PowerMetrics::read();
        }
        reading.alive = probe.watchedPID && isAlive(*probe.watchedPID);
        if (!reading.alive && probe.processName)
            reading.found = findPID(*probe.processName);
        const std::optional<qint32> pid = reading.alive ? probe.watchedPID : reading.found;
        if (pid)
            reading.cpuNanoseconds = cpuTime(*pid);
        reading.at = std::chrono::steady_clock::now();
        return reading;
    }
};

PerformanceMonitor::PerformanceMonitor()
{
    // The warm-up lives in the engine layer, below this one: it asks here whether a game is watched.
    WinePreheater::shared().setGameWatched([this] { return isRunning(); });
}

std::optional<qint32> PerformanceMonitor::findPID(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    const QList<qint32> ids
        = ProcessSearch::ids(processPattern(name), Timing::cutOff(kToolTimeLimit), ProcessSearch::LetterCase::ignored);
    return ids.isEmpty() ? std::nullopt : std::optional(ids.first());
}

PerformanceMonitor& PerformanceMonitor::shared()
{
    static PerformanceMonitor instance;
    return instance;
}

QDateTime PerformanceMonitor::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void PerformanceMonitor::setClockForTesting(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void PerformanceMonitor::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void PerformanceMonitor::start(const std::optional<QString>& processName, const std::optional<QString>& appID, int cap)
{
    stop();
    ++m_session;
    setRunning(true);
    m_lastSampleAt.reset();
    m_lastCPUTime = 0;
    m_missingCount = 0;
    m_watchedAppID = appID;
    m_processName = processName;
    m_seen = false;
    m_sinceStart.start();
    m_gpuHistory.clear();
    m_wattHistory.clear();
    m_cpuHistory.clear();
    emit historiesChanged();
    m_launchedAt = now();
    if (m_lastLaunchSeconds) {
        m_lastLaunchSeconds.reset();
        emit lastLaunchSecondsChanged();
    }
    if (processName)
        lookUpAtStart();
    if (appID)
        FramePolicy::shared().begin(*appID, cap);

    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(Timing::scaled(1.0));
    connect(m_timer.get(), &QTimer::timeout, this, [this] { tick(); });
    m_timer->start();
}

void PerformanceMonitor::stop()
{
    if (m_watchedAppID)
        FramePolicy::shared().end(HardwareProfile::maxDisplayRefreshHz());
    m_watchedAppID.reset();
    if (m_timer) {
        m_timer->stop();
        // The timer may be the one whose firing led here.
        m_timer.release()->deleteLater();
    }
    m_watchedPID.reset();
    setRunning(false);
    // Runs on by itself; whether the system let the priorities up again is not ours to report.
    ProcessPriority::restoreBackgroundProcesses();
    emit stopped();
}

void PerformanceMonitor::captureIdleBaseline()
{
    const double watts = PowerMetrics::read().watts;
    const double baseline = m_idleWatts > 0 ? std::min(watts, m_idleWatts) : watts;
    if (baseline == m_idleWatts)
        return;
    m_idleWatts = baseline;
    emit idleWattsChanged();
}

std::optional<double> PerformanceMonitor::lastLaunchSeconds(const QString& appID)
{
    const std::optional<double> seconds = Defaults::shared().real(launchKey(appID));
    return seconds && *seconds > 0 ? seconds : std::nullopt;
}

std::optional<Bottleneck> PerformanceMonitor::lastBottleneck(const QString& appID)
{
    const std::optional<QString> raw = Defaults::shared().string(bottleneckKey(appID));
    return raw ? RawValue::fromString<Bottleneck>(*raw) : std::nullopt;
}

QCoro::Task<> PerformanceMonitor::lookUpAtStart()
{
    const quint64 session = m_session;
    m_busySession = session;
    Probe probe;
    probe.sample = false;
    probe.processName = m_processName;
    // A named future: g++ 12 destroys a temporary in a co_await operand twice.
    QFuture<Reading> pending = ToolPool::run(&Reading::take, probe);
    const Reading reading = co_await pending;
    if (m_busySession == session)
        m_busySession = 0;
    if (session != m_session || !m_isRunning || m_watchedPID)
        co_return;
    m_watchedPID = reading.found;
    if (m_watchedPID) {
        m_seen = true;
        recordLaunchTime();
    }
}

QCoro::Task<> PerformanceMonitor::tick()
{
    const quint64 session = m_session;
    if (!m_isRunning || m_busySession == session)
        co_return;
    m_busySession = session;
    Probe probe;
    probe.processName = m_processName;
    probe.watchedPID = m_watchedPID;
    QFuture<Reading> pending = ToolPool::run(&Reading::take, probe);
    const Reading reading = co_await pending;
    if (m_busySession == session)
        m_busySession = 0;
    if (session != m_session || !m_isRunning)
        co_return;

    const std::optional<double> gpu = reading.gpu ? std::optional(reading.gpu->utilization) : std::optional<double>();

    if (!(m_watchedPID && reading.alive)) {
        const bool wasUnseen = !m_watchedPID;
        bool missed = false;
        m_lastCPUTime = 0;
        if (!m_processName) {
            m_watchedPID.reset();
            missed = true;
        } else {
            m_watchedPID = reading.found;
            if (!m_watchedPID) {
                missed = true;
            } else {
                m_missingCount = 0;
                m_seen = true;
                if (wasUnseen)
                    recordLaunchTime();
            }
        }
        if (missed) {
            ++m_missingCount;
            // Before the first sighting the game may still be on its way (Steam's checks, a slow
            // start): only the grace ends such a session. Without a name nothing can be seen.
            const bool graceOver
                = m_seen || !m_processName || m_sinceStart.elapsed() >= Timing::scaled(startupGraceSeconds).count();
            if (m_missingCount >= missesToEnd && graceOver) {
                endSession();
                co_return;
            }
        }
    }

    // Until the game has been seen the monitor only waits: what the machine does meanwhile (Steam's
    // checks, a loading screen of another program, nothing at all) says nothing about the game.
    if (!m_seen)
        co_return;
    if (gpu)
        FramePolicy::shared().observe(*gpu);

    const double cpu = m_watchedPID ? cpuCoresBusy(reading.cpuNanoseconds, reading.at) : 0.0;
    Sample sample;
    sample.gpuUtilization = gpu;
    sample.gpuMemoryMB = reading.gpu ? reading.gpu->memoryMB : std::nullopt;
    sample.cpuCoresBusy = cpu;
    sample.power = reading.power;
    sample.bottleneck = gpu ? std::optional(classifyBottleneck(*gpu, cpu)) : std::nullopt;
    sample.watts = reading.metrics.watts;
    sample.batteryWatts = reading.metrics.batteryWatts;
    sample.remainingWattHours = reading.metrics.remainingWattHours;
    m_sample = sample;
    emit sampleChanged();

    if (gpu)
        append(m_gpuHistory, *gpu);
    append(m_wattHistory, reading.metrics.watts);
    append(m_cpuHistory, cpu);
    emit historiesChanged();
}

QCoro::Task<> PerformanceMonitor::endSession()
{
    if (!m_seen) {
        // The game never came up: the session was no play. It ends without a trace: no bottleneck,
        // no ceiling (nothing was observed), no played time, and the measured session is dropped
        // unmeasured, so self-tuning judges nothing.
        stop();
        BenchmarkStore::shared().discardSession();
        co_return;
    }
    recordBottleneck();
    const std::optional<QString> appID = m_watchedAppID;
    const double minutes = m_launchedAt ? double(m_launchedAt->msecsTo(now())) / 60000.0 : 0.0;
    stop();
    if (appID)
        GameHistory::end(*appID, minutes);
    co_await BenchmarkStore::shared().finishSession();
    // The monitor no longer runs, so the warm-up is free to start.
    WinePreheater::shared().preheat();
}

double PerformanceMonitor::cpuCoresBusy(std::optional<quint64> cpuNanoseconds, std::chrono::steady_clock::time_point at)
{
    if (!cpuNanoseconds)
        return 0;
    const quint64 total = *cpuNanoseconds;
    double result = 0;
    if (!m_lastSampleAt) {
        m_lastCPUTime = total;
    } else if (m_lastCPUTime != 0 && total >= m_lastCPUTime) {
        const double seconds = std::chrono::duration<double>(at - *m_lastSampleAt).count();
        if (seconds > 0)
            result = double(total - m_lastCPUTime) / 1e9 / seconds;
        m_lastCPUTime = total;
    } else {
        m_lastCPUTime = total;
    }
    m_lastSampleAt = at;
    return result;
}

void PerformanceMonitor::recordLaunchTime()
{
    if (!m_launchedAt || m_lastLaunchSeconds)
        return;
    const double seconds = double(m_launchedAt->msecsTo(now())) / 1000.0;
    if (seconds >= longestLaunchSeconds)
        return;
    m_lastLaunchSeconds = seconds;
    emit lastLaunchSecondsChanged();
    if (m_watchedAppID)
        Defaults::shared().setReal(launchKey(*m_watchedAppID), seconds);
}

void PerformanceMonitor::recordBottleneck()
{
    if (!m_watchedAppID || m_gpuHistory.size() < 20)
        return;
    const auto middle = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    const double gpu = middle(m_gpuHistory);
    const double cpu = m_cpuHistory.isEmpty() ? 0.0 : middle(m_cpuHistory);
    Defaults::shared().setString(bottleneckKey(*m_watchedAppID), RawValue::toString(classifyBottleneck(gpu, cpu)));
}

void PerformanceMonitor::append(QList<double>& history, double value)
{
    history.append(value);
    if (history.size() > historyLength)
        history.remove(0, history.size() - historyLength);
}
