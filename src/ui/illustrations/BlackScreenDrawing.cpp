/*
 * Paints two captioned boxes with a stop sign between them. geometry gives the sign its natural
 * width first and shares the rest equally between the boxes; paintEvent then hangs the texts below
 * the rectangles it returns. The height functions add up the same gaps that paintEvent steps
 * through, so the two have to change together, or the groups are no longer centred.
 */
#include "ui/illustrations/BlackScreenDrawing.h"

#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/Typography.h"
#include "ui/illustrations/Sketch.h"

#include <QPainter>

namespace {

constexpr double kMargin = 18;
constexpr double kSpacing = 14;
constexpr double kScreenHeight = 40;
// The symbol's size; the room it takes is Symbols::boxSize of this, used for measuring and drawing
// alike.
constexpr double kStopSymbol = 15;

QFont boxTitleFont()
{
    return Typography::system(10, QFont::DemiBold);
}

QFont boxDetailFont()
{
    return Typography::system(9);
}

QFont stopTitleFont()
{
    return Typography::system(9, QFont::DemiBold);
}

QFont stopDetailFont()
{
    return Typography::system(8);
}

// Shared by stopWidth and paintEvent, so the measured texts are the ones drawn.
const QString kStopTitle = QStringLiteral("Overlay");
const QString kStopDetail = QStringLiteral("hält an");

// Picture, gap of 5, title, gap of 5, detail: the order in which the box lambda in paintEvent
// places them.
double boxHeight()
{
    return kScreenHeight + 5 + Sketch::lineHeight(boxTitleFont()) + 5 + Sketch::lineHeight(boxDetailFont());
}

double stopHeight()
{
    return Symbols::boxSize(kStopSymbol) + 3 + Sketch::lineHeight(stopTitleFont()) + 3
        + Sketch::lineHeight(stopDetailFont());
}

// The widest of symbol and two texts, so that none of them is wider than the sign's column.
double stopWidth()
{
    return std::max({Symbols::boxSize(kStopSymbol), Sketch::textWidth(stopTitleFont(), kStopTitle),
        Sketch::textWidth(stopDetailFont(), kStopDetail)});
}

} // namespace

BlackScreenDrawing::BlackScreenDrawing(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

BlackScreenDrawing::Geometry BlackScreenDrawing::geometry(const QSizeF& size) const
{
    Geometry g;
    const double stop = stopWidth();
    // With a width of 300 and a sign of 40, 300 - 36 - 28 - 40 leaves 196, so each box gets 98:
    // the left one spans 18 to 116, the sign 130 to 170, the right one 184 to 282. If the area is
    // too narrow the boxes shrink to 0 while the sign keeps its width.
    const double box = std::max(0.0, (size.width() - 2 * kMargin - 2 * kSpacing - stop) / 2);
    const double boxTop = (size.height() - boxHeight()) / 2;
    g.gameScreen = QRectF(kMargin, boxTop, box, kScreenHeight);
    // Centred by its own height, apart from the boxes, since the two groups differ in height.
    g.stop = QRectF(kMargin + box + kSpacing, (size.height() - stopHeight()) / 2, stop, stopHeight());
    g.screenScreen = QRectF(g.stop.right() + kSpacing, boxTop, box, kScreenHeight);
    return g;
}

void BlackScreenDrawing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Geometry g = geometry(size());

    // Draws one box from its picture area down: the ground, the line on top of it, the symbol if
    // `filled`, then both texts. The texts are centred in the screen's width, so they have no more
    // room than the box.
    auto box = [&](const QRectF& screen, const QString& title, const QString& detail, bool filled, bool dimmed) {
        // The dark ground is a fixed translucent black, while the other one comes from the palette
        // for this widget.
        Shapes::fillRounded(
            painter, screen, 6, dimmed ? QColor::fromRgbF(0, 0, 0, 0.72f) : Palette::accent.opacity(0.22).in(this));
        Shapes::strokeInside(painter, screen, 6, Palette::line.in(this));
        if (filled)
            Symbols::draw(painter, screen, QStringLiteral("photo"), 14, Palette::accent.in(this));
        const double titleTop = screen.bottom() + 5;
        const double titleHeight = Sketch::lineHeight(boxTitleFont());
        Sketch::text(painter, QRectF(screen.left(), titleTop, screen.width(), titleHeight), Qt::AlignCenter, title,
            boxTitleFont(), Foreground::primary.in(this));
        Sketch::text(painter,
            QRectF(screen.left(), titleTop + titleHeight + 5, screen.width(), Sketch::lineHeight(boxDetailFont())),
            Qt::AlignCenter, detail, boxDetailFont(), Foreground::tertiary.in(this));
    };
    box(g.gameScreen, QStringLiteral("Spiel"), QStringLiteral("zeichnet"), true, false);
    box(g.screenScreen, QStringLiteral("Bildschirm"), QStringLiteral("bleibt schwarz"), false, true);

    const QRectF stop = g.stop;
    const double symbol = Symbols::boxSize(kStopSymbol);
    const QColor bad = Palette::bad.in(this);
    // The symbol gets the full width of the sign, which centres it over texts that may be wider.
    Symbols::draw(painter, QRectF(stop.left(), stop.top(), stop.width(), symbol), QStringLiteral("xmark.octagon.fill"),
        kStopSymbol, bad);
    // Repeats the steps of stopHeight: symbol, 3, title, 3, detail.
    const double titleTop = stop.top() + symbol + 3;
    const double titleHeight = Sketch::lineHeight(stopTitleFont());
    Sketch::text(painter, QRectF(stop.left(), titleTop, stop.width(), titleHeight), Qt::AlignCenter, kStopTitle,
        stopTitleFont(), bad);
    Sketch::text(painter,
        QRectF(stop.left(), titleTop + titleHeight + 3, stop.width(), Sketch::lineHeight(stopDetailFont())),
        Qt::AlignCenter, kStopDetail, stopDetailFont(), Foreground::tertiary.in(this));
}
