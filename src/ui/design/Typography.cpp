/*
 * Creates the design's fonts from pixel sizes and measures and draws text with them. Every size
 * passes through the screen's density to become points, so a font built earlier can go out of date
 * when the density changes; KeptFont rebuilds its font in that case. Widths are cached per thread,
 * and the tabular functions give all digits equal cells so that changing numbers do not shift.
 */
#include "ui/design/Typography.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>

namespace {

// The logical dots per inch of the primary screen, which sizes in pixels are converted with.
double density()
{
    double dpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    // Callers divide by this value, so zero or a negative density falls back to 96.
    return dpi > 0 ? dpi : 96.0;
}

// QFont takes whole pixels or points; points at the screen's logical density keep fractional
// sizes such as 10.5 exact in pixels.
double pointsForPixels(double pixels)
{
    // At 96 dots per inch 13 pixels become 9.75 points and 10.5 become 7.875.
    return pixels * 72.0 / density();
}

// Measured widths by font and text. A screen's worth of texts is a few hundred; a cache grown far
// beyond that (a long list scrolled through) starts again.
template<typename Width>
class Widths
{
public:
    template<typename Measure>
    Width of(const QFont& font, const QString& text, Measure measure)
    {
        QString key = font.key();
        // A control character separates the two parts, so the end of the font key cannot run into
        // the start of the text.
        key += QChar(0x1f);
        key += text;
        if (const auto found = m_widths.constFind(key); found != m_widths.cend())
            return *found;
        // The whole cache is dropped, not just the oldest entry: with 4096 widths stored, the next
        // new text empties it and is then stored alone.
        if (m_widths.size() >= kMostWidths)
            m_widths.clear();
        const Width width = measure();
        m_widths.insert(key, width);
        return width;
    }

private:
    static constexpr qsizetype kMostWidths = 4096;
    QHash<QString, Width> m_widths;
};

} // namespace

namespace Typography {

double advance(const QFont& font, const QString& text)
{
    // One cache per thread, so lookups need no lock.
    static thread_local Widths<double> widths;
    return widths.of(font, text, [&] { return QFontMetricsF(font).horizontalAdvance(text); });
}

int pixelAdvance(const QFont& font, const QString& text)
{
    // Kept apart from the fractional cache, as the same font and text give a rounded whole number
    // here.
    static thread_local Widths<int> widths;
    return widths.of(font, text, [&] { return QFontMetrics(font).horizontalAdvance(text); });
}

const QString& family()
{
    static const QString name = QStringLiteral("Inter");
    return name;
}

Face face(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle:
        return {26, QFont::Normal};
    case TextStyle::title:
        return {22, QFont::Normal};
    case TextStyle::title2:
        return {17, QFont::Normal};
    case TextStyle::title3:
        return {15, QFont::Normal};
    case TextStyle::headline:
        return {13, QFont::Bold};
    case TextStyle::body:
        return {13, QFont::Normal};
    case TextStyle::callout:
        return {12, QFont::Normal};
    case TextStyle::subheadline:
        return {11, QFont::Normal};
    case TextStyle::footnote:
        return {10, QFont::Normal};
    case TextStyle::caption:
        return {10, QFont::Normal};
    case TextStyle::caption2:
        return {10, QFont::Normal};
    }
    // Reached only by a value outside the enumeration; it gets the body face.
    return {13, QFont::Normal};
}

QFont font(TextStyle style)
{
    const Face s = face(style);
    return system(s.size, s.weight);
}

QFont system(double size, QFont::Weight weight)
{
    QFont f(family());
    // If the family is not installed, this steers Qt towards another sans-serif font.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pointsForPixels(size));
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

const QString& monospacedFamily()
{
    static const QString name = QStringLiteral("DejaVu Sans Mono");
    return name;
}

QFont monospaced(double size, QFont::Weight weight)
{
    // Named like Inter: the system's "monospace" alias may resolve to a face that reports no fixed
    // pitch (Noto Sans Mono does not), and then the columns of a log tail no longer line up.
    QFont f(monospacedFamily());
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSizeF(pointsForPixels(size));
    f.setWeight(weight);
    return f;
}

KeptFont::KeptFont(double size, QFont::Weight weight)
    : m_size(size)
    , m_weight(weight)
{
}

const QFont& KeptFont::font() const
{
    refresh();
    return m_font;
}

const QFontMetricsF& KeptFont::metrics() const
{
    refresh();
    return *m_metrics;
}

void KeptFont::refresh() const
{
    const double now = density();
    // Empty metrics mark the first use; afterwards only a changed density causes a rebuild. The
    // rebuild replaces the stored metrics, so a reference from metrics() should not be held across
    // later calls.
    if (m_metrics && now == m_density)
        return;
    m_density = now;
    m_font = system(m_size, m_weight);
    // Comes last because the metrics must be taken from the new font.
    m_metrics.emplace(m_font);
}

namespace {

double digitAdvance(const QFontMetricsF& metrics)
{
    double widest = 0;
    for (QChar c = u'0'; c <= u'9'; c = QChar(c.unicode() + 1))
        widest = std::max(widest, metrics.horizontalAdvance(c));
    return widest;
}

} // namespace

double tabularWidth(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    const double digit = digitAdvance(metrics);
    double width = 0;
    QString run;
    for (const QChar c : text) {
        if (c.isDigit()) {
            // Text between digits is measured as a whole run, which keeps its kerning. With cells
            // of 8 and a colon of 4, "12:05" adds 8, 8, 4 + 8 and 8, giving 36.
            width += metrics.horizontalAdvance(run) + digit;
            run.clear();
        } else {
            run.append(c);
        }
    }
    return width + metrics.horizontalAdvance(run);
}

void drawTabular(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text)
{
    // Measures with the painter's current font, so the caller sets font and pen beforehand.
    const QFontMetricsF metrics(painter.font());
    const double digit = digitAdvance(metrics);
    const double width = tabularWidth(painter.font(), text);
    double x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - width / 2;
    // Centres the line vertically, whatever vertical alignment is passed: with the centre at 10,
    // ascent 12 and descent 4 the baseline is 14, and the line spans 2 to 18.
    const double baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    QString run;
    auto flush = [&] {
        if (run.isEmpty())
            return;
        painter.drawText(QPointF(x, baseline), run);
        x += metrics.horizontalAdvance(run);
        run.clear();
    };
    for (const QChar c : text) {
        if (!c.isDigit()) {
            run.append(c);
            continue;
        }
        // Pending text must be drawn first, as it moves x to where this digit's cell begins.
        flush();
        const double w = metrics.horizontalAdvance(c);
        // Centres the digit in its cell: a "1" 5 wide in a cell of 8 moves right by 1.5.
        painter.drawText(QPointF(x + (digit - w) / 2, baseline), QString(c));
        x += digit;
    }
    // Draws what follows the last digit, such as a unit.
    flush();
}

} // namespace Typography
