#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <optional>

class QPainter;
class QRectF;

// The text styles the screens name, with the sizes and weights of the desktop they were designed
// for.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2
};

// Text in Inter, sized in logical pixels (the unit of every length in this folder), so that a
// size of 13 is 13 pixels high on every screen whatever its dots per inch. Technical values use a
// monospaced face, DejaVu Sans Mono.
namespace Typography {

struct Face {
    double size;
    QFont::Weight weight;
};

const QString& family();
Face face(TextStyle style);
QFont font(TextStyle style);
// Inter at `size` logical pixels.
QFont system(double size, QFont::Weight weight = QFont::Normal);
const QString& monospacedFamily();
// DejaVu Sans Mono at `size` logical pixels.
QFont monospaced(double size, QFont::Weight weight = QFont::Normal);

// Inter at a size and weight, as a widget keeps it across its paints: made on first use, and made
// again only when the density that turns logical pixels into points has changed. A widget that
// repaints many times a second so builds no fonts and no metrics while it draws.
class KeptFont
{
public:
    explicit KeptFont(double size, QFont::Weight weight = QFont::Normal);

    const QFont& font() const;
    const QFontMetricsF& metrics() const;

private:
    void refresh() const;

    double m_size;
    QFont::Weight m_weight;
    mutable double m_density = 0;
    mutable QFont m_font;
    mutable std::optional<QFontMetricsF> m_metrics;
};

// The width of one line of `text` in `font`: as QFontMetricsF::horizontalAdvance gives it
// (advance), and in whole pixels as QFontMetrics gives it (pixelAdvance). Remembered per font and
// text, each thread for itself: measuring shapes the text anew every time, and the same texts are
// measured again and again (every layout pass asks each label and button for its size, and every
// game tile carries the same button texts).
double advance(const QFont& font, const QString& text);
int pixelAdvance(const QFont& font, const QString& text);

// Text whose digits all take the width of the widest digit, so that numbers compared across rows
// line up: the width it needs, and drawing it into a rectangle (one line, vertically centred).
double tabularWidth(const QFont& font, const QString& text);
void drawTabular(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text);

} // namespace Typography
