#pragma once

#include "ui/design/Motion.h"

#include <QGraphicsEffect>
#include <QPointF>

class AnimatedValue;

// How a widget enters and leaves its place: it fades in while it moves the last few pixels from
// `offset` into its place, and leaves the same way before it is hidden, so that once gone it takes
// no room in its layout. With reduce motion on, or while the widget is not on screen, it appears
// and disappears at once. Installed as the widget's graphics effect, which it then owns.
class Presence : public QGraphicsEffect
{
    Q_OBJECT

public:
    // The widget starts as it is now: present when it is not hidden explicitly.
    Presence(QWidget* target, QPointF offset, const Motion::Animation& animation = Motion::smooth);
    ~Presence() override;

    // The effect installed on `widget`, if any.
    static Presence* of(const QWidget* widget);
    // Shows a hidden widget with the entering half of the transition only; the effect removes
    // itself once the widget is in place, so nothing of it stays between the widget and the screen.
    static void enter(QWidget* target, QPointF offset, const Motion::Animation& animation = Motion::smooth);

    bool isPresent() const { return m_present; }
    void setPresent(bool present);
    // 1 when fully in place, 0 when gone; between while it moves.
    double progress() const;

protected:
    void draw(QPainter* painter) override;

private:
    void settle();

    QWidget* m_target;
    QPointF m_offset;
    Motion::Animation m_animation;
    AnimatedValue* m_progress;
    bool m_present;
    bool m_transient = false;
};
