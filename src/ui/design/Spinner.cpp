#include "ui/design/Spinner.h"

#include "ui/design/Palette.h"
#include "ui/design/RepeatingPhase.h"

#include <QPainter>

Spinner::Spinner(double size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_turn(new RepeatingPhase(this, 1.0, Motion::Animation::Kind::linear))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool Spinner::isAnimating() const
{
    return m_turn->isRunning();
}

QSize Spinner::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double line = std::max(1.5, m_size / 8);
    const double side = std::min(width(), height()) - line;
    const QRectF ring((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Foreground::quaternary.in(this), line));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Foreground::secondary.in(this), line, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock.
    const int start = int((90 - 360 * m_turn->phase()) * 16);
    painter.drawArc(ring, start, -100 * 16);
}
