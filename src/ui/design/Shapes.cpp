#include "ui/design/Shapes.h"

#include <QBrush>
#include <QPainter>
#include <QPen>

namespace {

// How far along each edge the smooth corner reaches, in radii; and the control points of its
// three cubic pieces, given for the top-right corner as (distance left of the corner, distance
// below it) in radii. The pieces mirror each other about the corner's diagonal.
constexpr double kReach = 1.52866483;

struct Piece {
    QPointF c1, c2, end;
};

constexpr Piece kCorner[3] = {
    {{1.08849323, 0.0}, {0.86840689, 0.0}, {0.63149399, 0.07491100}},
    {{0.37282392, 0.16905899}, {0.16905899, 0.37282392}, {0.07491100, 0.63149399}},
    {{0.0, 0.86840689}, {0.0, 1.08849323}, {0.0, kReach}},
};

// Adds one corner. `corner` is the rectangle's corner point; `along` points from the corner back
// along the edge the path arrives on, `down` along the edge it leaves on (unit vectors).
void addCorner(QPainterPath& path, QPointF corner, QPointF along, QPointF down, double r)
{
    auto at = [&](QPointF p) { return corner + along * (p.x() * r) + down * (p.y() * r); };
    for (const Piece& piece : kCorner)
        path.cubicTo(at(piece.c1), at(piece.c2), at(piece.end));
}

} // namespace

namespace Shapes {

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double shortest = std::min(rect.width(), rect.height());
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    if (kReach * radius > shortest / 2) {
        const double r = std::min(radius, shortest / 2);
        path.addRoundedRect(rect, r, r);
        return path;
    }
    const double r = radius;
    const double left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    path.moveTo(left + kReach * r, top);
    path.lineTo(right - kReach * r, top);
    addCorner(path, {right, top}, {-1, 0}, {0, 1}, r);
    path.lineTo(right, bottom - kReach * r);
    addCorner(path, {right, bottom}, {0, -1}, {-1, 0}, r);
    path.lineTo(left + kReach * r, bottom);
    addCorner(path, {left, bottom}, {1, 0}, {0, -1}, r);
    path.lineTo(left, top + kReach * r);
    addCorner(path, {left, top}, {0, 1}, {1, 0}, r);
    path.closeSubpath();
    return path;
}

QPainterPath insideBorder(const QRectF& rect, double radius, double lineWidth)
{
    const double half = lineWidth / 2;
    return roundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half));
}

QPainterPath capsule(const QRectF& rect)
{
    QPainterPath path;
    const double r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush)
{
    painter.fillPath(roundedRect(rect, radius), brush);
}

void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush, double lineWidth)
{
    QPen pen(brush, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(insideBorder(rect, radius, lineWidth), pen);
}

} // namespace Shapes
