#pragma once

#include <QtGlobal>

#include <chrono>

// How the watch of a client start tells a slow start from a stalled one: when Steam's bootstrap
// log last changed its size. A first start downloads the client's update for minutes before any
// window shows, writing a line now and then; a log that keeps its size for long means nothing moves.
struct StartupProgress {
    using Clock = std::chrono::steady_clock;

    Clock::time_point started; // when the watch began; the overall limit counts from here
    Clock::time_point lastProgress; // when the log's size was last seen to change
    qint64 previousBytes = 0; // its size then

    StartupProgress(Clock::time_point now, qint64 bytes)
        : started(now)
        , lastProgress(now)
        , previousBytes(bytes)
    {
    }

    // Notes the log's size now: any other size than the last (a longer log, or one started anew)
    // counts as progress.
    void note(qint64 bytes, Clock::time_point now)
    {
        if (bytes != previousBytes) {
            previousBytes = bytes;
            lastProgress = now;
        }
    }
};
