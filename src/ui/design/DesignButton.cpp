/*
 * Draws a push button in four styles, while QPushButton still supplies clicking, focus and the
 * pressed state. The measures build on titleFont: symbolSize follows from it, labelSize from both,
 * and sizeHint adds the padding. paintEvent repeats that layout step by step, so a change to how
 * symbol and title are placed has to be made in labelSize as well. Hover and keyboard focus live
 * in flags that the event handlers set and painting reads.
 */
#include "ui/design/DesignButton.h"

#include "ui/design/RepeatingPhase.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/Typography.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QPainter>

#include <cmath>

namespace {

// Between the symbol and the title.
constexpr double kSymbolGap = 5;

} // namespace

DesignButton::DesignButton(const QString& title, Style style, QWidget* parent)
    : QPushButton(parent)
    , m_style(style)
{
    // The title goes through this class's setText and not the base constructor, so an "&" in the
    // first title makes no shortcut either.
    setText(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // In a dialog a QPushButton is auto-default unless told otherwise, and Return would press the
    // one that has the focus.
    setAutoDefault(false);
    setAttribute(Qt::WA_Hover);
    if (style == Style::link)
        setCursor(Qt::PointingHandCursor);
}

DesignButton::DesignButton(const QString& title, Style style, ControlSize size, QWidget* parent)
    : DesignButton(title, style, parent)
{
    m_controlSize = size;
}

void DesignButton::setText(const QString& text)
{
    const QString previous = this->text();
    QPushButton::setText(text);
    // QPushButton::setText has just made a shortcut from any "&x", so the clearing must follow it.
    // It also drops a shortcut the caller had set, which has to be set again after a title change.
    setShortcut(QKeySequence());
    // A name equal to the old title counts as taken from it: going from "Start" to "Stop" changes
    // both, while a name such as "Start the scan" stays.
    if (accessibleName().isEmpty() || accessibleName() == previous)
        setAccessibleName(text);
}

void DesignButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void DesignButton::setSpinning(bool spinning)
{
    if (spinning == m_spinning)
        return;
    m_spinning = spinning;
    // Created on the first spin and kept afterwards. paintEvent relies on m_turn being there
    // whenever m_spinning is true.
    if (spinning && !m_turn)
        m_turn = new RepeatingPhase(this, 1.0, Motion::Animation::Kind::linear);
    if (m_turn) {
        m_turn->setWanted(spinning);
        if (spinning)
            m_turn->restart();
    }
    updateGeometry();
    update();
}

void DesignButton::setControlSize(ControlSize size)
{
    m_controlSize = size;
    updateGeometry();
    update();
}

void DesignButton::setTint(DesignColor tint)
{
    m_tint = tint;
    update();
}

void DesignButton::setDestructive(bool destructive)
{
    m_destructive = destructive;
    update();
}

bool DesignButton::pressDefault(QWidget* surface)
{
    for (DesignButton* button : surface->findChildren<DesignButton*>()) {
        if (button->isDefaultAction() && button->isVisibleTo(surface) && button->isEnabled()) {
            button->click();
            // Returning here runs at most one action and keeps the loop off buttons that the click
            // may have deleted.
            return true;
        }
    }
    return false;
}

void DesignButton::setForeground(DesignColor color)
{
    m_foreground = color;
    update();
}

void DesignButton::setTextFont(const QFont& font)
{
    m_font = font;
    updateGeometry();
    update();
}

void DesignButton::setExtraHorizontalPadding(int padding)
{
    m_extraPadding = padding;
    updateGeometry();
    update();
}

void DesignButton::setUnderlinedOnHover(bool underlined)
{
    m_underlinedOnHover = underlined;
    update();
}

QFont DesignButton::titleFont() const
{
    if (m_font)
        return *m_font;
    switch (m_controlSize) {
    case ControlSize::small:
        return Typography::system(11);
    case ControlSize::regular:
        return Typography::system(13);
    case ControlSize::large:
        return Typography::system(13, QFont::Medium);
    }
    return Typography::system(13);
}

double DesignButton::symbolSize() const
{
    // A symbol stands beside text of the title's pixel size.
    const QFont font = titleFont();
    // pixelSize() is -1 for a font set in points, which is converted instead: 9 points at 96 dpi
    // are 12 pixels.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * logicalDpiY() / 72.0;
}

QMargins DesignButton::padding() const
{
    const QMargins extra(m_extraPadding, 0, m_extraPadding, 0);
    if (m_style == Style::link || m_style == Style::borderless)
        return QMargins(0, 1, 0, 1) + extra;
    switch (m_controlSize) {
    case ControlSize::small:
        return QMargins(8, 2, 8, 2) + extra;
    case ControlSize::regular:
        return QMargins(11, 4, 11, 4) + extra;
    case ControlSize::large:
        return QMargins(14, 7, 14, 7) + extra;
    }
    return QMargins(11, 4, 11, 4) + extra;
}

double DesignButton::cornerRadius() const
{
    switch (m_controlSize) {
    case ControlSize::small:
        return 5;
    case ControlSize::regular:
        return 6;
    case ControlSize::large:
        return 7;
    }
    return 6;
}

QSizeF DesignButton::labelSize() const
{
    const QFont font = titleFont();
    double width = Typography::advance(font, text());
    double height = QFontMetricsF(font).height();
    if (hasMark()) {
        const double box = Symbols::boxSize(symbolSize());
        // The gap counts only between a mark and a title, so a symbol that stands alone is
        // centred.
        width += box + (text().isEmpty() ? 0 : kSymbolGap);
        height = std::max(height, box);
    }
    return {width, height};
}

QSize DesignButton::sizeHint() const
{
    const QSizeF label = labelSize();
    const QMargins pad = padding();
    // Rounding up leaves the title its full width: a label 40.2 wide at the regular size gives 41
    // + 22 = 63.
    return {int(std::ceil(label.width())) + pad.left() + pad.right(),
        int(std::ceil(label.height())) + pad.top() + pad.bottom()};
}

// Focus that returns with the window, or comes from setFocus() without a reason, shows no ring.
void DesignButton::focusInEvent(QFocusEvent* event)
{
    // The ring marks where the keyboard is; a click gives no ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QPushButton::focusInEvent(event);
}

void DesignButton::mousePressEvent(QMouseEvent* event)
{
    // Pressed with the mouse, the button is no longer where the keyboard is.
    if (m_keyboardFocus) {
        m_keyboardFocus = false;
        update();
    }
    QPushButton::mousePressEvent(event);
}

void DesignButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QPushButton::focusOutEvent(event);
}

