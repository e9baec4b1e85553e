#pragma once

#include "ui/design/Motion.h"

#include <QObject>
#include <QPointer>

class QVariantAnimation;
class QWidget;

// One number that a custom-painted widget draws from (a highlight's strength, a rotation, a
// section's height), moved to new targets with a design animation. The owner repaints on every
// change.
//
// The reduce-motion rule lives here: while reduce motion is on, and while the owner is not on
// screen, a new target is taken at once (a zero-length animation).
class AnimatedValue : public QObject
{
    Q_OBJECT

public:
    AnimatedValue(QWidget* owner, double initial);

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool isAnimating() const;

    void animateTo(double target, const Motion::Animation& animation);
    void setImmediately(double value);

signals:
    void changed(double value);

private:
    void apply(double value);

    QPointer<QWidget> m_owner;
    double m_value;
    double m_target;
    double m_start = 0;
    Motion::Animation m_animation;
    QVariantAnimation* m_clock = nullptr;
};
