/*
 * Draws a row of stations, each with a badge, a title and a subtitle, and a chevron in every gap.
 * geometry() shares the width out evenly among the stations, and paintEvent() places badges and
 * chevrons from its result. The text lines are stacked in paintEvent() itself, from the same fonts
 * and spacings that geometry() adds up for the height, so a change to one has to be made in the
 * other.
 */
#include "ui/illustrations/PipelineDrawing.h"

#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/Typography.h"
#include "ui/illustrations/Sketch.h"

#include <QPainter>

namespace {

constexpr double kMargin = 12;
constexpr double kBadge = 42;
constexpr double kSpacing = 5;
constexpr double kChevronSize = 9;

QFont titleFont()
{
    return Typography::system(10.5, QFont::DemiBold);
}

QFont subtitleFont()
{
    return Typography::system(9);
}

// The box a chevron takes up, which Symbols derives from the symbol size; geometry() uses it as
// both width and height.
double chevronWidth()
{
    return Symbols::boxSize(kChevronSize);
}

} // namespace

QList<PipelineDrawing::Station> PipelineDrawing::standardStations()
{
    return {{QStringLiteral("Spiel"), QStringLiteral("gamecontroller"), QStringLiteral("x86-Code")},
        {QStringLiteral("Rosetta"), QStringLiteral("arrow.triangle.swap"), QStringLiteral("→ ARM")},
        {QStringLiteral("D3DMetal"), QStringLiteral("cube.transparent"), QStringLiteral("DirectX → Metal")},
        {QStringLiteral("GPU"), QStringLiteral("cpu"), QStringLiteral("Apple Silicon")}};
}

PipelineDrawing::PipelineDrawing(QList<Station> stations, QWidget* parent)
    : QWidget(parent)
    , m_stations(std::move(stations))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// With four stations, a width of 400 and chevrons of, say, 12, a station gets (400 - 24 - 36) / 4
// = 85. The columns then start at 12, 109, 206 and 303, and the last ends at 388, one margin
// before the edge.
PipelineDrawing::Geometry PipelineDrawing::geometry(const QSizeF& size) const
{
    Geometry g;
    const qsizetype n = m_stations.size();
    // Without stations the division by n below would be a division by zero; all lists stay empty
    // and paintEvent() draws nothing.
    if (n == 0)
        return g;
    const double cw = chevronWidth();
    const double stationWidth = std::max(0.0, (size.width() - 2 * kMargin - double(n - 1) * cw) / double(n));
    const double contentHeight
        = kBadge + kSpacing + Sketch::lineHeight(titleFont()) + kSpacing + Sketch::lineHeight(subtitleFont());
    const double top = (size.height() - contentHeight) / 2;
    double x = kMargin;
    for (qsizetype i = 0; i < n; ++i) {
        g.columns.append(QRectF(x, top, stationWidth, contentHeight));
        // Centred in its column. The badge keeps its size in a column narrower than 42 and then
        // sticks out equally on both sides.
        g.badges.append(QRectF(x + (stationWidth - kBadge) / 2, top, kBadge, kBadge));
        x += stationWidth;
        // The last station has no neighbour to the right, so n stations get n - 1 chevrons.
        if (i + 1 < n) {
            // Each element of the row is centred on the row's middle line.
            g.chevrons.append(QRectF(x, (size.height() - cw) / 2, cw, cw));
            x += cw;
        }
    }
    return g;
}

void PipelineDrawing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Geometry g = geometry(size());
    const QFont title = titleFont();
    const QFont subtitle = subtitleFont();
    for (qsizetype i = 0; i < m_stations.size(); ++i) {
        const Station& station = m_stations.at(i);
        // Decided by position alone; with fewer than three stations none is highlighted.
        const bool highlighted = i == highlightedPosition;
        const QRectF badge = g.badges.at(i);
        Shapes::fillRounded(
            painter, badge, 9, (highlighted ? Palette::accent.opacity(0.16) : Palette::surfaceStrong).in(this));
        Shapes::strokeInside(painter, badge, 9, (highlighted ? Palette::accent.opacity(0.5) : Palette::line).in(this));
        Symbols::draw(
            painter, badge, station.symbol, 16, (highlighted ? Palette::accent : Foreground::secondary).in(this));

        const QRectF column = g.columns.at(i);
        // QRectF::bottom() is exactly top plus height, unlike QRect's, so the title starts right
        // where the badge and one spacing end.
        const double titleTop = badge.bottom() + kSpacing;
        const double titleHeight = Sketch::lineHeight(title);
        Sketch::text(painter, QRectF(column.left(), titleTop, column.width(), titleHeight), Qt::AlignCenter,
            station.title, title, Foreground::primary.in(this));
        Sketch::text(painter,
            QRectF(column.left(), titleTop + titleHeight + kSpacing, column.width(), Sketch::lineHeight(subtitle)),
            Qt::AlignCenter, station.subtitle, subtitle, Foreground::tertiary.in(this));
    }
    for (const QRectF& chevron : g.chevrons)
        Symbols::draw(painter, chevron, QStringLiteral("chevron.right"), kChevronSize, Foreground::quaternary.in(this));
}
