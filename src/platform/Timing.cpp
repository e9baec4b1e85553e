/*
 * Turns seconds into milliseconds under two independent factors, kept in atomics so that one
 * thread may set them while others read.
 */
#include "platform/Timing.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <atomic>
#include <cmath>

namespace {
std::atomic<double> g_scale{1.0};
std::atomic<double> g_cutOffScale {1.0};

// Rounds up, so that a wait is not cut short: 0.0015 s at factor 1 gives 2 ms. The negated
// comparison sends NaN to 0 along with zero and negative input.
std::chrono::milliseconds milliseconds(double seconds, double factor)
{
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    const double ms = std::ceil(seconds * factor * 1000.0);
    return std::chrono::milliseconds(std::max<qint64>(1, static_cast<qint64>(ms)));
}
} // namespace

namespace Timing {

double scale()
{
    return g_scale.load();
}

void setScale(double factor)
{
    g_scale.store(factor > 0 ? factor : 1.0);
}

std::chrono::milliseconds scaled(double seconds)
{
    return milliseconds(seconds, scale());
}

double cutOffScale()
{
    return g_cutOffScale.load();
}

void setCutOffScale(double factor)
{
    g_cutOffScale.store(factor > 0 ? factor : 1.0);
}

std::chrono::milliseconds cutOff(double seconds)
{
    return milliseconds(seconds, cutOffScale());
}

QCoro::Task<> sleep(double seconds)
{
    // The timer lives in the coroutine's frame and so survives the suspension. The scale is read
    // once, at the start.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // coarse timers may end a wait up to 5 % early
    timer.start(scaled(seconds));
    co_await timer;
}

} // namespace Timing
