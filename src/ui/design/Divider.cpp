/*
 * Fills its one-pixel widget with the separator colour, resolved at each paint so that it follows
 * the current appearance.
 */
#include "ui/design/Divider.h"

#include "ui/design/Palette.h"

#include <QPainter>

Divider::Divider(double opacity, Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_opacity(opacity)
    , m_orientation(orientation)
{
    // Mouse events pass through, so the line does not block what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::lineStrong.opacity(m_opacity).in(this));
}
