#pragma once

#include "ui/design/DesignSystem.h"

#include <QColor>
#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QWindow;

// The window background: the window colour under a slowly drifting haze of three blurred blobs in
// the accent and spectrum colours. The picture is a pure function of the wall-clock time, the size
// and the appearance, so every window shows the blobs in the same places at the same moment.
//
// The haze moves so slowly that redrawing it (and with it everything that lies on it) for every
// pixel of drift would keep a core busy for nothing: the time term advances in steps after which
// no colour of the picture has changed by more than four levels of 255 (a single pixel of drift
// already changes two), and the widget sleeps until the next step is due, never more often than
// twenty times a second. The haze is soft, so it is drawn at a quarter of the resolution and kept
// at that size; a paint fills what it repaints with the window colour and lays the kept haze,
// scaled up, over it. No picture of the widget's full size is ever kept: a widget over the
// background that repaints costs the fill and the haze of its own area, not a new haze. The first
// haze is drawn on a worker thread as soon as the widget is shown, while the rest of the window is
// still being built and laid out; the first paint takes it from there (waiting for it if it is not
// done yet). Nothing is scheduled while the widget is hidden or its window is not exposed
// (minimised, or reported covered by the window system); showing or exposure brings it up to the
// present. With reduce motion on, it is one still picture (time 0) and no timer runs. Lay other
// widgets over it or into it; it takes no clicks of its own and is hidden from screen readers.
class AuroraBackground : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    explicit AuroraBackground(QWidget* parent = nullptr);
    ~AuroraBackground() override;

    // Replaces the wall clock (tests draw fixed moments).
    void setClock(Clock clock);
    bool isTicking() const;
    // Tests: how many first hazes workers are drawing at this moment.
    static int picturesBeingDrawnForTesting();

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
    // How far (in pixels) the fastest blob drifts between two pictures.
    static constexpr double driftPerStep = 6.0;
    // How far the time term may advance in an area of `size` before the fastest blob has moved
    // `driftPerStep` pixels: the step in which the widget's picture follows the clock.
    static double termStep(const QSizeF& size);
    // Paints the whole picture (window colour and haze) into `rect`.
    static void paintPicture(QPainter& painter, const QRectF& rect, Scheme scheme, double t);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Schedules the next step of the drift, or stops when nothing on screen can show it.
    void updateTicking();
    bool isLive() const;
    // The time term now, rounded down to whole steps for the widget's size; 0 under reduce motion.
    double currentTerm() const;

    // What a haze is drawn for: the widget's size in device pixels, their ratio, appearance and time.
    struct PictureKey {
        QSize pixels;
        qreal ratio = 1;
        Scheme scheme = Scheme::light;
        double term = 0;

        bool operator==(const PictureKey&) const = default;
    };
    PictureKey currentKey() const;
    // A haze drawn on a worker thread. `claimed` decides who draws it: the worker when it starts
    // first, the widget's paint when that comes first (the worker then draws nothing).
    struct BackgroundPicture {
        QFuture<QImage> image;
        std::shared_ptr<std::atomic<bool>> claimed;
        PictureKey key;
    };
    static BackgroundPicture drawInBackground(const PictureKey& key, QSize logicalSize);

    Clock m_clock;
    QTimer* m_timer;
    // The window whose exposure is watched.
    QPointer<QWindow> m_watched;
    // The top-level widget whose window state is watched.
    QPointer<QWidget> m_watchedTop;
    // The haze last drawn (at a quarter of the resolution, transparent between the blobs) and
    // what it was drawn for.
    QImage m_haze;
    PictureKey m_hazeKey;
    // The first haze while a worker draws it, and what the last one was drawn for.
    std::optional<BackgroundPicture> m_firstPicture;
    PictureKey m_firstPictureKey;
    // Ends the first haze's worker: tells it to leave the haze when it has not begun, else waits
    // for its haze and returns it.
    std::optional<QImage> settleFirstPicture();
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
