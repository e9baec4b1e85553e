/*
 * Paints an open ring whose angle follows the phase of a repeating one-second linear animation.
 */
#include "ui/design/Spinner.h"

#include "ui/design/Palette.h"
#include "ui/design/RepeatingPhase.h"

#include <QPainter>

#include <cmath>

Spinner::Spinner(double size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn = new RepeatingPhase(this, 1.0, Motion::Animation::Kind::linear);
}

bool Spinner::isAnimating() const
{
    return m_turn->isRunning();
}

void Spinner::setColor(DesignColor color)
{
    m_color = color;
    update();
}

QSize Spinner::sizeHint() const
{
    const int edge = int(std::ceil(m_size));
    return {edge, edge};
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An eighth of the size, but at least 1.5: a size of 16 gives 2, and below 12 the minimum
    // applies. The ring is inset by half of this so the stroke stays inside the widget.
    const double line = std::max(1.5, m_size / 8);
    const QRectF ring = QRectF(0, 0, m_size, m_size).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    QPen pen(m_color.in(this), line, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts angles counter-clockwise in sixteenths of a degree; the gap turns clockwise.
    const int start = int(std::lround(-360.0 * m_turn->phase() * 16)) + 90 * 16;
    // At phase 0 the arc starts at twelve o'clock and the gap is the upper right quarter; at phase
    // 0.25 the start is 0 and the gap has moved to the lower right.
    painter.drawArc(ring, start, 270 * 16);
}
