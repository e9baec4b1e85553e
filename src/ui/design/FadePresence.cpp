/*
 * Ties a widget's visibility to an animated value, which setShown() sends towards 1 or 0.
 */
#include "ui/design/FadePresence.h"

#include "ui/design/AnimatedValue.h"

#include <QWidget>

FadePresence::FadePresence(QWidget* owner, const Motion::Animation& animation)
    : QObject(owner)
    , m_owner(owner)
    , m_value(new AnimatedValue(owner, 0))
    , m_animation(animation)
{
    owner->hide();
    connect(m_value, &AnimatedValue::changed, this, [this](double value) {
        emit changed(value);
        // A value of 0 hides the owner only when it is meant to go, not at the start of a fade-in.
        if (value <= 0 && !m_shown)
            m_owner->hide();
    });
}

void FadePresence::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown)
        m_owner->show();
    m_value->animateTo(shown ? 1 : 0, m_animation);
    // Covers a value already at 0, where no further change need arrive.
    if (!shown && m_value->value() <= 0)
        m_owner->hide();
}

double FadePresence::value() const
{
    return m_value->value();
}
