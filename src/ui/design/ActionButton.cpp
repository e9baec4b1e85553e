/*
 * Sizes and paints a push button by hand on top of QAbstractButton, which keeps supplying the
 * clicks and the pressed state. sizeHint() and paintEvent() work out the widths of symbol, gap and
 * text separately from the same font and label, so a change to one needs the same change in the
 * other. Setters that affect the size call updateGeometry() before update(); those that change a
 * colour only repaint. event() records how the focus arrived, which paintEvent() needs for the
 * ring.
 */
#include "ui/design/ActionButton.h"

#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/Typography.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

// Between the symbol and the text.
constexpr double kSymbolGap = 5;
// How faint a disabled button is drawn.
constexpr double kDisabledOpacity = 0.42;

} // namespace

ActionButton::ActionButton(const QString& label, Style style, Size size, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_style(style)
    , m_size(size)
    , m_padding(style == Style::link || style == Style::plain ? 0 : (size == Size::large ? 14 : 10))
{
    // The text is not passed to QAbstractButton::setText(), so assistive tools get the label only
    // through this name.
    setAccessibleName(label);
    // Makes Qt send HoverEnter and HoverLeave, on which event() repaints.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const bool large = size == Size::large;
    if (style == Style::link || style == Style::plain)
        m_font = Typography::system(large ? 13 : 12);
    else
        m_font = Typography::system(large ? 13 : 12, QFont::Medium);
}

void ActionButton::setLabel(const QString& label)
{
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void ActionButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void ActionButton::setTint(DesignColor tint)
{
    m_tint = tint;
    update();
}

void ActionButton::setLabelColor(DesignColor color)
{
    m_labelColor = color;
    update();
}

void ActionButton::setLabelFont(const QFont& font)
{
    m_font = font;
    updateGeometry();
    update();
}

void ActionButton::setHorizontalPadding(int padding)
{
    m_padding = padding;
    updateGeometry();
    update();
}

// The height follows the font but has a floor for framed styles: in the large size a 17 px text
// gives max(29, 30) = 30, and a 20 px text gives 32. Link and plain take just the taller of text
// and symbol.
int ActionButton::controlHeight() const
{
    const int text = qCeil(QFontMetricsF(m_font).height());
    if (m_style == Style::link || m_style == Style::plain)
        return std::max(text, m_symbol.isEmpty() ? 0 : qCeil(Symbols::boxSize(symbolSize())));
    return std::max(text + (m_size == Size::large ? 12 : 8), m_size == Size::large ? 30 : 24);
}

double ActionButton::symbolSize() const
{
    // QFontInfo reports the pixel size really in use, also for a font set in points, where
    // QFont::pixelSize() is -1.
    return std::max(1, QFontInfo(m_font).pixelSize());
}

QSize ActionButton::sizeHint() const
{
    double width = QFontMetricsF(m_font).horizontalAdvance(m_label);
    if (!m_symbol.isEmpty())
        width += Symbols::boxSize(symbolSize()) + (m_label.isEmpty() ? 0 : kSymbolGap);
    // The padding counts on both sides: an advance of 50.2 with padding 10 gives 51 + 20 + 1 = 72.
    // The extra pixel leaves room for the one paintEvent() adds to the text rectangle.
    return {qCeil(width) + 2 * m_padding + 1, controlHeight()};
}

QColor ActionButton::labelColor() const
{
    switch (m_style) {
    case Style::prominent:
        return SystemColors::white.in(this);
    case Style::link:
        return m_tint.in(this);
    case Style::bordered:
        return Foreground::primary.in(this);
    case Style::plain:
        return m_labelColor.in(this);
    }
    return Foreground::primary.in(this);
}

bool ActionButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        // The focus ring is for keyboard users: focus the window hands out on its own shows none.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        update();
        break;
    }
    case QEvent::FocusOut:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::EnabledChange:
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void ActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);

    const QRectF area = QRectF(rect());
    const double radius = m_size == Size::large ? 7 : 6;
    const bool hovered = isEnabled() && underMouse();
    const bool pressed = isDown();

    switch (m_style) {
    case Style::prominent: {
        QColor fill = m_tint.in(this);
        // Pressed is tested first, since the pointer is usually over the button then too.
        if (pressed)
            fill = fill.darker(118);
        else if (hovered)
            fill = fill.lighter(108);
        Shapes::fillRounded(painter, area, radius, fill);
        Shapes::strokeInside(painter, area, radius, QColor(255, 255, 255, 28));
        break;
    }
    case Style::bordered: {
        const DesignColor fill = pressed ? Palette::lineStrong : (hovered ? Palette::surfaceStrong : Palette::surface);
        Shapes::fillRounded(painter, area, radius, fill.in(this));
        Shapes::strokeInside(painter, area, radius, Palette::lineStrong.in(this));
        break;
    }
    case Style::link:
    case Style::plain:
        // Multiplying keeps an opacity already set above instead of replacing it.
        if (pressed)
            painter.setOpacity(painter.opacity() * 0.6);
        break;
    }

    if (hasFocus() && m_keyboardFocus && m_style != Style::link && m_style != Style::plain)
        Shapes::strokeInside(painter, area, radius, Palette::accent.opacity(0.7).in(this), 2);

    const QColor color = labelColor();
    const QFontMetricsF metrics(m_font);
    const double textWidth = metrics.horizontalAdvance(m_label);
    const double box = m_symbol.isEmpty() ? 0 : Symbols::boxSize(symbolSize());
    const double gap = m_symbol.isEmpty() || m_label.isEmpty() ? 0 : kSymbolGap;
    // Centres symbol, gap and text as one group: with a width of 100, a box of 16, a gap of 5 and
    // a text of 49, x is 15 and the text starts at 36.
    double x = (area.width() - (box + gap + textWidth)) / 2;
    if (!m_symbol.isEmpty()) {
        Symbols::draw(painter, QRectF(x, (area.height() - box) / 2, box, box), m_symbol, symbolSize(), color);
        x += box + gap;
    }
    QFont font = m_font;
    // Underlines a copy, so m_font stays as set.
    font.setUnderline(m_style == Style::link && hovered);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(x, 0, textWidth + 1, area.height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}
