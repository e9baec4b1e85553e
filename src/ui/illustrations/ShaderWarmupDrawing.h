#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

// Shader warm-up: two line series over play time, a solid one in the warning colour for the first
// play with deep dips while shaders are translated, and a dashed one in the ok colour for a later
// play that stays high; a legend underneath.
class ShaderWarmupDrawing : public QWidget
{
    Q_OBJECT

public:
    static QList<double> standardFirstRun();
    static QList<double> standardLaterRun();

    ShaderWarmupDrawing(QList<double> firstRun, QList<double> laterRun, QWidget* parent = nullptr);

    // The chart's area in an area of `size` (above the legend).
    static QRectF chartRect(const QSizeF& size);
    // The points of a series in a chart of `chart`: the first on the left edge, the last on the
    // right edge, a value of 1 one tenth below the top, 0 on the bottom. Fewer than two values
    // give no points.
    static QList<QPointF> points(const QList<double>& values, const QRectF& chart);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_firstRun;
    QList<double> m_laterRun;
};
