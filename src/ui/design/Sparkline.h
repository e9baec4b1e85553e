#pragma once

#include "ui/design/Palette.h"

#include <QList>
#include <QPointF>
#include <QWidget>

// A line chart of a short series against a given maximum, optionally with the area under the line
// filled. It takes the values as they are and measures nothing. With fewer than two values, or a
// maximum of 0 or less, it draws only a hairline baseline: nothing that could be read as a trend.
class Sparkline : public QWidget
{
    Q_OBJECT

public:
    Sparkline(QList<double> values, double maximum, DesignColor color, double lineWidth, bool filled,
        QWidget* parent = nullptr);

    void setValues(QList<double> values);
    void setMaximum(double maximum);
    QList<double> values() const { return m_values; }
    double maximum() const { return m_maximum; }

    // True when the series draws a line (at least two values and a positive maximum).
    static bool drawsLine(const QList<double>& values, double maximum);
    // The line's points in an area of `size`: from the left edge to the right edge, a value at the
    // maximum (or above) 6 % below the top, 0 (or below) on the last pixel row. Values that are not
    // numbers count as 0.
    static QList<QPointF> points(const QList<double>& values, double maximum, const QSizeF& size);

    QSize sizeHint() const override { return {120, 26}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_values;
    double m_maximum;
    DesignColor m_color;
    double m_lineWidth;
    bool m_filled;
};
