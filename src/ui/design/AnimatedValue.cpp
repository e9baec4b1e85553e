/*
 * Moves one number towards a target and, on each change, repaints the owner and emits changed.
 * Animated steps and jumps alike go through apply().
 */
#include "ui/design/AnimatedValue.h"

#include <QVariantAnimation>
#include <QWidget>

AnimatedValue::AnimatedValue(QWidget* owner, double initial)
    : QObject(owner)
    , m_owner(owner)
    , m_value(initial)
    , m_target(initial)
{
}

bool AnimatedValue::isAnimating() const
{
    return m_clock && m_clock->state() == QAbstractAnimation::Running;
}

void AnimatedValue::animateTo(double target, const Motion::Animation& animation)
{
    const std::optional<Motion::Animation> calm = Motion::calmAnimation(animation);
    if (!calm || !m_owner || !m_owner->isVisible() || calm->seconds() <= 0) {
        setImmediately(target);
        return;
    }
    if (target == m_target && isAnimating())
        return;
    m_target = target;
    // Starting from the current value keeps a reversal smooth: turned back at 0.4, it runs from
    // 0.4.
    m_start = m_value;
    m_animation = *calm;
    if (!m_clock) {
        // The clock runs in elapsed seconds; the design curve turns them into progress.
        m_clock = new QVariantAnimation(this);
        m_clock->setStartValue(0.0);
        m_clock->setEasingCurve(QEasingCurve::Linear);
        connect(m_clock, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            // Halfway through 0.3 s, v is 0.5 and elapsed 0.15.
            const double elapsed = v.toDouble() * m_animation.seconds();
            apply(m_start + (m_target - m_start) * m_animation.progress(elapsed));
        });
        // Lands exactly on the target, whatever the curve gave last.
        connect(m_clock, &QVariantAnimation::finished, this, [this] { apply(m_target); });
    }
    // stop() does not emit finished, so the interrupted run cannot apply the new target early.
    m_clock->stop();
    m_clock->setEndValue(1.0);
    m_clock->setDuration(std::max(1, int(m_animation.seconds() * 1000)));
    m_clock->start();
}

void AnimatedValue::setImmediately(double value)
{
    if (m_clock)
        m_clock->stop();
    m_target = value;
    apply(value);
}

void AnimatedValue::apply(double value)
{
    // An unchanged value causes neither repaint nor signal.
    if (value == m_value)
        return;
    m_value = value;
    if (m_owner)
        m_owner->update();
    emit changed(value);
}
