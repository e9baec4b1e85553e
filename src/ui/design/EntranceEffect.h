#pragma once

#include <QGraphicsEffect>

// How a part of a page comes into view: at progress 0 it is transparent, `rise` pixels lower
// and scaled to `fromScale` about its centre; at 1 it is drawn as it is. The owner drives the
// progress (an AnimatedValue, say); at 1 the widget is drawn directly, without the effect's
// off-screen copy.
class EntranceEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    EntranceEffect(double rise, double fromScale, QObject* parent = nullptr);

    double progress() const { return m_progress; }
    void setProgress(double progress);

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    double m_rise;
    double m_fromScale;
    double m_progress = 0;
};
