/*
 * Lays out a column of rows from fixed widths and gaps, each with a label, a bar on a track and a
 * value text. setRows turns the values into shares of the largest one and keeps one AnimatedValue
 * per row id, so a row that stays glides on from its old length. Painting takes bar lengths from
 * those animated shares and not from the row values. The fixed height and the drawing both rest on
 * rowHeight and kSpacing, so they agree.
 */
#include "ui/design/ComparisonBars.h"

#include "ui/design/AnimatedValue.h"
#include "ui/design/Shapes.h"
#include "ui/design/Typography.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

constexpr double kSpacing = 7;
constexpr double kGap = 9;
constexpr double kLabelWidth = 58;
constexpr double kDisplayWidth = 74;
constexpr double kTrackHeight = 13;
constexpr double kMinimumBar = 6;

const Typography::KeptFont& rowFont(bool highlighted)
{
    static const Typography::KeptFont plain(10.5, QFont::Normal);
    static const Typography::KeptFont strong(10.5, QFont::DemiBold);
    return highlighted ? strong : plain;
}

// An infinite value would otherwise become the maximum and push the share of every finite row to
// 0.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

ComparisonBars::ComparisonBars(QList<Row> rows, DesignColor color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setRows(std::move(rows));
}

double ComparisonBars::maximum(const QList<Row>& rows)
{
    if (rows.isEmpty())
        return 1.0;
    // The floor keeps the division in setRows defined when no value is above 0.
    double largest = 0.001;
    for (const Row& row : rows)
        largest = std::max(largest, finiteOrZero(row.value));
    return largest;
}

double ComparisonBars::barWidth(double value, double maximum, double trackWidth)
{
    // On a track of 120 with a maximum of 10, a value of 5 gives 60, while 0 and negative values
    // give 6. The maximum has to be above 0.
    return std::max(trackWidth * finiteOrZero(value) / maximum, kMinimumBar);
}

void ComparisonBars::setRows(QList<Row> rows)
{
    const double largest = maximum(rows);
    QHash<QString, AnimatedValue*> kept;
    for (const Row& row : rows) {
        const double fraction = finiteOrZero(row.value) / largest;
        // Taking entries out leaves in m_fractions just the ids that are gone, which are deleted
        // after the loop. A new id starts at its share without gliding.
        AnimatedValue* value = m_fractions.take(row.id);
        if (!value) {
            value = new AnimatedValue(this, fraction);
        } else {
            value->animateTo(fraction, Motion::smooth);
        }
        kept.insert(row.id, value);
    }
    qDeleteAll(m_fractions);
    m_fractions = kept;
    m_rows = std::move(rows);
    // sizeHint counts m_rows, so the height can be set only once the new rows are stored.
    setFixedHeight(sizeHint().height());
    update();
}

double ComparisonBars::rowHeight() const
{
    // The semibold font sets the height of plain rows too, so a changed highlight moves nothing.
    return std::max(kTrackHeight, std::ceil(rowFont(true).metrics().height()));
}

QSize ComparisonBars::sizeHint() const
{
    const qsizetype n = m_rows.size();
    // Without its own case an empty list would give a height of -7.
    const double height = n == 0 ? 0 : double(n) * rowHeight() + double(n - 1) * kSpacing;
    return {int(kLabelWidth + kDisplayWidth + 2 * kGap + 120), int(std::ceil(height))};
}

QSize ComparisonBars::minimumSizeHint() const
{
    return {int(kLabelWidth + kDisplayWidth + 2 * kGap + kMinimumBar), sizeHint().height()};
}

QRectF ComparisonBars::trackRect(int index) const
{
    // Centres the track in its row: with a row height of 15, row 1 starts at 22 and its track at
    // 23. A widget 270 wide leaves the track 270 - 67 - 9 - 74 = 120.
    const double top = index * (rowHeight() + kSpacing) + (rowHeight() - kTrackHeight) / 2;
    const double left = kLabelWidth + kGap;
    return {left, top, std::max(0.0, width() - left - kGap - kDisplayWidth), kTrackHeight};
}

double ComparisonBars::shownFraction(int index) const
{
    const AnimatedValue* value = m_fractions.value(m_rows.at(index).id);
    return value ? value->value() : 0.0;
}

QRectF ComparisonBars::barRect(int index) const
{
    const QRectF track = trackRect(index);
    return {track.left(), track.top(), barWidth(shownFraction(index), 1.0, track.width()), track.height()};
}

void ComparisonBars::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = m_color.in(this);
    const double rowSpan = rowHeight();
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows.at(i);
        const double top = i * (rowSpan + kSpacing);
        const Typography::KeptFont& font = rowFont(row.highlighted);
        painter.setFont(font.font());
        painter.setPen((row.highlighted ? Foreground::primary : Foreground::secondary).in(this));
        const QFontMetricsF& metrics = font.metrics();
        Typography::drawTabular(painter, QRectF(0, top, kLabelWidth, rowSpan), Qt::AlignRight | Qt::AlignVCenter,
            metrics.elidedText(row.label, Qt::ElideRight, kLabelWidth));

        const QRectF track = trackRect(i);
        painter.fillPath(Shapes::roundedRect(track, 4), Palette::line.in(this));
        const QRectF bar = barRect(i);
        if (row.highlighted) {
            // The gradient spans the bar and not the track, so a short bar also runs through both
            // colours.
            QLinearGradient gradient(bar.topLeft(), bar.topRight());
            gradient.setColorAt(0, color);
            gradient.setColorAt(1, Palette::spectrum2.in(this));
            painter.fillPath(Shapes::roundedRect(bar, 4), gradient);
        } else {
            QColor faint = color;
            faint.setAlphaF(color.alphaF() * 0.42f);
            painter.fillPath(Shapes::roundedRect(bar, 4), faint);
        }

        painter.setPen((row.highlighted ? Foreground::primary : Foreground::secondary).in(this));
        Typography::drawTabular(painter, QRectF(track.right() + kGap, top, kDisplayWidth, rowSpan),
            Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(row.display, Qt::ElideRight, kDisplayWidth));
    }
}
