#include "ui/design/TextLabel.h"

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
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 1, metrics.height()};
}

QSize TextLabel::minimumSizeHint() const
{
    if (m_lines == Lines::wrap)
        return QLabel::minimumSizeHint();
    // A one-line text may be cut down to its ellipsis.
    const QFontMetrics metrics(font());
    return {std::min(metrics.horizontalAdvance(QStringLiteral("…")) + 1, sizeHint().width()), metrics.height()};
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
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
}
