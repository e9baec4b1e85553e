/*
 * Drives a looping animation clock and turns its linear position into an eased phase, repainting
 * the owner on each tick. An event filter on the owner starts the clock from 0 on show and stops
 * it on hide. Once shown, the filter also sits on the top-level window and its native handle,
 * whose expose and state events pause or resume the clock without losing its place.
 */
#include "ui/design/RepeatingPhase.h"

#include "platform/ReduceMotion.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>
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
    // Milliseconds for a whole loop: 1.5 s per pass gives 1500, or 3000 when reversing.
    m_clock->setDuration(int(secondsPerPass * (reverses ? 2000 : 1000)));
    m_clock->setLoopCount(-1);
    m_clock->setEasingCurve(QEasingCurve::Linear);
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        double x = v.toDouble();
        // Folds the way back onto the same curve: 1.4 becomes 0.6.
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
    // Reset and repainted even if the clock may not start below, so the owner then rests at phase
    // 0.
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
        if (event->type() == QEvent::Show) {
            watchWindow();
            restart();
        } else if (event->type() == QEvent::Hide) {
            stop();
        }
    }
    if (watched == m_owner || watched == m_watchedTop || watched == m_watchedHandle) {
        if (event->type() == QEvent::Expose || event->type() == QEvent::WindowStateChange)
            QTimer::singleShot(0, this, [this] { followWindow(); });
    }
    return QObject::eventFilter(watched, event);
}

void RepeatingPhase::watchWindow()
{
    if (!m_owner)
        return;
    QWidget* top = m_owner->window();
    // An owner that is itself the window already has the filter from the constructor.
    if (top != m_watchedTop && top != m_owner) {
        if (m_watchedTop)
            m_watchedTop->removeEventFilter(this);
        m_watchedTop = top;
        top->installEventFilter(this);
    }
    QWindow* handle = top->windowHandle();
    if (handle != m_watchedHandle) {
        if (m_watchedHandle)
            m_watchedHandle->removeEventFilter(this);
        m_watchedHandle = handle;
        if (handle)
            handle->installEventFilter(this);
    }
}

void RepeatingPhase::followWindow()
{
    if (!m_owner)
        return;
    const QWidget* top = m_owner->window();
    const QWindow* handle = top->windowHandle();
    // No native handle counts as exposed.
    const bool inSight = m_owner->isVisible() && !(top->windowState() & Qt::WindowMinimized)
        && (!handle || handle->isExposed());
    // Only a running clock is paused and only a paused one resumed, so one halted by stop() or
    // never started stays still.
    if (!inSight && m_clock->state() == QAbstractAnimation::Running)
        m_clock->pause();
    else if (inSight && m_clock->state() == QAbstractAnimation::Paused)
        m_clock->resume();
}
