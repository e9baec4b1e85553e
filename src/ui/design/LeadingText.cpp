#include "ui/design/LeadingText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

LeadingText::LeadingText(const QString& text, const QFont& font, DesignColor color, double extraLineSpacing,
    Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_color(color)
    , m_extra(extraLineSpacing)
    , m_alignment(alignment)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void LeadingText::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

namespace {

// The text with a word joiner after every hyphen that begins a word: line breaking may otherwise
// end a line on "und -" and carry "Spiele" to the next. The joiner takes no room and draws nothing.
QString joinedAtLeadingHyphens(const QString& text)
{
    QString joined;
    joined.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        joined += text[i];
        const bool startsWord = i == 0 || text[i - 1].isSpace();
        if (text[i] == QLatin1Char('-') && startsWord && i + 1 < text.size() && text[i + 1].isLetter())
            joined += QChar(0x2060);
    }
    return joined;
}

} // namespace

double LeadingText::layOut(double width, QPainter* painter, QStringList* lines) const
{
    const QString text = joinedAtLeadingHyphens(m_text);
    QTextLayout layout(text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setAlignment(m_alignment);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    bool first = true;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (!first)
            y += m_extra;
        first = false;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (lines)
            lines->append(text.mid(line.textStart(), line.textLength()).remove(QChar(0x2060)).trimmed());
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, QPointF(0, 0));
    return y;
}

QStringList LeadingText::linesAt(int width) const
{
    QStringList lines;
    layOut(std::max(1, width), nullptr, &lines);
    return lines;
}

int LeadingText::heightForWidth(int width) const
{
    // A box layout asks with its own width even where it then gives an aligned item less: never
    // more than the text may take.
    width = std::min(width, maximumWidth());
    return int(std::ceil(layOut(std::max(1, width), nullptr)));
}

QSize LeadingText::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const int natural = int(std::ceil(metrics.horizontalAdvance(m_text))) + 1;
    const int width = std::min(natural, 460);
    return {width, heightForWidth(width)};
}

QSize LeadingText::minimumSizeHint() const
{
    // The height follows the width through heightForWidth; alone, one line is the least.
    return {0, int(std::ceil(QFontMetricsF(m_font).height()))};
}

void LeadingText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color.in(this));
    layOut(width(), &painter);
}