void DesignButton::enterEvent(QEnterEvent* event)
{
    // Set on a disabled button too, so paintEvent checks enabled before it shows the hover look.
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void DesignButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void DesignButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool enabled = isEnabled();
    if (!enabled)
        painter.setOpacity(0.42);
    const QRectF area = QRectF(rect());
    const double radius = cornerRadius();
    const bool pressed = isDown();

    QColor labelColor;
    switch (m_style) {
    case Style::borderedProminent: {
        QColor fill = m_tint.value_or(Palette::accent).in(this);
        if (pressed)
            fill = fill.darker(118);
        else if (m_hovered && enabled)
            fill = fill.lighter(108);
        Shapes::fillRounded(painter, area, radius, fill);
        labelColor = Qt::white;
        break;
    }
    case Style::bordered: {
        const bool dark = DesignSystem::scheme(this) == Scheme::dark;
        // In the dark scheme the fill is white at a low alpha, 26 at rest, 36 under the pointer
        // and 46 when pressed. In the light one it is opaque white, and only pressing changes it.
        QColor fill = dark ? QColor(255, 255, 255, pressed ? 46 : (m_hovered && enabled ? 36 : 26))
                           : QColor(255, 255, 255, 255);
        if (!dark && pressed)
            fill = QColor(232, 232, 236);
        Shapes::fillRounded(painter, area, radius, fill);
        Shapes::strokeInside(painter, area, radius, Palette::lineStrong.in(this));
        labelColor = Foreground::primary.in(this);
        break;
    }
    case Style::borderless:
        labelColor = m_foreground.value_or(Foreground::secondary).in(this);
        if ((m_hovered || pressed) && enabled)
            labelColor = Foreground::primary.in(this);
        break;
    case Style::link:
        labelColor = (m_destructive ? Palette::bad : m_tint.value_or(Palette::accent)).in(this);
        if (pressed)
            labelColor = labelColor.darker(125);
        break;
    }

    const QMargins pad = padding();
    const QRectF inner = area.adjusted(pad.left(), pad.top(), -pad.right(), -pad.bottom());
    const QSizeF label = labelSize();
    // Centres the label: 60 wide in a room of 100, it starts 20 in. A label wider than the room
    // starts at the left edge, and its title is shortened further down.
    double x = inner.left() + std::max(0.0, (inner.width() - label.width()) / 2);
    if (hasMark()) {
        const double box = Symbols::boxSize(symbolSize());
        const QRectF symbolBox(x, inner.center().y() - box / 2, box, box);
        if (m_spinning) {
            // Three quarters of a ring, as big as the title's letters, turning clockwise.
            const double size = symbolSize() * 0.85;
            const double line = std::max(1.5, size / 8);
            // Pulled in by half the line width, because the pen draws on both sides of the path
            // and the ring should not exceed size.
            const QRectF ring = QRectF(symbolBox.center() - QPointF(size / 2, size / 2), QSizeF(size, size))
                                    .adjusted(line / 2, line / 2, -line / 2, -line / 2);
            painter.setPen(QPen(labelColor, line, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            // drawArc counts sixteenths of a degree, anticlockwise from three o'clock. Phase 0
            // gives 90 degrees, twelve o'clock, and phase 0.25 gives -1440 + 1440 = 0, three
            // o'clock, so a growing phase turns clockwise.
            const int start = int(std::lround(-360.0 * m_turn->phase() * 16)) + 90 * 16;
            painter.drawArc(ring, start, 270 * 16);
        } else {
            Symbols::draw(painter, symbolBox, m_symbol, symbolSize(), labelColor);
        }
        x += box + kSymbolGap;
    }
    QFont font = titleFont();
    // A link has no room around its letters for a ring: the keyboard focus underlines it instead.
    const bool focusLine = m_style == Style::link && showsKeyboardFocus();
    if (focusLine)
        labelColor = Palette::accent.in(this);
    font.setUnderline(focusLine || (m_style == Style::link && m_underlinedOnHover && m_hovered && enabled));
    painter.setFont(font);
    painter.setPen(labelColor);
    const QRectF titleBox(x, inner.top(), inner.right() - x, inner.height());
    // The half pixel absorbs small rounding differences in the widths, which could otherwise elide
    // a title that fits.
    const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, titleBox.width() + 0.5);
    // Without Qt::TextShowMnemonic in the flags, an "&" is drawn as an ordinary character.
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    if (showsKeyboardFocus() && m_style != Style::link) {
        painter.setOpacity(1);
        QColor ring = Palette::accent.in(this);
        ring.setAlphaF(0.6f);
        Shapes::strokeInside(painter, area, std::max(radius, 4.0), ring, 2);
    }
}
