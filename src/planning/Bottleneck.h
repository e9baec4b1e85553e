#pragma once

#include "platform/RawValue.h"

#include <QString>

// What limits a moment of play: the graphics processor, the translated game code on the CPU,
// neither clearly, or nothing at all. Raw values are stored per game as the last verdict.
enum class Bottleneck { gpu, cpu, balanced, idle };

template <> struct RawValues<Bottleneck> {
    static constexpr std::array cases = {
        std::pair {Bottleneck::gpu, "gpu"},
        std::pair {Bottleneck::cpu, "cpu"},
        std::pair {Bottleneck::balanced, "balanced"},
        std::pair {Bottleneck::idle, "idle"},
    };
};

// The German sentence of advice for the verdict.
QString advice(Bottleneck bottleneck);

// The verdict for a GPU utilisation in percent and the number of CPU cores kept busy.
Bottleneck classifyBottleneck(double gpuPercent, double cpuCoresBusy);
