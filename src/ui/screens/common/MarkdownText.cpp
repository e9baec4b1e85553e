/*
 * Turns inline Markdown into escaped rich text for a label and keeps the label's colour resolved
 * from a design colour. setMarkdown rebuilds the HTML, the plain text and the list of bold
 * passages in one pass, so the three agree. Colour takes its own path through applyColor, which
 * runs at construction, on setColor and on each palette change.
 */
#include "ui/screens/common/MarkdownText.h"

#include "ui/design/Typography.h"
#include "ui/screens/legal/LegalMarkdown.h"

#include <QEvent>

MarkdownText::MarkdownText(const QString& markdown, const QFont& font, DesignColor color, QWidget* parent)
    : QLabel(parent)
    , m_color(color)
{
    setFont(font);
    setWordWrap(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setMarkdown(markdown);
    applyColor();
}

void MarkdownText::setMarkdown(const QString& markdown)
{
    m_plain.clear();
    m_bold.clear();
    // The label shows rich text built here from the runs alone: every run is escaped, so the only
    // markup is the one this function writes.
    const QString mono = Typography::monospaced(12).family();
    QString html;
    for (const LegalMarkdown::Run& run : LegalMarkdown::parseInline(markdown)) {
        m_plain += run.text;
        if (run.bold)
            m_bold << run.text;
        // Escaping has to come first: the other way round, the line break put in for U+2028 would
        // itself be escaped and shown as text.
        QString piece = run.text.toHtmlEscaped().replace(QChar(0x2028), QStringLiteral("<br>"));
        if (run.code)
            piece = QStringLiteral("<span style=\"font-family:'%1'\">%2</span>").arg(mono.toHtmlEscaped(), piece);
        if (run.italic)
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (run.bold)
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        if (run.strikethrough)
            piece = QStringLiteral("<s>") + piece + QStringLiteral("</s>");
        html += piece;
    }
    setTextFormat(Qt::RichText);
    setText(html);
    setAccessibleName(m_plain);
}

void MarkdownText::setColor(DesignColor color)
{
    m_color = color;
    applyColor();
}

void MarkdownText::applyColor()
{
    const QColor resolved = m_color.in(this);
    // setPalette raises another PaletteChange, which leads back here through changeEvent; this
    // return ends the loop once the colour matches. The attribute test lets a colour that is
    // merely inherited still be set on the label itself.
    if (palette().color(QPalette::WindowText) == resolved && testAttribute(Qt::WA_SetPalette))
        return;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, resolved);
    p.setColor(QPalette::Text, resolved);
    setPalette(p);
}

void MarkdownText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColor();
    QLabel::changeEvent(event);
}
