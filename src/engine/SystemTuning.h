#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Wine's synchronisation needs one descriptor per lock; with a low open-file limit Wine programs
// start slowly or not at all. Every process the app starts inherits its limits, so the app raises
// its own soft limit as early as possible.
namespace SystemTuning {

// Raises the soft open-file limit as far as the system permits. Silent on every failure.
void raiseOpenFileLimit();

struct FileLimits {
    std::uint64_t soft = 0;
    std::uint64_t hard = 0; // UINT64_MAX (RLIM_INFINITY) when unlimited
};

// The decision behind raiseOpenFileLimit(), over given limits and system maximum (absent when it
// cannot be read). `trySoftLimit` sets the soft limit and answers whether the system accepted it.
// Returns the soft limits that were tried, in order.
std::vector<std::uint64_t> raiseOpenFileLimit(FileLimits current, std::optional<std::int64_t> systemMaximum,
                                              const std::function<bool(std::uint64_t)>& trySoftLimit);

} // namespace SystemTuning
