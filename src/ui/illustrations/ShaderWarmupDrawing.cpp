/*
 * Plots two series of values as lines over a legend. chartRect() takes the margins and the legend
 * off the widget's size, points() maps each series into that rectangle, and paintEvent() strokes
 * the resulting paths and then sets the legend under the chart's bottom edge. Both helpers are
 * static and depend only on their arguments and the fonts.
 */
#include "ui/illustrations/ShaderWarmupDrawing.h"

#include "ui/design/Palette.h"
#include "ui/design/Typography.h"
#include "ui/illustrations/Sketch.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kSideMargin = 14;
constexpr double kTopMargin = 11;
constexpr double kSpacing = 6;
constexpr double kLineWidth = 1.8;

QFont legendFont()
{
    return Typography::system(9);
}

QFont axisFont()
{
    return Typography::system(8);
}

// The tallest thing on the legend line: either font, or the dot with its diameter of 5.
double legendHeight()
{
    return std::max({Sketch::lineHeight(legendFont()), Sketch::lineHeight(axisFont()), 5.0});
}

} // namespace

QList<double> ShaderWarmupDrawing::standardFirstRun()
{
    return {0.9, 0.25, 0.85, 0.3, 0.88, 0.9, 0.35, 0.9, 0.92, 0.5, 0.93, 0.94, 0.6, 0.95, 0.95, 0.96, 0.8, 0.96, 0.97,
        0.97};
}

QList<double> ShaderWarmupDrawing::standardLaterRun()
{
    return {0.95, 0.96, 0.96, 0.94, 0.97, 0.97, 0.96, 0.97, 0.98, 0.97, 0.98, 0.97, 0.98, 0.98, 0.97, 0.98, 0.98, 0.98,
        0.98, 0.98};
}

ShaderWarmupDrawing::ShaderWarmupDrawing(QList<double> firstRun, QList<double> laterRun, QWidget* parent)
    : QWidget(parent)
    , m_firstRun(std::move(firstRun))
    , m_laterRun(std::move(laterRun))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF ShaderWarmupDrawing::chartRect(const QSizeF& size)
{
    // What remains between the two margins after the legend and the gap above it; a widget too
    // small for them gives a height of 0 instead of a negative one.
    const double height = std::max(0.0, size.height() - 2 * kTopMargin - kSpacing - legendHeight());
    return {kSideMargin, kTopMargin, std::max(0.0, size.width() - 2 * kSideMargin), height};
}

// In a chart with top 11 and height 100, a value of 1 lands at y = 21, 0.5 at 66 and 0 at 111.
// Values are not clamped, so one above about 1.11 leaves the chart at the top. With five values
// the second lies a quarter of the width in.
QList<QPointF> ShaderWarmupDrawing::points(const QList<double>& values, const QRectF& chart)
{
    QList<QPointF> result;
    const qsizetype n = values.size();
    // A single value would make n - 1 zero in the division below.
    if (n < 2)
        return result;
    for (qsizetype i = 0; i < n; ++i) {
        // A NaN or infinite value would spoil the path's coordinates; it is drawn on the bottom
        // edge, and its neighbours keep their places.
        const double value = std::isfinite(values.at(i)) ? values.at(i) : 0.0;
        result.append({chart.left() + chart.width() * double(i) / double(n - 1),
            chart.top() + chart.height() * (1 - 0.9 * value)});
    }
    return result;
}

void ShaderWarmupDrawing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF chart = chartRect(size());

    auto series = [&](const QList<double>& values, const QColor& color, bool dashed) {
        const QList<QPointF> at = points(values, chart);
        if (at.isEmpty())
            return;
        QPainterPath path(at.first());
        for (qsizetype i = 1; i < at.size(); ++i)
            path.lineTo(at.at(i));
        QPen pen(color, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        // Qt counts dash lengths in pen widths, hence the division: 3 / 1.8 is about 1.67 widths.
        // The round caps extend each dash by half a pen width at both ends.
        if (dashed)
            pen.setDashPattern({3 / kLineWidth, 3 / kLineWidth}); // 3 on, 3 off, in pixels
        painter.strokePath(path, pen);
    };
    // The later run is drawn second and so lies on top where the lines cross.
    series(m_firstRun, Palette::warn.in(this), false);
    series(m_laterRun, Palette::ok.in(this), true);

    // Legend: two entries, then "Spielzeit →" at the trailing end.
    const double legendTop = chart.bottom() + kSpacing;
    const double height = legendHeight();
    const double middle = legendTop + height / 2;
    double x = kSideMargin;
    // Draws a dot and its text at x, then moves x on for the next entry: 5 for the dot, 4 to the
    // text, the text's width and 14 behind it. The calls below therefore run in reading order.
    auto entry = [&](const QString& text, const QColor& color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(x, middle - 2.5, 5, 5));
        x += 5 + 4;
        // The spare pixel keeps rounding from making the text a hair too wide, which
        // Sketch::text() would answer with an ellipsis.
        const double w = Sketch::textWidth(legendFont(), text) + 1;
        Sketch::text(painter, QRectF(x, legendTop, w, height), Qt::AlignLeft | Qt::AlignVCenter, text, legendFont(),
            Foreground::secondary.in(this));
        x += w + 14;
    };
    entry(QStringLiteral("Erste Sitzung"), Palette::warn.in(this));
    entry(QStringLiteral("Später"), Palette::ok.in(this));
    const QString axis = QStringLiteral("Spielzeit →");
    const double axisWidth = Sketch::textWidth(axisFont(), axis) + 1;
    Sketch::text(painter, QRectF(width() - kSideMargin - axisWidth, legendTop, axisWidth, height),
        Qt::AlignRight | Qt::AlignVCenter, axis, axisFont(), Foreground::tertiary.in(this));
}
