#include "ui/design/DesignButton.h"

#include "ui/design/AnimatedValue.h"
#include "ui/design/Motion.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/Typography.h"

#include <QEnterEvent>
#include <QPainter>

namespace {

constexpr double kRadius = 6;
constexpr double kSymbolGap = 5;

double heightOf(DesignButton::Size size)
{
    return size == DesignButton::Size::large ? 30 : 24;
}

double paddingOf(DesignButton::Style style, DesignButton::Size size)
{
    if (style == DesignButton::Style::link || style == DesignButton::Style::plain)
        return 2;
    return size == DesignButton::Size::large ? 16 : 11;
}

} // namespace

DesignButton::DesignButton(const QString& text, Style style, Size size, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_size(size)
    , m_hover(new AnimatedValue(this, 0))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    const bool emphasised = style == Style::prominent;
    setFont(Typography::system(size == Size::large ? 13 : 12.5, emphasised ? QFont::Medium : QFont::Normal));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DesignButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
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
            return true;
        }
    }
    return false;
}

QSize DesignButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    double width = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    if (!m_symbol.isEmpty()) {
        const double box = Symbols::boxSize(metrics.height() * 0.8);
        width += box + (text().isEmpty() ? 0 : kSymbolGap);
    }
    width += 2 * paddingOf(m_style, m_size);
    const double height = m_style == Style::link ? std::ceil(metrics.height()) + 2 : heightOf(m_size);
    return {int(std::ceil(width)), int(height)};
}

QColor DesignButton::textColor() const
{
    switch (m_style) {
    case Style::prominent:
        return SystemColors::white.in(this);
    case Style::standard:
        return Foreground::primary.in(this);
    case Style::link:
        return (m_destructive ? Palette::bad : m_tint).in(this);
    case Style::plain: {
        QColor quiet = Foreground::secondary.in(this);
        const QColor loud = Foreground::primary.in(this);
        const double h = m_hover->value();
        return QColor::fromRgbF(quiet.redF() + (loud.redF() - quiet.redF()) * h,
            quiet.greenF() + (loud.greenF() - quiet.greenF()) * h, quiet.blueF() + (loud.blueF() - quiet.blueF()) * h,
            quiet.alphaF() + (loud.alphaF() - quiet.alphaF()) * h);
    }
    }
    return Foreground::primary.in(this);
}

void DesignButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double hover = m_hover->value();

    switch (m_style) {
    case Style::prominent: {
        QColor fill = m_tint.in(this);
        if (isDown())
            fill = fill.darker(118);
        else if (hover > 0)
            fill = fill.lighter(100 + int(8 * hover));
        Shapes::fillRounded(painter, area, kRadius, fill);
        break;
    }
    case Style::standard: {
        QColor fill = Palette::surfaceStrong.in(this);
        if (isDown())
            fill = Palette::lineStrong.in(this);
        Shapes::fillRounded(painter, area, kRadius, fill);
        Shapes::strokeInside(painter, area, kRadius, (hover > 0.5 ? Palette::lineStrong : Palette::line).in(this));
        break;
    }
    case Style::link:
    case Style::plain:
        if (isDown())
            painter.setOpacity(painter.opacity() * 0.6);
        break;
    }

    const QColor color = textColor();
    const double padding = paddingOf(m_style, m_size);
    const QFontMetricsF metrics(font());
    const double textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const double symbolSize = metrics.height() * 0.8;
    const double symbolBox = m_symbol.isEmpty() ? 0 : Symbols::boxSize(symbolSize);
    const double contentWidth = textWidth + symbolBox + (symbolBox > 0 && textWidth > 0 ? kSymbolGap : 0);
    double x = std::max(padding, (width() - contentWidth) / 2);
    if (!m_symbol.isEmpty()) {
        Symbols::draw(
            painter, QRectF(x, (height() - symbolBox) / 2, symbolBox, symbolBox), m_symbol, symbolSize, color);
        x += symbolBox + kSymbolGap;
    }
    if (!text().isEmpty()) {
        painter.setFont(font());
        painter.setPen(color);
        const QRectF textRect(x, 0, width() - x - padding + 1, height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            metrics.elidedText(text(), Qt::ElideRight, textRect.width()));
    }

    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setOpacity(1);
        QPen ring(Palette::accent.opacity(0.55).in(this), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Shapes::insideBorder(QRectF(rect()), kRadius + 1, 2));
    }
}

void DesignButton::enterEvent(QEnterEvent* event)
{
    m_hover->animateTo(1, Motion::hover);
    QAbstractButton::enterEvent(event);
}

void DesignButton::leaveEvent(QEvent* event)
{
    m_hover->animateTo(0, Motion::hover);
    QAbstractButton::leaveEvent(event);
}

void DesignButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractButton::changeEvent(event);
}
