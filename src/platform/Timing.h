#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

// Fixed waits of the system (retry pauses, polling intervals, deadlines, time-outs) all pass
// through one scale factor. It is 1 in the app; tests shrink it so that a wait of minutes takes
// milliseconds while the order of events stays the same.
//
// Safety cut-offs of outside tools (a `pgrep` or `lsof` that stalls) are not waits of the system:
// they only keep a hung tool from hanging its caller, and shrinking them would cut off tools that
// are merely slow on a loaded machine. They have a factor of their own, 1 unless a test that
// checks a cut-off lowers it.
namespace Timing {

double scale();
void setScale(double factor);

// The given number of seconds, scaled, in whole milliseconds (at least 1 for positive waits).
std::chrono::milliseconds scaled(double seconds);

double cutOffScale();
void setCutOffScale(double factor);

// A tool's safety cut-off of the given number of seconds, in whole milliseconds (at least 1 for
// positive limits); only the cut-off factor applies.
std::chrono::milliseconds cutOff(double seconds);

// Suspends the calling coroutine for the scaled number of seconds; the event loop keeps running.
QCoro::Task<> sleep(double seconds);

} // namespace Timing
