/*
 * Paints a coloured dot and, while the state is busy, a growing and fading ring around it. The dot
 * is drawn by paintEvent(), the ring by a graphics effect that can paint outside the widget's
 * bounds. One repeating phase drives the ring's scale and opacity, and updateRing() adds or drops
 * the effect as the state changes.
 */
#include "ui/design/StatusDot.h"

#include "ui/design/OverhangEffect.h"
#include "ui/design/RepeatingPhase.h"

#include <QPainter>

namespace {

constexpr double kRingGrowth = 2.3;

} // namespace

StatusDot::StatusDot(State state, double size, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pulse = new RepeatingPhase(this, 1.4, Motion::Animation::Kind::easeOut, false);
    m_pulse->setWanted(state == State::busy);
    updateRing();
}

DesignColor StatusDot::colorOf(State state)
{
    switch (state) {
    case State::ok:
        return Palette::ok;
    case State::warn:
        return Palette::warn;
    case State::bad:
        return Palette::bad;
    case State::busy:
        return Palette::accent;
    case State::idle:
        return Foreground::secondary;
    }
    return Foreground::secondary;
}

void StatusDot::setState(State state)
{
    // Setting the same state again returns early and so leaves a running pulse undisturbed.
    if (state == m_state)
        return;
    m_state = state;
    // Entering busy starts the pulse again from the small, visible ring.
    m_pulse->setWanted(state == State::busy);
    updateRing();
    update();
}

bool StatusDot::isPulsing() const
{
    return showsRing() && m_pulse->isRunning();
}

double StatusDot::ringScale() const
{
    // Halfway through a pulse, at phase 0.5, the scale is 1.65 and ringOpacity() gives 0.45.
    return 1.0 + (kRingGrowth - 1.0) * m_pulse->phase();
}

double StatusDot::ringOpacity() const
{
    return 0.9 * (1.0 - m_pulse->phase());
}

QSize StatusDot::sizeHint() const
{
    const int edge = qCeil(m_size);
    return {edge, edge};
}

void StatusDot::updateRing()
{
    if (!showsRing()) {
        // Setting a null effect also deletes the installed one.
        setGraphicsEffect(nullptr);
        return;
    }
    // An effect already in place is kept, as it reads the current phase each time it paints.
    if (graphicsEffect())
        return;
    // The fully grown ring passes the dot's edge by 0.65 times its size, and the extra pixel
    // leaves room for the pen: a dot of 8 needs 6.2 on each side.
    const double reach = (kRingGrowth - 1.0) * m_size / 2 + 1.0;
    setGraphicsEffect(new OverhangEffect(QMarginsF(reach, reach, reach, reach),
        [this](QPainter& painter, const QRectF& rect) { paintRing(painter, rect); }));
}

void StatusDot::paintRing(QPainter& painter, const QRectF& rect) const
{
    if (!showsRing())
        return;
    // Measured from the corner of `rect` and m_size, not from the widget's middle, because
    // sizeHint() rounds a fractional size up and paintEvent() draws the dot from the corner too.
    const QPointF centre(rect.left() + m_size / 2, rect.top() + m_size / 2);
    const double radius = m_size / 2 * ringScale();
    QColor ring = Palette::accent.opacity(0.55).in(this);
    painter.setOpacity(ringOpacity());
    painter.setPen(QPen(ring, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
    painter.setOpacity(1.0);
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorOf(m_state).in(this));
    painter.drawEllipse(QRectF(0, 0, m_size, m_size));
}
