/*
 * Draws a capsule-shaped button with a mark and a label, and swaps the mark for a spinner while
 * its game starts. The state and the fade both feed one opacity, which the body and the glow
 * share. The spinner is a child widget that paints itself, so it is shown, hidden and positioned
 * separately. The size hint, the spinner's placement and the painting each work out the same row
 * of mark, gap and text, so a change to one must be made in the others.
 */
#include "ui/screens/library/PlayButton.h"

#include "ui/design/Palette.h"
#include "ui/design/PressableStyle.h"
#include "ui/design/Shadows.h"
#include "ui/design/Shapes.h"
#include "ui/design/Spinner.h"
#include "ui/design/Symbols.h"
#include "ui/design/Typography.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr double kSpacing = 7;
constexpr double kSpinnerBox = 13;
constexpr double kSymbolSize = 11;

Shadows::Layer glow(const QWidget* button)
{
    return Shadows::Layer {0.45, 12, QPointF(0, 4), Palette::accent.in(button)};
}

} // namespace

PlayButton::PlayButton(bool compact, QWidget* parent)
    : QAbstractButton(parent)
    , m_compact(compact)
{
    setObjectName(QStringLiteral("playButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(textFont());
    setText(label());
    m_spinner = new Spinner(kSpinnerBox, this);
    m_spinner->setObjectName(QStringLiteral("playSpinner"));
    m_spinner->setColor(SystemColors::white);
    m_spinner->hide();
    // The glow is painted by this callback, outside paintEvent, so it must apply the button's
    // opacity itself. It multiplies, to keep whatever opacity the painter already carries. Half
    // the height as radius matches the capsule.
    PressableStyle::apply(this, 0.972, Shadows::reach(glow(this)), [this](QPainter& painter, const QRectF& rect) {
        painter.setOpacity(painter.opacity() * drawnOpacity());
        Shadows::paintRoundedRect(painter, rect, rect.height() / 2, glow(this));
    });
}

void PlayButton::setState(bool busy, bool disabled)
{
    // An unchanged state returns early, so repeated calls cost no relayout or repaint.
    if (busy == m_busy && disabled == m_disabled)
        return;
    const bool labelChanges = busy != m_busy;
    m_busy = busy;
    m_disabled = disabled;
    setEnabled(!disabled);
    if (labelChanges) {
        setText(label());
        m_spinner->setVisible(busy && m_fade > 0);
        // The new label and mark change the size hint, and the fixed size policy makes a layout
        // follow it.
        updateGeometry();
        // Placed here too, because no resize event comes if the button keeps its size.
        placeSpinner();
    }
    update();
}

QString PlayButton::label() const
{
    return m_busy ? QStringLiteral("Startet…") : QStringLiteral("Spielen");
}

double PlayButton::drawnOpacity() const
{
    // A busy button stays at full strength even when disabled; an idle disabled one at fade 0.5 is
    // drawn at 0.25.
    return (m_disabled && !m_busy ? 0.5 : 1.0) * m_fade;
}

void PlayButton::setFade(double fade)
{
    if (fade == m_fade)
        return;
    m_fade = fade;
    // The spinner is a widget of its own: it shows once the layer is there.
    m_spinner->setVisible(m_busy && fade > 0);
    update();
}

double PlayButton::textSize() const
{
    return m_compact ? 12 : 13;
}

QMarginsF PlayButton::padding() const
{
    return m_compact ? QMarginsF(14, 7, 14, 7) : QMarginsF(19, 9, 19, 9);
}

QFont PlayButton::textFont() const
{
    return Typography::system(textSize(), QFont::DemiBold);
}

QSize PlayButton::sizeHint() const
{
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const double mark = m_busy ? kSpinnerBox : Symbols::boxSize(kSymbolSize);
    const QMarginsF pad = padding();
    const double width = pad.left() + mark + kSpacing + Typography::advance(font, label()) + pad.right();
    const double height = pad.top() + std::max(metrics.height(), mark) + pad.bottom();
    // Rounded up, so that the whole-pixel size never falls short of the content.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void PlayButton::resizeEvent(QResizeEvent*)
{
    placeSpinner();
}

void PlayButton::placeSpinner()
{
    const QSize hint = sizeHint();
    // Spare width is split evenly: a compact button 120 wide with a hint of 100 puts the spinner
    // at 10 + 14 = 24.
    const double left = (width() - hint.width()) / 2.0 + padding().left();
    m_spinner->setGeometry(
        int(std::lround(left)), int(std::lround((height() - kSpinnerBox) / 2)), int(kSpinnerBox), int(kSpinnerBox));
}

void PlayButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(drawnOpacity());
    const QRectF area = rect();
    QLinearGradient fill(area.topLeft(), area.bottomRight());
    fill.setColorAt(0, Palette::accent.in(this));
    fill.setColorAt(1, Palette::spectrum2.in(this));
    painter.fillPath(Shapes::capsule(area), fill);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.24f), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the one-pixel outline falls inside the widget instead of
    // being cut at its edge.
    painter.drawPath(Shapes::capsule(area.adjusted(0.5, 0.5, -0.5, -0.5)));

    // Mark and text, centred together; the spinner is a child drawn at the mark's place.
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const double mark = m_busy ? kSpinnerBox : Symbols::boxSize(kSymbolSize);
    const double content = mark + kSpacing + metrics.horizontalAdvance(label());
    const double left = (area.width() - content) / 2;
    if (!m_busy) {
        const QRectF box(left, (area.height() - mark) / 2, mark, mark);
        Symbols::draw(painter, box, QStringLiteral("play.fill"), kSymbolSize, Qt::white);
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.7f), 1.5));
        painter.drawPath(Shapes::capsule(area.adjusted(2, 2, -2, -2)));
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The box runs past the right edge, but the text is left-aligned, so its width doesn't shift
    // the label.
    painter.drawText(QRectF(left + mark + kSpacing, 0, area.width(), area.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label());
}
