#pragma once

#include <QGraphicsEffect>
#include <QMarginsF>

#include <functional>

// Lets a widget draw beyond its own rectangle (a panel's shadow, a status dot's ring) without
// taking more room in its layout: the widget is drawn as it is, with extra painting under or over
// it that may reach `margins` past its edges.
class OverhangEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    // Painters get the widget's own rectangle in its coordinates.
    using Painter = std::function<void(QPainter& painter, const QRectF& widgetRect)>;

    OverhangEffect(QMarginsF margins, Painter under, Painter over = {}, QObject* parent = nullptr);

    void setMargins(QMarginsF margins);
    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    QMarginsF m_margins;
    Painter m_under;
    Painter m_over;
};
