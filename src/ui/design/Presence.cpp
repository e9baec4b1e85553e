#include "ui/design/Presence.h"

#include "ui/design/AnimatedValue.h"
#include "ui/design/EffectNesting.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>

Presence::Presence(QWidget* target, QPointF offset, const Motion::Animation& animation)
    : QGraphicsEffect(target)
    , m_target(target)
    , m_offset(offset)
    , m_animation(animation)
    , m_present(!target->isHidden())
{
    m_progress = new AnimatedValue(target, m_present ? 1 : 0);
    connect(m_progress, &AnimatedValue::changed, this, [this] {
        update();
        // At rest the widget is drawn directly, and effects below it may draw again.
        EffectNesting::setActive(this, m_target, m_progress->value() < 1);
        settle();
    });
    target->setGraphicsEffect(this);
    EffectNesting::setActive(this, target, m_progress->value() < 1);
}

Presence::~Presence()
{
    // The value may be the very sender whose signal removes this effect.
    m_progress->deleteLater();
}

Presence* Presence::of(const QWidget* widget)
{
    return qobject_cast<Presence*>(widget->graphicsEffect());
}

void Presence::enter(QWidget* target, QPointF offset, const Motion::Animation& animation)
{
    target->hide();
    auto* presence = new Presence(target, offset, animation);
    presence->m_transient = true;
    presence->setPresent(true);
}

double Presence::progress() const
{
    return m_progress->value();
}

void Presence::setPresent(bool present)
{
    if (present == m_present)
        return;
    m_present = present;
    if (present)
        m_target->show();
    // A transient effect may be gone once the value has moved (at once, with reduce motion on).
    const QPointer<Presence> alive(this);
    m_progress->animateTo(present ? 1 : 0, m_animation);
    if (alive)
        settle();
}

void Presence::settle()
{
    if (m_transient && m_present && m_progress->value() >= 1) {
        // Deletes this effect; nothing of it may be touched afterwards.
        m_target->setGraphicsEffect(nullptr);
        return;
    }
    // Gone once fully faded out; the layout closes the gap then.
    if (!m_present && m_progress->value() <= 0 && !m_target->isHidden())
        m_target->hide();
}

void Presence::draw(QPainter* painter)
{
    const double p = std::clamp(m_progress->value(), 0.0, 1.0);
    if (p >= 1) {
        drawSource(painter);
        return;
    }
    QPoint origin;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &origin);
    painter->save();
    painter->setOpacity(painter->opacity() * p);
    painter->drawPixmap(QPointF(origin) + m_offset * (1 - p), picture);
    painter->restore();
}
