/*
 * Measures and paints single lines of text. shrinkingText() picks a font size and leaves the
 * cutting and painting to text(), which puts the painter's state back afterwards.
 */
#include "ui/illustrations/Sketch.h"

#include <QFontMetricsF>
#include <QPainter>

namespace Sketch {

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

double textWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

void text(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text, const QFont& font,
    const QColor& color)
{
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, metrics.elidedText(text, Qt::ElideRight, rect.width()));
    painter.restore();
}

QFont scaled(const QFont& font, double factor)
{
    QFont f = font;
    f.setPointSizeF(font.pointSizeF() * factor);
    return f;
}

// A text 120 wide in a rectangle of 100 is scaled by 0.83 and fits. At 150 it would need 0.67;
// with a minimum of 0.8 it stays 120 wide and is cut.
void shrinkingText(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text,
    const QFont& font, const QColor& color, double minimumScale)
{
    const double natural = textWidth(font, text);
    QFont fitted = font;
    if (natural > rect.width() && natural > 0)
        fitted = scaled(font, std::max(minimumScale, rect.width() / natural));
    // The qualifier is needed because the parameter `text` hides the function of that name.
    Sketch::text(painter, rect, alignment, text, fitted, color);
}

} // namespace Sketch
