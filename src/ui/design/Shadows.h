#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>

class QPainter;

// Soft shadows under rounded panels, drawn from pre-blurred images: one small blurred corner
// piece per (radius, blur, opacity, pixel ratio) is made once and stretched over any panel size,
// so a shadow costs a few image draws per frame.
namespace Shadows {

// One shadow: `color` (black unless given) at `opacity`, blurred by `blur` (the design's blur
// radius), moved by `offset`.
struct Layer {
    double opacity = 0.0;
    double blur = 0.0;
    QPointF offset;
    QColor color = QColor(0, 0, 0);
};

// How far the layer reaches beyond the shape on each side.
QMarginsF reach(const Layer& layer);

// Paints the shadow of the continuous rounded rectangle `rect` with corner `radius`.
void paintRoundedRect(QPainter& painter, const QRectF& rect, double radius, const Layer& layer);

// Number of blurred images made so far (tests check that they are reused).
int imagesMadeForTesting();
// Whether finished shadows are kept and copied (on unless a test compares them with the
// stretched pieces they are made of).
void setKeepingFinishedForTesting(bool keep);

} // namespace Shadows
