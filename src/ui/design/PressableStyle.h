#pragma once

class QAbstractButton;

// The button style that shrinks a button's label slightly while it is held (0.985 for sidebar
// rows, 0.972 for cards, tiles and play buttons) and springs back on release; with reduce motion
// on it jumps between the two sizes. The button keeps its place in the layout.
namespace PressableStyle {

void apply(QAbstractButton* button, double scale);

// The scale the button is drawn at now (1 when the style is not applied).
double currentScale(const QAbstractButton* button);

} // namespace PressableStyle
