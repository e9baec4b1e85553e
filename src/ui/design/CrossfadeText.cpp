/*
 * Paints two texts over each other with opposite opacities, both driven by m_fade. setText moves
 * the current text to m_previous and restarts the fade from 0. When the fade reaches 1, the
 * handler connected in the constructor drops the old text, hides the widget if there is no new one
 * and lets the layout take back the room.
 */
#include "ui/design/CrossfadeText.h"

#include "ui/design/AnimatedValue.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

CrossfadeText::CrossfadeText(const QFont& font, DesignColor color, QWidget* parent)
    : QWidget(parent)
    , m_font(font)
    , m_color(color)
{
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_fade = new AnimatedValue(this, 1.0);
    connect(m_fade, &AnimatedValue::changed, this, [this](double value) {
        if (value < 1.0)
            return;
        m_previous.reset();
        setVisible(m_text.has_value());
        updateGeometry();
    });
    setVisible(false);
}

void CrossfadeText::setText(std::optional<QString> text)
{
    if (text == m_text)
        return;
    // A change in the middle of a fade drops the older text: going from A to B and then to C fades
    // B out from full opacity.
    m_previous = m_text;
    m_text = std::move(text);
    if (m_text)
        setVisible(true);
    // m_text has to be the new text by now, because the handler reads it when the fade reaches 1.
    m_fade->setImmediately(0.0);
    m_fade->animateTo(1.0, Motion::smooth);
    updateGeometry();
    update();
}

double CrossfadeText::progress() const
{
    return m_fade->value();
}

int CrossfadeText::textHeight(const std::optional<QString>& text, int width) const
{
    if (!text || text->isEmpty())
        return 0;
    const QFontMetrics metrics(m_font);
    // Measures with the flags paintEvent draws with, so both wrap alike.
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), kFlags, *text).height();
}

int CrossfadeText::heightForWidth(int width) const
{
    // While the old text fades out it keeps its room.
    return std::max(textHeight(m_text, width), m_previous ? textHeight(m_previous, width) : 0);
}

QSize CrossfadeText::sizeHint() const
{
    const int width = std::max(200, this->width());
    return {width, heightForWidth(width)};
}

QSize CrossfadeText::minimumSizeHint() const
{
    return {0, 0};
}

void CrossfadeText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_color.in(this));
    const double p = m_fade->value();
    if (m_previous && p < 1.0) {
        painter.setOpacity(1.0 - p);
        painter.drawText(rect(), kFlags, *m_previous);
    }
    if (m_text) {
        painter.setOpacity(p);
        painter.drawText(rect(), kFlags, *m_text);
    }
}
