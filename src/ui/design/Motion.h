#pragma once

#include <QEasingCurve>

#include <optional>

// The animations of the design. Every animation of the window goes through them and through one
// rule: while reduce motion is on (ReduceMotion::isOn()), nothing animates; changes happen at once
// and repeating effects stand still.
namespace Motion {

// A spring that moves from 0 to 1: `response` is the period of its undamped swing in seconds,
// `dampingFraction` 1 is critically damped (no overshoot), smaller values overshoot a little.
struct Spring {
    double response = 0.3;
    double dampingFraction = 1.0;
    double blendDuration = 0.0;

    // The position at `t` seconds after the start (0 at the start, towards 1).
    double value(double t) const;
    // The time after which the spring stays within 0.1 % of its target.
    double settlingTime() const;
};

struct Animation {
    enum class Kind { easeOut, easeInOut, linear, spring };

    Kind kind = Kind::easeOut;
    // Seconds. A spring's is its settling time, worked out once when springy() makes it, since
    // finding it steps through the whole motion.
    double duration = 0.0;
    Spring spring;

    static Animation easeOut(double seconds) { return {Kind::easeOut, seconds, {}}; }
    static Animation easeInOut(double seconds) { return {Kind::easeInOut, seconds, {}}; }
    static Animation linear(double seconds) { return {Kind::linear, seconds, {}}; }
    static Animation springy(double response, double dampingFraction)
    {
        const Spring s {response, dampingFraction, 0.0};
        return {Kind::spring, s.settlingTime(), s};
    }

    // Length of the animation in seconds.
    double seconds() const { return duration; }
    // The eased progress `elapsed` seconds after the start: 0 at the start, 1 at the end (a spring
    // may pass 1 on its way).
    double progress(double elapsed) const;
};

// Small state changes inside rows and controls.
inline const Animation quick = Animation::easeOut(0.16);
// Layout changes: page switches, banners, lists, collapsible sections, chart bars.
inline const Animation smooth = Animation::springy(0.28, 1.0);
// Pointer-hover feedback.
inline const Animation hover = Animation::springy(0.19, 1.0);
// Content coming into view; overshoots slightly.
inline const Animation appear = Animation::springy(0.34, 0.94);

// The reduce-motion rule: the animation to run, or none while reduce motion is on. Read afresh on
// every call.
std::optional<Animation> calmAnimation(const Animation& animation);

// The cubic timing curves of the design: ease-out (0, 0, 0.58, 1) and ease-in-out (0.42, 0, 0.58, 1).
QEasingCurve easeOutCurve();
QEasingCurve easeInOutCurve();

} // namespace Motion
