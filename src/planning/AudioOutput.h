#pragma once

#include <QFuture>
#include <QString>

#include <optional>

// The machine's default sound output, as the planner's context and the advice read it.
namespace AudioOutput {

struct Device {
    QString name;
    bool isBluetooth = false;

    bool operator==(const Device&) const = default;
};

// The default output as the sound server last named it; none when there is no sound server, it
// names no default output, or it has not answered yet. Never waits: each call also asks the
// server again in the background (one question at a time), so the next call sees a change.
// Main thread.
std::optional<Device> current();

// Asks the sound server now; the future is fulfilled within a few seconds with what `current`
// returns from then on. Lets a caller that can wait (the launch) plan with a fresh answer.
QFuture<std::optional<Device>> refresh();

} // namespace AudioOutput
