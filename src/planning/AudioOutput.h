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

// The default output as the sound server last named it: none when there is no sound server, it
// names no default output, or it has not answered yet. Never waits: it also asks the server again
// in the background (one question at a time), so a later call sees a change. For readers that
// must not wait (the advice). Main thread.
std::optional<Device> lastKnown();

// A fresh reading: asks the sound server now; the future is fulfilled on the main thread within
// the 3 s cut-off with its answer (none when it gave none in time). The launch plans with it.
QFuture<std::optional<Device>> read();

} // namespace AudioOutput
