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

double LeadingText::layOut(double width, QPainter* painter) const
{
    QTextLayout layout(m_text, m_font);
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
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, QPointF(0, 0));
    return y;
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
