#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QVector>
#include <QWidget>

class QPainter;

// The application's mark, drawn in code at any size: three white shapes (an arrow pointing right
// between two mirrored triangles), optionally on a dark rounded plate. Designed in a 64-unit
// square; every length scales with size / 64. Decoration only: the product name beside it carries
// the meaning.
class BrandMark : public QWidget
{
    Q_OBJECT

public:
    BrandMark(double size, bool plate, QWidget* parent = nullptr);

    double markSize() const { return m_size; }
    bool hasPlate() const { return m_plate; }

    // One band of the mark: a closed polygon in the 64-unit square and its opacity.
    struct Band {
        QVector<QPointF> points;
        double opacity;
    };
    static const QVector<Band>& bands();

    // A band's polygon scaled to `size`, closed; an empty list gives an empty path.
    static QPainterPath path(const QVector<QPointF>& points, double size);
    static double plateRadius(double size) { return 14.5 * size / 64; }
    static double plateBorder(double size) { return std::max(1.5 * size / 64, 0.5); }
    static double strokeWidth(double size) { return 1.76 * size / 64; }

    // Draws the mark into the square at `origin`.
    static void paint(QPainter& painter, QPointF origin, double size, bool plate);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The bands as they are filled: each polygon united with its stroke, at `size`. Uniting and
    // simplifying paths is slow, so the widget does it once for its fixed size.
    static QVector<QPainterPath> shapes(double size);
    static void draw(
        QPainter& painter, QPointF origin, double size, bool plate, const QVector<QPainterPath>& bandShapes);

    double m_size;
    bool m_plate;
    QVector<QPainterPath> m_shapes;
};
