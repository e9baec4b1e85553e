/*
 * Draws a progress capsule whose filled part grows with a stored fraction; setting a new fraction
 * schedules the repaint that shows it.
 */
#include "ui/design/ProgressLine.h"

#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"

#include <QPainter>

ProgressLine::ProgressLine(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressLine::setFraction(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    // An unchanged value, compared after clamping, costs no repaint: 1.2 after 1.0 does nothing.
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    update();
}

void ProgressLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath track = Shapes::capsule(rect());
    painter.fillPath(track, Palette::line.in(this));
    if (m_fraction <= 0)
        return;
    painter.setClipPath(track);
    // Never narrower than the height, so small values keep round ends: at width 200, 0.01 gives 4,
    // not 2.
    const QRectF filled(0, 0, std::max(double(height()), width() * m_fraction), height());
    painter.fillPath(Shapes::capsule(filled), Palette::accent.in(this));
}
