#pragma once

#include <QRectF>
#include <QWidget>

class RepeatingPhase;

// A progress bar without a value, 3 px high and as wide as it is given: an accent segment glides
// along a hairline track from slightly past the left end to slightly past the right end and back,
// 1.2 s each way; the track's rounded ends cut the segment off. With reduce motion on, the
// segment rests at the left end.
class IndeterminateBar : public QWidget
{
    Q_OBJECT

public:
    explicit IndeterminateBar(QWidget* parent = nullptr);

    // Segment width for a track `width` wide: 32 % of it, at least 40.
    static double segmentWidth(double width);
    // Where the segment lies now, before the track clips it.
    QRectF segmentRect() const;
    bool isAnimating() const;

    QSize sizeHint() const override { return {200, 3}; }
    QSize minimumSizeHint() const override { return {0, 3}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RepeatingPhase* m_sweep;
};
