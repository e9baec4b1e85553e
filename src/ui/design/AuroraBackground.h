#pragma once

#include "ui/design/DesignSystem.h"

#include <QColor>
#include <QDateTime>
#include <QPixmap>
#include <QPointF>
#include <QVector>
#include <QWidget>

#include <functional>

class QTimer;

// The window background: the window colour under a slowly drifting haze of three blurred blobs in
// the accent and spectrum colours. The picture is a pure function of the wall-clock time, the size
// and the appearance, so every window shows the blobs in the same places at the same moment. While
// on screen it looks at the clock twenty times a second, but redraws only once the blobs have
// drifted by about a pixel (the time term advances in such steps); the picture drawn is kept, so a
// widget over it that repaints costs a copy, not a new haze. With reduce motion on, it is one still
// picture (time 0) and no timer runs. Lay other widgets over it or into it; it takes no clicks of
// its own and is hidden from screen readers.
class AuroraBackground : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    explicit AuroraBackground(QWidget* parent = nullptr);

    // Replaces the wall clock (tests draw fixed moments).
    void setClock(Clock clock);
    bool isTicking() const;

    struct Blob {
        QPointF centre;
        double radius;
        QColor color;
    };

    // Seconds since 1 January 2001 UTC, divided by 34: the common time of the drift.
    static double timeTerm(const QDateTime& moment);
    // The blobs of the picture at time term `t` in an area of `size`.
    static QVector<Blob> blobs(const QSizeF& size, double t, Scheme scheme);
    // The blur radius for an area of `size`: 34 % of its shorter side.
    static double blurRadius(const QSizeF& size);
    // How far the time term may advance in an area of `size` before the fastest blob has moved
    // one pixel: the step in which the widget's picture follows the clock.
    static double termStep(const QSizeF& size);
    // Paints the whole picture (window colour and haze) into `rect`.
    static void paintPicture(QPainter& painter, const QRectF& rect, Scheme scheme, double t);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTicking();
    // The time term now, rounded down to whole steps for the widget's size; 0 under reduce motion.
    double currentTerm() const;

    Clock m_clock;
    QTimer* m_timer;
    // The picture last drawn and what it was drawn for.
    QPixmap m_picture;
    Scheme m_pictureScheme = Scheme::light;
    double m_pictureTerm = 0;
};

// The background every window and sheet lies on.
class AppBackground : public AuroraBackground
{
    Q_OBJECT

public:
    using AuroraBackground::AuroraBackground;

    // Lays a background over the whole of `surface` (a sheet), edge to edge, and returns it: the
    // surface's content goes into a layout on the background.
    static AppBackground* fill(QWidget* surface);
};
