#pragma once

#include <optional>

// How busy the graphics processor is and how much of its memory is in use, as the kernel's DRM
// drivers publish it below /sys/class/drm (below SystemRoot). Only some drivers publish a busy
// share (amdgpu's "gpu_busy_percent"); on a machine whose graphics processor reports nothing there
// is no reading, and nothing is made up for it.
namespace GpuStatistics {

struct Reading {
    double utilization = 0; // percent, 0 to 100
    std::optional<double> memoryMB; // graphics memory in use, MiB; none when the driver reports none

    bool operator==(const Reading&) const = default;
};

// The first card (card0, card1, … in number order) whose driver reports its busy share; none when
// no card does. Any thread; reads a few small files.
std::optional<Reading> read();

} // namespace GpuStatistics
