#pragma once

#include "planning/TranslationPlan.h"

#include <QList>

#include <optional>

namespace TranslationPlanner {
struct Context;
}

// Frame caps that divide the display's refresh rate show every frame for the same number of
// refreshes and so run evenly. Builds the ladder of such caps, snaps a wanted cap to a near rung,
// and chooses the frame target of a launch plan.
namespace FrameGovernor {

// The caps used when the refresh rate is unknown.
inline const QList<int> defaultLadder {30, 40, 45, 60, 90, 120};

// Ascending: hz / i for each i from 1 to 10 that divides hz, above 23 (120 → 24, 30, 40, 60, 120);
// the default ladder when hz is missing or not positive; empty for 1 to 23 Hz.
QList<int> harmonicLadder(std::optional<int> hz);

struct Harmonic {
    int fps = 0;
    bool snapped = false;
    bool operator==(const Harmonic&) const = default;
};
// The rung nearest to fps (the lower on a tie) when it lies within 12 % of fps; fps otherwise.
Harmonic harmonic(int fps, std::optional<int> hz);

struct Neighbours {
    std::optional<int> below;
    std::optional<int> above;
    bool operator==(const Neighbours&) const = default;
};
// The nearest rungs strictly below and above fps.
Neighbours neighbours(int fps, std::optional<int> hz);

// The frame target of a plan from the context's manual cap, power tuning and learned ceiling.
FrameTarget target(const TranslationPlanner::Context& context);

} // namespace FrameGovernor
