/*
 * Paints three labelled tracks with evenly spaced marks and, when animated, a dot on each. rows
 * gives labels and mark counts, trackRect stacks the tracks around the middle of the height, and
 * markRects and dotRect place things on one track. A single RepeatingPhase drives all the dots, so
 * they stay level with each other while passing different numbers of marks.
 */
#include "ui/illustrations/FrameCadenceDrawing.h"

#include "ui/design/Palette.h"
#include "ui/design/RepeatingPhase.h"
#include "ui/design/Shapes.h"
#include "ui/design/Typography.h"
#include "ui/illustrations/Sketch.h"

#include <QPainter>

namespace {

constexpr double kSideMargin = 14;
constexpr double kRowSpacing = 9;
constexpr double kTrackHeight = 12;

// Built on the first call and shared by every drawing of this kind, so a moving dot does not cost
// new fonts and metrics with each paint.
const Typography::KeptFont& labelFont()
{
    static const Typography::KeptFont font(9, QFont::Medium);
    return font;
}

double labelHeight()
{
    return labelFont().metrics().height();
}

double rowHeight()
{
    return labelHeight() + 3 + kTrackHeight;
}

// The cases follow the order of rows(), so reordering the rows means changing them too.
DesignColor rowColor(int index)
{
    switch (index) {
    case 1:
        return Palette::warn;
    case 2:
        return Palette::ok;
    default:
        return Foreground::secondary;
    }
}

} // namespace

FrameCadenceDrawing::FrameCadenceDrawing(bool animated, QWidget* parent)
    : QWidget(parent)
    , m_animated(animated)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sweep = new RepeatingPhase(this, 3.2, Motion::Animation::Kind::linear, false);
    // Only states the wish; whether the dot really runs is what isMoving asks the phase.
    m_sweep->setWanted(animated);
}

double FrameCadenceDrawing::phase() const
{
    return m_sweep->phase();
}

bool FrameCadenceDrawing::isMoving() const
{
    return m_sweep->isRunning();
}

// The marks are a tenth of each rate, so every track stands for the same 0.1 s and the spacings
// can be compared.
QList<FrameCadenceDrawing::Row> FrameCadenceDrawing::rows()
{
    return {{QStringLiteral("Bildschirm 120 Hz"), 12}, {QStringLiteral("100 Bilder/s — Stottern"), 10},
        {QStringLiteral("60 Bilder/s — ruhig"), 6}};
}

// Each row is a label, a gap of 3 and the track; the returned rectangle is the track alone, and
// paintEvent steps back up from it to place the label.
QRectF FrameCadenceDrawing::trackRect(const QSizeF& size, int index)
{
    const double contentHeight = 3 * rowHeight() + 2 * kRowSpacing;
    const double top = (size.height() - contentHeight) / 2 + index * (rowHeight() + kRowSpacing);
    return {kSideMargin, top + labelHeight() + 3, std::max(0.0, size.width() - 2 * kSideMargin), kTrackHeight};
}

QList<QRectF> FrameCadenceDrawing::markRects(const QRectF& track, int marks)
{
    QList<QRectF> result;
    // Also keeps the division below from dividing by zero.
    if (marks <= 0)
        return result;
    const double step = track.width() / marks;
    // A track of 240 with 12 marks has steps of 20 and marks 8.4 wide, the first 2 from the left.
    // At a width of 60 the step is 5 and 0.42 of it only 2.1, so the minimum of 3 applies.
    const double width = std::max(0.42 * step, 3.0);
    for (int i = 0; i < marks; ++i)
        result.append(QRectF(track.left() + i * step + 0.1 * step, track.center().y() - 5.5, width, 11));
    return result;
}

// The phase sets the dot's left edge, not its centre, so at 1 the dot lies just beyond the track's
// right end.
QRectF FrameCadenceDrawing::dotRect(const QRectF& track, double phase)
{
    return {track.left() + track.width() * phase, track.center().y() - 2.5, 5, 5};
}

void FrameCadenceDrawing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QList<Row> table = rows();
    for (int i = 0; i < table.size(); ++i) {
        const QRectF track = trackRect(size(), i);
        const DesignColor color = rowColor(i);
        // The first row's marks are paler than its label; in the other rows both share one colour.
        const QColor ink = (i == 0 ? Palette::lineStrong : color).in(this);
        Sketch::text(painter, QRectF(track.left(), track.top() - 3 - labelHeight(), track.width(), labelHeight()),
            Qt::AlignLeft | Qt::AlignVCenter, table.at(i).label, labelFont().font(), color.in(this));
        painter.fillPath(
            Shapes::capsule(QRectF(track.left(), track.center().y() - 1, track.width(), 2)), Palette::line.in(this));
        for (const QRectF& mark : markRects(track, table.at(i).marks))
            painter.fillPath(Shapes::roundedRect(mark, 1.5), ink);
        // Asks m_animated, not isMoving, so a dot that does not run is still drawn, standing at
        // its current phase.
        if (m_animated) {
            painter.setOpacity(0.85);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawEllipse(dotRect(track, phase()));
            // The same painter draws the next row, whose label and marks would otherwise be
            // translucent.
            painter.setOpacity(1.0);
        }
    }
}
