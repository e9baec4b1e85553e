/*
 * Paints a capsule track and, clipped to it, a segment whose place comes from a repeating phase.
 * Nothing is stored between paints except that phase.
 */
#include "ui/design/IndeterminateBar.h"

#include "ui/design/Palette.h"
#include "ui/design/RepeatingPhase.h"
#include "ui/design/Shapes.h"

#include <QPainter>

IndeterminateBar::IndeterminateBar(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(3);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sweep = new RepeatingPhase(this, 1.2, Motion::Animation::Kind::easeInOut, true);
}

double IndeterminateBar::segmentWidth(double width)
{
    // A 200 px track gets a segment of 64; below 125 px the minimum of 40 applies.
    return std::max(width * 0.32, 40.0);
}

QRectF IndeterminateBar::segmentRect() const
{
    // On a 200 px track the left edge runs from -12 to 144, where the 64 px segment ends at 208,
    // just past the right end.
    const double w = width();
    // From -6 % of the width (phase 0) to 72 % (phase 1).
    const double x = w * (-0.06 + 0.78 * m_sweep->phase());
    return {x, 0, segmentWidth(w), double(height())};
}

bool IndeterminateBar::isAnimating() const
{
    return m_sweep->isRunning();
}

void IndeterminateBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath track = Shapes::capsule(rect());
    painter.fillPath(track, Palette::line.in(this));
    painter.setClipPath(track);
    painter.fillPath(Shapes::capsule(segmentRect()), Palette::accent.in(this));
}
