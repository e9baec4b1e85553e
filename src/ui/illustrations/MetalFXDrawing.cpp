/*
 * Draws rows of paired chips with an arrow between them, under a header for each column.
 * geometry() works out every rectangle from the widget's size and the number of rows, and
 * paintEvent() asks it anew each time and fills the rectangles by row index. No layout is stored,
 * so a resize needs no extra step.
 */
#include "ui/illustrations/MetalFXDrawing.h"

#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/Typography.h"
#include "ui/illustrations/Sketch.h"

#include <QPainter>

namespace {

constexpr double kSideMargin = 14;
constexpr double kTopMargin = 10;
constexpr double kSpacing = 7;
constexpr double kArrowWidth = 26;
// The platform's default spacing between the header's three parts.
constexpr double kHeaderSpacing = 8;

QFont headerFont()
{
    return Typography::system(9, QFont::DemiBold);
}

QFont chipFont(bool accented)
{
    return Typography::system(10, accented ? QFont::DemiBold : QFont::Normal);
}

// Takes the taller of the two weights, so both chips of a row share one height. The added 8 are
// the 4 above and 4 below that paintEvent() cuts off again for the text.
double chipHeight()
{
    return std::max(Sketch::lineHeight(chipFont(false)), Sketch::lineHeight(chipFont(true))) + 8;
}

} // namespace

QList<MetalFXDrawing::Row> MetalFXDrawing::standardRows()
{
    return {{QStringLiteral("DLSS Super Resolution"), QStringLiteral("MetalFX-Upscaling")},
        {QStringLiteral("DLSS Frame Generation"), QStringLiteral("MetalFX-Zwischenbilder")},
        {QStringLiteral("DLSS Ray Reconstruction"), QStringLiteral("MetalFX-Entrauschen")}};
}

MetalFXDrawing::MetalFXDrawing(QList<Row> rows, QWidget* parent)
    : QWidget(parent)
    , m_rows(std::move(rows))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// At a width of 400, inner is 372 and a chip (372 - 26) / 2 = 173 wide: left chip 14 to 187, arrow
// 187 to 213, right chip 213 to 386, which leaves 14 on the right.
MetalFXDrawing::Geometry MetalFXDrawing::geometry(const QSizeF& size) const
{
    Geometry g;
    const double inner = std::max(0.0, size.width() - 2 * kSideMargin);
    const double headerHeight = Sketch::lineHeight(headerFont());
    const double rowHeight = chipHeight();
    // Each row brings the gap above it, so the first gap also separates the rows from the header.
    const double contentHeight = headerHeight + double(m_rows.size()) * (kSpacing + rowHeight);
    // Centres the table, but never starts it above the top margin; a table that is too tall runs
    // over the bottom instead.
    double y = std::max(kTopMargin, (size.height() - contentHeight) / 2);

    // The header has gaps beside the arrow's space, the chips have none. At a width of 400 the
    // right header starts at 221, which is where the text of the right chip starts too: 213 plus
    // its inset of 8.
    const double headerColumn = std::max(0.0, (inner - kArrowWidth - 2 * kHeaderSpacing) / 2);
    g.askHeader = QRectF(kSideMargin, y, headerColumn, headerHeight);
    g.answerHeader = QRectF(
        kSideMargin + headerColumn + kHeaderSpacing + kArrowWidth + kHeaderSpacing, y, headerColumn, headerHeight);
    y += headerHeight;

    const double chipWidth = std::max(0.0, (inner - kArrowWidth) / 2);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        y += kSpacing;
        g.leftChips.append(QRectF(kSideMargin, y, chipWidth, rowHeight));
        g.arrows.append(QRectF(kSideMargin + chipWidth, y, kArrowWidth, rowHeight));
        g.rightChips.append(QRectF(kSideMargin + chipWidth + kArrowWidth, y, chipWidth, rowHeight));
        y += rowHeight;
    }
    return g;
}

void MetalFXDrawing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Geometry g = geometry(size());
    const QColor tertiary = Foreground::tertiary.in(this);
    Sketch::text(painter, g.askHeader, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Das Spiel fragt nach"),
        headerFont(), tertiary);
    Sketch::text(painter, g.answerHeader, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillfern liefert"),
        headerFont(), tertiary);

    // Draws the panel first and the text over it. The flag switches fill, font weight and text
    // colour together.
    auto chip = [&](const QRectF& rect, const QString& text, bool accented) {
        Shapes::fillRounded(
            painter, rect, 6, (accented ? Palette::accent.opacity(0.11) : Palette::surfaceStrong).in(this));
        Sketch::shrinkingText(painter, rect.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter, text,
            chipFont(accented), (accented ? Palette::accent : Foreground::secondary).in(this), minimumTextScale);
    };
    // The three lists in the geometry hold one entry per row, so one index fits them all.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        chip(g.leftChips.at(i), m_rows.at(i).first, false);
        Symbols::draw(painter, g.arrows.at(i), QStringLiteral("arrow.right"), 9, Palette::accent.opacity(0.7).in(this));
        chip(g.rightChips.at(i), m_rows.at(i).second, true);
    }
}
