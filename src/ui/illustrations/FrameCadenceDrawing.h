#pragma once

#include <QRectF>
#include <QWidget>

class RepeatingPhase;

// Frame cadence: three rows of evenly spaced marks on a baseline, for a 120 Hz screen, for 100
// frames per second (stutter) and for 60 frames per second (calm). When animated, a dot sweeps
// along every row from left to right every 3.2 s; it only moves when the drawing is animated and
// reduce motion is off at the moment it comes on screen. The only drawing that moves.
class FrameCadenceDrawing : public QWidget
{
    Q_OBJECT

public:
    explicit FrameCadenceDrawing(bool animated, QWidget* parent = nullptr);

    bool isAnimated() const { return m_animated; }
    // Where the dots stand, in track widths (0 at the left end).
    double phase() const;
    bool isMoving() const;

    struct Row {
        QString label;
        int marks;
    };
    static QList<Row> rows();

    // The track of row `index` in an area of `size`, and its marks.
    static QRectF trackRect(const QSizeF& size, int index);
    static QList<QRectF> markRects(const QRectF& track, int marks);
    // The dot of a track at `phase` (drawn only when animated).
    static QRectF dotRect(const QRectF& track, double phase);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_animated;
    RepeatingPhase* m_sweep;
};
