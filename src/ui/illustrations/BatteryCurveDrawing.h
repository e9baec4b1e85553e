#pragma once

#include <QList>
#include <QPair>
#include <QRectF>
#include <QWidget>

// Why halving the frame rate does not double the battery time: five bars for 120, 90, 60, 45 and
// 30 frames per second whose lengths show the relative power draw, made of a base share that
// every frame rate pays and a share per frame.
class BatteryCurveDrawing : public QWidget
{
    Q_OBJECT

public:
    explicit BatteryCurveDrawing(QWidget* parent = nullptr);

    // (frame rate, relative power draw).
    static QList<QPair<int, double>> bars();

    // The track of bar `index` in an area of `size`, the base share and the bar on it.
    static QRectF trackRect(const QSizeF& size, int index);
    static QRectF baseRect(const QRectF& track);
    static QRectF barRect(const QRectF& track, double value);

protected:
    void paintEvent(QPaintEvent* event) override;
};
