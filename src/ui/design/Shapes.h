#pragma once

#include <QPainterPath>
#include <QRectF>

class QBrush;
class QPainter;

// Every rounded rectangle of the design has continuous corners: the straight edge flows into the
// curve without the visible kink of a circular arc. Outlines lie inside the shape's edge.
namespace Shapes {

// A rounded rectangle with continuous corners. Where the rectangle is too small for the smooth
// corner of that radius, the corner becomes a circular arc of at most half the shorter side.
QPainterPath roundedRect(const QRectF& rect, double radius);

// The same shape inset by half the line width, so a stroke of `lineWidth` lies inside `rect`.
QPainterPath insideBorder(const QRectF& rect, double radius, double lineWidth = 1.0);

// A rectangle whose shorter sides are half circles.
QPainterPath capsule(const QRectF& rect);

// Fills the shape, then strokes its inside border of 1 pixel.
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush);
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush, double lineWidth = 1.0);

} // namespace Shapes
