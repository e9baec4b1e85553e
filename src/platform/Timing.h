#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

// Fixed waits of the system (retry pauses, polling intervals, deadlines, time-outs) all pass
// through one scale factor. It is 1 in the app; tests shrink it so that a wait of minutes takes
// milliseconds while the order of events stays the same.
namespace Timing {

double scale();
void setScale(double factor);

// The given number of seconds, scaled, in whole milliseconds (at least 1 for positive waits).
std::chrono::milliseconds scaled(double seconds);

// Suspends the calling coroutine for the scaled number of seconds; the event loop keeps running.
QCoro::Task<> sleep(double seconds);

} // namespace Timing
