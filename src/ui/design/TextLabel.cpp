/*
 * Puts plain text on screen in one of two ways. Wrapping labels leave measuring and painting to
 * QLabel; one-line labels do both here, using the cached widths of Typography so that layouts and
 * repaints need not shape the text again. The colour travels through the palette in both cases.
 */
#include "ui/design/TextLabel.h"

#include "ui/design/Typography.h"

#include <QEvent>
#include <QPainter>
#include <QTextDocument>

TextLabel::TextLabel(const QString& text, const QFont& font, DesignColor color, Lines lines, QWidget* parent)
    : QLabel(parent)
    , m_color(color)
    , m_lines(lines)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFont(font);
    setWordWrap(lines == Lines::wrap);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (lines == Lines::one)
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setText(text);
    applyColor();
}

QString TextLabel::plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // For example, "<b>" becomes "&lt;b&gt;" inside the paragraph and shows as typed.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void TextLabel::setColor(DesignColor color)
{
    m_color = color;
    applyColor();
}

void TextLabel::applyColor()
{
    const QColor resolved = m_color.in(this);
    // The guard also stops the recursion through changeEvent(). A colour that matches merely by
    // inheritance is still set, so that it becomes the label's own.
    if (palette().color(QPalette::WindowText) == resolved && testAttribute(Qt::WA_SetPalette))
        return;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, resolved);
    setPalette(p);
}

void TextLabel::changeEvent(QEvent* event)
{
    // A new appearance arrives as a palette change; the design colour is resolved again.
    if (event->type() == QEvent::PaletteChange)
        applyColor();
    QLabel::changeEvent(event);
}

QSize TextLabel::sizeHint() const
{
    if (m_lines == Lines::wrap)
        return QLabel::sizeHint();
    // The spare pixel covers rounding: a text 40.4 wide measures 40 here, and the hint of 41 still
    // passes the fractional comparison in paintEvent().
    return {Typography::pixelAdvance(font(), text()) + 1, QFontMetrics(font()).height()};
}

QSize TextLabel::minimumSizeHint() const
{
    if (m_lines == Lines::wrap)
        return QLabel::minimumSizeHint();
    // A one-line text may be cut down to its ellipsis.
    return {std::min(Typography::pixelAdvance(font(), QStringLiteral("…")) + 1, sizeHint().width()),
        QFontMetrics(font()).height()};
}

void TextLabel::paintEvent(QPaintEvent* event)
{
    if (m_lines == Lines::wrap) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    // Cut only when it does not fit: measuring for the cut shapes the text once more.
    const QString shown = Typography::advance(font(), text()) <= area.width()
        ? text()
        : fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    // TextSingleLine makes line breaks count as spaces, so the text cannot spill onto a second
    // line.
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
}
