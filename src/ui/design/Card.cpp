/*
 * Paints a rounded panel behind a vertical layout that holds the content. The constructor turns
 * the padding into layout margins, and paintEvent picks fill and border by the emphasis flag at
 * each paint.
 */
#include "ui/design/Card.h"

#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"

#include <QPainter>
#include <QVBoxLayout>

Card::Card(int padding, double radius, bool emphasised, QWidget* parent)
    : QWidget(parent)
    , m_padding(padding)
    , m_radius(radius)
    , m_emphasised(emphasised)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Card::addContent(QWidget* widget)
{
    m_layout->addWidget(widget);
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    Shapes::fillRounded(painter, area, m_radius, (m_emphasised ? Palette::surfaceStrong : Palette::surface).in(this));
    // Drawn after the fill, which would otherwise cover the border.
    Shapes::strokeInside(painter, area, m_radius, (m_emphasised ? Palette::lineStrong : Palette::line).in(this));
}
