/*
 * A checkable button that paints its own small box and leaves the text to child widgets in a
 * layout. The constructor keeps a left margin free for the box, the size methods never go below
 * the box's lower edge, and paintEvent follows the checked, pressed, enabled and focus states kept
 * by Qt.
 */
#include "ui/design/CheckToggle.h"

#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kBox = 14;
constexpr int kGap = 8;
// The box sits on the first text line.
constexpr int kBoxTop = 2;

} // namespace

CheckToggle::CheckToggle(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    // 14 + 8 = 22 pixels stay free on the left, so the text does not run under the box.
    row->setContentsMargins(kBox + kGap, 0, 0, 0);
    row->setSpacing(0);
    m_labelLayout = new QVBoxLayout;
    m_labelLayout->setContentsMargins(0, 0, 0, 0);
    m_labelLayout->setSpacing(2);
    row->addLayout(m_labelLayout, 1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

CheckToggle::CheckToggle(const QString& text, QWidget* parent)
    : CheckToggle(parent)
{
    // paintEvent does not draw this text, the label below does; the button's own copy gives Qt's
    // accessibility a name.
    setText(text);
    auto* label
        = new TextLabel(text, Typography::font(TextStyle::body), Foreground::primary, TextLabel::Lines::wrap, this);
    m_labelLayout->addWidget(label);
}

QRect CheckToggle::boxRect() const
{
    return {0, kBoxTop, kBox, kBox};
}

QSize CheckToggle::sizeHint() const
{
    const QSize content = layout()->sizeHint();
    // With little or no content the height is still 16: the box's 14 plus the 2 above it.
    return {content.width(), std::max(content.height(), kBox + kBoxTop)};
}

QSize CheckToggle::minimumSizeHint() const
{
    const QSize content = layout()->minimumSize();
    return {content.width(), std::max(content.height(), kBox + kBoxTop)};
}

int CheckToggle::heightForWidth(int width) const
{
    // The layout takes its own margins off the width, so the full width is passed in.
    const int content = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height();
    return std::max(content, kBox + kBoxTop);
}

void CheckToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fades only the box, as labels are child widgets and paint themselves.
    if (!isEnabled())
        painter.setOpacity(0.4);
    // Half a pixel in on each side: the box spans 0.5 to 13.5 across and 2.5 to 15.5 down, 13 by
    // 13.
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isChecked()) {
        QColor fill = Palette::accent.in(this);
        if (isDown())
            fill = fill.darker(115);
        Shapes::fillRounded(painter, box, 3.5, fill);
        QPainterPath tick;
        // Tick points are shares of the box; this one is (0.5 + 13 * 0.24, 2.5 + 13 * 0.53) =
        // (3.62, 9.39).
        tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.53);
        tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
        tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.30);
        painter.setPen(QPen(SystemColors::white.in(this), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        Shapes::fillRounded(painter, box, 3.5, (isDown() ? Palette::line : Palette::surfaceStrong).in(this));
        Shapes::strokeInside(painter, box, 3.5, Palette::lineStrong.in(this));
    }
    // Qt sets this attribute on the window once the keyboard has moved the focus; until then a
    // click gives focus without a ring.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setOpacity(1);
        painter.setPen(QPen(Palette::accent.opacity(0.55).in(this), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Shapes::roundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 5));
    }
}
