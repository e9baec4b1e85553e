/*
 * Scales a series into points and strokes them as one line, over a fading fill if asked for.
 * points() holds the scaling and returns an empty list when drawsLine() refuses the input, which
 * paintEvent() takes as the sign to draw the baseline instead.
 */
#include "ui/design/Sparkline.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

Sparkline::Sparkline(
    QList<double> values, double maximum, DesignColor color, double lineWidth, bool filled, QWidget* parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_maximum(maximum)
    , m_color(color)
    , m_lineWidth(lineWidth)
    , m_filled(filled)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void Sparkline::setValues(QList<double> values)
{
    m_values = std::move(values);
    update();
}

void Sparkline::setMaximum(double maximum)
{
    m_maximum = maximum;
    update();
}

bool Sparkline::drawsLine(const QList<double>& values, double maximum)
{
    // These tests also guard the divisions in points(): by the number of values minus one, and by
    // the maximum.
    return values.size() >= 2 && std::isfinite(maximum) && maximum > 0;
}

QList<QPointF> Sparkline::points(const QList<double>& values, double maximum, const QSizeF& size)
{
    QList<QPointF> result;
    if (!drawsLine(values, maximum))
        return result;
    const double step = size.width() / double(values.size() - 1);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const double value = values.at(i);
        // The test for NaN is needed because std::min would pass it on; positive infinity ends up
        // at the maximum.
        const double clamped = std::isnan(value) || value <= 0 ? 0.0 : std::min(value, maximum);
        // With a maximum of 50 and a height of 26, a value of 25 lands at y = 26 * (1 - 0.47) - 1
        // = 12.78 and 0 lands at 25.
        result.append({step * double(i), size.height() * (1 - 0.94 * clamped / maximum) - 1});
    }
    return result;
}

void Sparkline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const QList<QPointF> at = points(m_values, m_maximum, size());
    if (at.isEmpty()) {
        painter.setPen(QPen(Palette::line.in(this), 1));
        painter.drawLine(QPointF(0, h - 1), QPointF(w, h - 1));
        return;
    }
    QPainterPath line(at.first());
    for (qsizetype i = 1; i < at.size(); ++i)
        line.lineTo(at.at(i));
    const QColor color = m_color.in(this);
    if (m_filled) {
        // The copy is closed along the bottom edge for the fill, while `line` stays open so that
        // the stroke does not outline the area.
        QPainterPath area = line;
        area.lineTo(w, h);
        area.lineTo(0, h);
        area.closeSubpath();
        QLinearGradient gradient(0, 0, 0, h);
        QColor top = color, bottom = color;
        // Scales the colour's own alpha, so a translucent line gets an equally weaker fill.
        top.setAlphaF(color.alphaF() * 0.34f);
        bottom.setAlphaF(color.alphaF() * 0.02f);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter.fillPath(area, gradient);
    }
    QPen pen(color, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(line, pen);
}
