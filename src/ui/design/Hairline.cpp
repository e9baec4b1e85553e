/*
 * Fills its one-pixel widget with the design colour it was given, resolved against its own palette
 * at each paint.
 */
#include "ui/design/Hairline.h"

#include <QPainter>

Hairline::Hairline(Qt::Orientation orientation, DesignColor color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    // Only the thickness is fixed; the expanding policy takes the length.
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color.in(this));
}
