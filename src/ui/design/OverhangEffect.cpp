/*
 * Draws a widget between two optional callbacks and widens the effect's bounds to give them room
 * past its edges.
 */
#include "ui/design/OverhangEffect.h"

#include <QPainter>

OverhangEffect::OverhangEffect(QMarginsF margins, Painter under, Painter over, QObject* parent)
    : QGraphicsEffect(parent)
    , m_margins(margins)
    , m_under(std::move(under))
    , m_over(std::move(over))
{
}

void OverhangEffect::setMargins(QMarginsF margins)
{
    m_margins = margins;
    // Qt has to be told that boundingRectFor() now gives a different area.
    updateBoundingRect();
}

QRectF OverhangEffect::boundingRectFor(const QRectF& rect) const
{
    return rect.marginsAdded(m_margins);
}

void OverhangEffect::draw(QPainter* painter)
{
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_under)
        m_under(*painter, bounds);
    // Restored before the widget is drawn, so the callback's painter changes don't reach it.
    painter->restore();
    drawSource(painter);
    if (m_over) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        m_over(*painter, bounds);
        painter->restore();
    }
}
