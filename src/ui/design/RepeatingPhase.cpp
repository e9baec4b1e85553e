#include "ui/design/RepeatingPhase.h"

#include "platform/ReduceMotion.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

RepeatingPhase::RepeatingPhase(QWidget* owner, double secondsPerPass, Motion::Animation::Kind curve, bool reverses)
    : QObject(owner)
    , m_owner(owner)
    , m_pass {curve, secondsPerPass, {}}
    , m_reverses(reverses)
{
    m_clock = new QVariantAnimation(this);
    m_clock->setStartValue(0.0);
    // One loop covers the way there and, for a reversing phase, the way back.
    m_clock->setEndValue(reverses ? 2.0 : 1.0);
    m_clock->setDuration(int(secondsPerPass * (reverses ? 2000 : 1000)));
    m_clock->setLoopCount(-1);
    m_clock->setEasingCurve(QEasingCurve::Linear);
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        double x = v.toDouble();
        if (x > 1.0)
            x = 2.0 - x;
        m_phase = m_pass.progress(x * m_pass.seconds());
        if (m_owner)
            m_owner->update();
    });
    owner->installEventFilter(this);
}

bool RepeatingPhase::isRunning() const
{
    return m_clock->state() == QAbstractAnimation::Running;
}

void RepeatingPhase::setWanted(bool wanted)
{
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    if (wanted)
        restart();
    else
        stop();
}

void RepeatingPhase::restart()
{
    m_clock->stop();
    m_phase = 0;
    if (m_owner)
        m_owner->update();
    if (m_wanted && m_owner && m_owner->isVisible() && !ReduceMotion::isOn())
        m_clock->start();
}

void RepeatingPhase::stop()
{
    m_clock->stop();
}

bool RepeatingPhase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner) {
        if (event->type() == QEvent::Show)
            restart();
        else if (event->type() == QEvent::Hide)
            stop();
    }
    return QObject::eventFilter(watched, event);
}
