#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

// The desktop's default sound output, as its sound server names it: PulseAudio, or PipeWire's
// PulseAudio service, asked through the tool "pactl" (SystemTools). There is no device when no
// sound server runs, the tool is missing, the server names no default output, or it does not
// answer within the limit.
namespace SoundOutput {

struct Device {
    QString name; // the server's description of the output; "Unbekanntes Gerät" when it has none
    bool isBluetooth = false; // classic Bluetooth audio; Bluetooth LE audio does not count

    bool operator==(const Device&) const = default;
};

// The default output from the answers of `pactl get-default-sink` and
// `pactl --format=json list sinks`. Absent when no output is the default ("(null)" or nothing)
// or the listing does not hold it.
std::optional<Device> parse(const QByteArray& defaultSink, const QByteArray& sinkListing);

// Asks the sound server. Returns at once; the future is fulfilled on the calling thread's event
// loop (the main thread) within `limitSeconds`, a safety cut-off (Timing::cutOff), the tool being
// killed when the limit passes. A call made while a question runs shares it.
QFuture<std::optional<Device>> query(double limitSeconds = 3.0);

// The answer of the last question that ended; absent before the first.
std::optional<Device> lastAnswer();

// Tests: forgets the last answer.
void resetForTesting();

} // namespace SoundOutput
