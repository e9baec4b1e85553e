/*
 * Turns elapsed seconds into eased progress, through Bézier curves over a set duration or the
 * closed formula of a damped spring. A spring's length is found by sampling value() until it
 * settles, and progress() then treats it like any other duration. calmAnimation() is a separate
 * gate that does no timing.
 */
#include "ui/design/Motion.h"

#include "platform/ReduceMotion.h"

#include <QPointF>

#include <cmath>
#include <numbers>

namespace Motion {

double Spring::value(double t) const
{
    if (t <= 0)
        return 0.0;
    // The lower bound avoids a division by zero; a response of 0 then arrives practically at once.
    const double omega = 2 * std::numbers::pi / std::max(response, 1e-6);
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta >= 1.0) {
        // Critically (or over-) damped: treated as critical, which never overshoots.
        return 1.0 - (1.0 + omega * t) * std::exp(-omega * t);
    }
    const double damped = omega * std::sqrt(1.0 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * t);
    return 1.0 - decay * (std::cos(damped * t) + (zeta * omega / damped) * std::sin(damped * t));
}

double Spring::settlingTime() const
{
    // Walk forward until the spring has stayed close to its target for a whole response period.
    constexpr double step = 1.0 / 240.0;
    double lastOutside = 0.0;
    // An undamped spring never settles, so the search ends after 20 periods.
    const double limit = std::max(response, 0.01) * 20;
    for (double t = step; t < limit; t += step) {
        // An overshooting spring is close to its target for a moment whenever it crosses it, so
        // only the last sample outside counts. Response 0.28 with damping 1 gives about 0.41 s.
        if (std::abs(1.0 - value(t)) > 0.001)
            lastOutside = t;
        else if (t - lastOutside > response)
            break;
    }
    return lastOutside + step;
}

double Animation::progress(double elapsed) const
{
    const double total = seconds();
    // Catches a zero length before the division below, and lands a spring exactly on 1.
    if (total <= 0 || elapsed >= total)
        return 1.0;
    if (elapsed <= 0)
        return 0.0;
    const double x = elapsed / total;
    switch (kind) {
    case Kind::easeOut: {
        static const QEasingCurve curve = easeOutCurve();
        return curve.valueForProgress(x);
    }
    case Kind::easeInOut: {
        static const QEasingCurve curve = easeInOutCurve();
        return curve.valueForProgress(x);
    }
    case Kind::linear:
        return x;
    case Kind::spring:
        // The spring takes seconds, not the fraction x, as its response already sets the pace.
        return spring.value(elapsed);
    }
    return 1.0;
}

std::optional<Animation> calmAnimation(const Animation& animation)
{
    if (ReduceMotion::isOn())
        return std::nullopt;
    return animation;
}

QEasingCurve easeOutCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QEasingCurve easeInOutCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace Motion
