#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct GameFingerprint;

// Frame rates measured from a game's own log. Unreal Engine 4 and 5 start every log line with a
// time stamp and the engine's frame counter:
//
//   [2024.05.01-18.22.31:123][  7]LogTemp: …
//
// Such a line is a sample (time, frame); neighbouring samples give a frame rate, and a session's
// rates condense into a reading (median, 20th percentile, count).
//
// Only the first 40 characters of a line are looked at, and only a line that starts exactly with
// the time stamp in brackets, directly followed by the counter in brackets (blanks before its
// digits allowed), is a sample. Time stamps are local time of this machine's time zone; a stamp
// that names no moment (month 13, a local time skipped by a clock change) is skipped. The engine's
// counter runs modulo 1000: a drop of more than 500 from one sample to the next counts as a wrap,
// so the frames stay continuous as long as no two samples are 500 frames or more apart.
//
// A log is outside input and can be hundreds of MiB: the file operations read it in blocks, never
// whole, and block their caller. Call them from a worker thread, never from the main thread. Bytes
// that are no UTF-8 cost nothing but their own line. Safe on any thread.
namespace FrameLog {

struct Sample {
    QDateTime time; // the line's time stamp, local time
    qint64 frame = 0; // the counter made continuous across its wraps

    bool operator==(const Sample&) const = default;
};

struct Reading {
    double median = 0; // frames per second
    double percentile20 = 0; // the rate that 80 % of the values reach
    int sampleCount = 0; // how many frame rates the statistics come from

    bool operator==(const Reading&) const = default;
};

// An Unreal Engine 4 or 5 game whose Unreal project name is known: its log can be found and read.
bool canMeasure(const GameFingerprint& fingerprint);

// Every sample of the log file, in file order; empty when the file cannot be read.
QList<Sample> samples(const QString& path);

// The reading of the log file from the samples at or after `since` (all without it): the rates of
// neighbouring samples more than 0.05 s and less than 3 s apart whose frame rose. None when the
// file cannot be read or gives no rate.
std::optional<Reading> reading(const QString& path, const std::optional<QDateTime>& since = std::nullopt);

// The samples of log text already in memory, exactly as the file operations read them.
QList<Sample> parse(QByteArrayView text);

} // namespace FrameLog
