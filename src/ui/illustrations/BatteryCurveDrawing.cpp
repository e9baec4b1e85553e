/*
 * Paints five horizontal bars with their frame rates and a legend below, centred as one block in
 * the height. The static functions hold the geometry: trackRect places a row, and baseRect and
 * barRect cut their lengths out of that track. paintEvent takes the values from bars and draws
 * through these functions, so whatever is computed from them matches the picture.
 */
#include "ui/illustrations/BatteryCurveDrawing.h"

#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/Typography.h"
#include "ui/illustrations/Sketch.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

constexpr double kSideMargin = 14;
constexpr double kSpacing = 7;
constexpr double kTrackHeight = 11;
constexpr double kRateWidth = 22;
// The share of a full track that is drawn even at a value of 0; the remaining 0.72 scales with the
// value.
constexpr double kBase = 0.28;

QFont rateFont()
{
    return Typography::system(10, QFont::DemiBold);
}

QFont legendFont()
{
    return Typography::system(8);
}

// The taller of bar and number decides, so neither runs into the next row.
double rowHeight()
{
    return std::max(kTrackHeight, Sketch::lineHeight(rateFont()));
}

double legendHeight()
{
    return std::max(5.0, Sketch::lineHeight(legendFont()));
}

// Five gaps for five rows: four between them and one above the legend. With rows of 12 and a
// legend of 10 the block is 60 + 35 + 10 = 105, which leaves 8.5 above it in a height of 122. In a
// smaller area the result is negative and the block sticks out equally at both ends.
double contentTop(const QSizeF& size)
{
    const double content = 5 * rowHeight() + 5 * kSpacing + legendHeight();
    return (size.height() - content) / 2;
}

} // namespace

BatteryCurveDrawing::BatteryCurveDrawing(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The number of entries must stay in step with the 5 in contentTop and in the legend's position.
QList<QPair<int, double>> BatteryCurveDrawing::bars()
{
    return {{120, 1.0}, {90, 0.8}, {60, 0.58}, {45, 0.47}, {30, 0.36}};
}

// The track starts at 14 + 22 + 8 = 44, so a width of 300 leaves 242 for it; too narrow an area
// gives a width of 0, not a negative one.
QRectF BatteryCurveDrawing::trackRect(const QSizeF& size, int index)
{
    const double rowTop = contentTop(size) + index * (rowHeight() + kSpacing);
    const double left = kSideMargin + kRateWidth + 8;
    return {left, rowTop + (rowHeight() - kTrackHeight) / 2, std::max(0.0, size.width() - kSideMargin - left),
        kTrackHeight};
}

QRectF BatteryCurveDrawing::baseRect(const QRectF& track)
{
    return {track.left(), track.top(), kBase * track.width(), track.height()};
}

// At 30 frames the value 0.36 gives 0.28 + 0.72 * 0.36 = 0.5392, so a quarter of the top rate
// still fills more than half the track. A value of 1 fills it all.
QRectF BatteryCurveDrawing::barRect(const QRectF& track, double value)
{
    return {track.left(), track.top(), (kBase + (1 - kBase) * value) * track.width(), track.height()};
}

void BatteryCurveDrawing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QList<QPair<int, double>> table = bars();
    const QColor base = Palette::lineStrong.in(this);
    const QColor perFrame = Palette::accent.opacity(0.85).in(this);
    for (int i = 0; i < table.size(); ++i) {
        const QRectF track = trackRect(size(), i);
        painter.setFont(rateFont());
        painter.setPen(Foreground::secondary.in(this));
        Typography::drawTabular(painter, QRectF(kSideMargin, track.top(), kRateWidth, track.height()),
            Qt::AlignRight | Qt::AlignVCenter, QString::number(table.at(i).first));
        // Drawn before the bar, which starts at the same left edge and is translucent, so the base
        // share shows through it.
        painter.fillPath(Shapes::roundedRect(baseRect(track), 3), base);
        const QRectF bar = barRect(track, table.at(i).second);
        // Spans this bar, not the track, so short bars also run through both colours.
        QLinearGradient gradient(bar.topLeft(), bar.topRight());
        gradient.setColorAt(0, perFrame);
        gradient.setColorAt(1, Palette::spectrum2.opacity(0.7).in(this));
        painter.fillPath(Shapes::roundedRect(bar, 3), gradient);
    }

    // Legend under the bars.
    const double top = contentTop(size()) + 5 * (rowHeight() + kSpacing);
    const double height = legendHeight();
    const double middle = top + height / 2;
    double x = kSideMargin;
    // Draws a swatch and its text at x, then moves x past them, so the order of the calls is the
    // order from left to right.
    auto entry = [&](const QString& text, const QColor& swatch) {
        painter.fillPath(Shapes::roundedRect(QRectF(x, middle - 2.5, 9, 5), 2), swatch);
        x += 9 + 4;
        const double w = Sketch::textWidth(legendFont(), text) + 1;
        Sketch::text(painter, QRectF(x, top, w, height), Qt::AlignLeft | Qt::AlignVCenter, text, legendFont(),
            Foreground::tertiary.in(this));
        x += w + 12;
    };
    entry(QStringLiteral("Grundverbrauch"), base);
    entry(QStringLiteral("pro Bild"), perFrame);
    const QString unit = QStringLiteral("Bilder/s");
    // Measured to set its left edge, so that the text ends where the tracks end, whatever the
    // entries on the left take up.
    const double unitWidth = Sketch::textWidth(legendFont(), unit) + 1;
    Sketch::text(painter, QRectF(width() - kSideMargin - unitWidth, top, unitWidth, height),
        Qt::AlignRight | Qt::AlignVCenter, unit, legendFont(), Foreground::tertiary.in(this));
}
