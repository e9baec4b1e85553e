#pragma once

#include <QMarginsF>

#include <functional>

class QAbstractButton;
class QPainter;
class QRectF;

// The button style that shrinks a button's label slightly while it is held (0.985 for sidebar
// rows, 0.972 for cards, tiles and play buttons) and springs back on release; with reduce motion
// on it jumps between the two sizes. The button keeps its place in the layout.
namespace PressableStyle {

void apply(QAbstractButton* button, double scale);

// The same for a button that casts a shadow beyond its rectangle (a play button's coloured glow):
// `under` paints it, given the button's rectangle, before the button; it may reach `overhang` past
// the button's edges and shrinks with the button while it is held.
using Underlay = std::function<void(QPainter& painter, const QRectF& buttonRect)>;
void apply(QAbstractButton* button, double scale, QMarginsF overhang, Underlay under);

// The scale the button is drawn at now (1 when the style is not applied).
double currentScale(const QAbstractButton* button);

} // namespace PressableStyle
