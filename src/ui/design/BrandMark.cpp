/*
 * Draws the mark from a fixed table of polygons in a 64-unit square. bands() holds them, path()
 * scales one to the wanted size, and shapes() widens each by its outline. The widget builds these
 * paths once in its constructor and hands them to draw() on each paint, while the static paint()
 * builds them anew on every call.
 */
#include "ui/design/BrandMark.h"

#include "ui/design/Shapes.h"

#include <QLinearGradient>
#include <QPainter>

BrandMark::BrandMark(double size, bool plate, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_plate(plate)
    , m_shapes(shapes(size))
{
    // Relies on m_size, which the initialiser list has already set.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

const QVector<BrandMark::Band>& BrandMark::bands()
{
    static const QVector<Band> table {
        {{{14.13, 12.2}, {30.21, 22.54}, {14.13, 22.54}}, 0.82},
        {{{19.08, 26.06}, {40.64, 26.06}, {49.88, 32.0}, {40.64, 37.94}, {19.08, 37.94}}, 1.0},
        {{{14.13, 41.46}, {30.21, 41.46}, {14.13, 51.8}}, 0.82},
    };
    return table;
}

QPainterPath BrandMark::path(const QVector<QPointF>& points, double size)
{
    QPainterPath result;
    if (points.isEmpty())
        return result;
    // At size 32 a unit is half a pixel, so the arrow's tip at (49.88, 32) lands on (24.94, 16).
    const double u = size / 64;
    result.moveTo(points.first() * u);
    for (qsizetype i = 1; i < points.size(); ++i)
        result.lineTo(points.at(i) * u);
    result.closeSubpath();
    return result;
}

QVector<QPainterPath> BrandMark::shapes(double size)
{
    QPen stroke(Qt::white, strokeWidth(size), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    stroke.setMiterLimit(10);
    QVector<QPainterPath> result;
    for (const Band& band : bands()) {
        const QPainterPath shape = path(band.points, size);
        // Fill and stroke as one layer, so where they overlap the band is not drawn twice as
        // strong.
        QPainterPathStroker stroker(stroke);
        // The stroke reaches half its width past the polygon, 0.88 pixels at size 64.
        result.append(shape.united(stroker.createStroke(shape)).simplified());
    }
    return result;
}

void BrandMark::paint(QPainter& painter, QPointF origin, double size, bool plate)
{
    draw(painter, origin, size, plate, shapes(size));
}

void BrandMark::draw(
    QPainter& painter, QPointF origin, double size, bool plate, const QVector<QPainterPath>& bandShapes)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    if (plate) {
        const QRectF square(0, 0, size, size);
        QLinearGradient gradient(square.topLeft(), QPointF(square.center().x(), square.bottom()));
        gradient.setColorAt(0.0, QColor::fromRgbF(0.137f, 0.153f, 0.184f));
        gradient.setColorAt(1.0, QColor::fromRgbF(0.043f, 0.051f, 0.067f));
        Shapes::fillRounded(painter, square, plateRadius(size), gradient);
        Shapes::strokeInside(painter, square, plateRadius(size), QColor::fromRgbF(1, 1, 1, 0.14f), plateBorder(size));
    }
    // shapes() appends in the order of bands(), so the index pairs each path with its opacity; the
    // two must stay in step.
    for (qsizetype i = 0; i < bandShapes.size(); ++i) {
        painter.setOpacity(bands().at(i).opacity);
        painter.fillPath(bandShapes.at(i), Qt::white);
    }
    painter.restore();
}

QSize BrandMark::sizeHint() const
{
    // Rounded up so that a fractional mark fits: 20.5 gives a 21 pixel widget, with the mark still
    // drawn at 20.5.
    const int edge = qCeil(m_size);
    return {edge, edge};
}

void BrandMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    draw(painter, QPointF(0, 0), m_size, m_plate, m_shapes);
}
