#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Small painting helpers shared by the drawings: one-line texts that are cut, or first shrunk and
// then cut, to fit their rectangle.
namespace Sketch {

double lineHeight(const QFont& font);
double textWidth(const QFont& font, const QString& text);

// One line in `rect`, cut with an ellipsis when too wide.
void text(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text, const QFont& font,
    const QColor& color);

// One line that first shrinks, to no less than `minimumScale` of its size, then is cut.
void shrinkingText(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text,
    const QFont& font, const QColor& color, double minimumScale);

// The font scaled by `factor` (the drawings' texts are given in pixels).
QFont scaled(const QFont& font, double factor);

} // namespace Sketch
