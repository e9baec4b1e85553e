/*
 * Draws a rounded row and keeps two animated values for it: one turns the chevron, the other lifts
 * the fill. A click on the head leaves the row's state alone and only goes out as headPressed; the
 * change comes back through setExpanded, which starts the turn, the fade of the detail and,
 * through follow, the lift. Hovering feeds the same lift, so both causes meet in one target. Each
 * value triggers repaints as it changes, and the paint code reads the current value instead of
 * keeping a copy.
 */
#include "ui/design/UnfoldingRow.h"

#include "ui/design/AnimatedValue.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Motion.h"
#include "ui/design/Presence.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/Typography.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Mixes each channel linearly, alpha included: alpha 0 to 0.2 at t = 0.5 gives 0.1. The channels
// are not premultiplied, so a fully transparent end still adds its red, green and blue to the
// colours in between. t is expected in 0 to 1; the caller clamps it.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
        float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The head: a plain button over the whole width whose content is its layout. Keyboard focus shows
// a ring along the row's edge.
class Head final : public QAbstractButton
{
public:
    Head(double radius, QWidget* parent)
        : QAbstractButton(parent)
        , m_radius(radius)
    {
        setObjectName(QStringLiteral("unfoldingHead"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Takes the full width offered, so a press anywhere along the head counts.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // The head has no text or icon of its own, so its size has to come from the layout set on it.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    // Passes height-for-width on from the layout, so that wrapping content can make the head
    // taller when the row gets narrow; -1 is Qt's answer for "no such dependence".
    int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : -1; }

protected:
    // Paints nothing but the ring, so the fill drawn by the row beneath stays visible.
    void paintEvent(QPaintEvent*) override
    {
        if (FocusRing::shown(this)) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Palette::accent.opacity(0.55).in(this), 2));
            painter.drawPath(Shapes::insideBorder(rect(), m_radius, 2));
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        FocusRing::mousePressed(this);
        // Without the base class the button would never go down, and no mouse click would reach
        // headPressed.
        QAbstractButton::mousePressEvent(event);
    }

private:
    double m_radius;
};

// The chevron in the caption font, semibold, tertiary, turned by the row's unfolding.
class Chevron final : public QWidget
{
public:
    // Keeps the pointer without owning it and reads it in each paint, so the value must live as
    // long as the chevron.
    Chevron(AnimatedValue* turn, QWidget* parent)
        : QWidget(parent)
        , m_turn(turn)
    {
        setObjectName(QStringLiteral("chevron"));
        // Rounded up because widget sizes are whole pixels; rounding down could cut the symbol.
        const int edge = int(std::ceil(Symbols::boxSize(Typography::face(TextStyle::caption).size)));
        setFixedSize(edge, edge);
        // Lets a press on the chevron fall through to the head, which would otherwise miss it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(turn, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Moves the origin to the centre, turns, and moves it back; a plain rotate would swing the
        // symbol around the top left corner. The QRectF matters: an edge of 13 has its centre at
        // 6.5, which whole pixels can't express. At 90 degrees the right-pointing chevron points
        // down.
        painter.translate(QRectF(rect()).center());
        painter.rotate(m_turn->value());
        painter.translate(-QRectF(rect()).center());
        QFont font = Symbols::font(Typography::face(TextStyle::caption).size);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Foreground::tertiary.in(this));
        painter.drawText(rect(), Qt::AlignCenter, Symbols::materialName(QStringLiteral("chevron.right")));
    }

private:
    AnimatedValue* m_turn;
};

} // namespace

UnfoldingRow::UnfoldingRow(double radius, DesignColor restingFill, DesignColor raisedFill, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_restingFill(restingFill)
    , m_raisedFill(raisedFill)
{
    setAttribute(Qt::WA_Hover);
    // Made before the head, because the chevron's constructor connects to it.
    m_turn = new AnimatedValue(this, 0);
    m_raise = new AnimatedValue(this, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_head = new Head(radius, this);
    auto* headRow = new QHBoxLayout(m_head);
    headRow->setContentsMargins(13, 13, 13, 13);
    headRow->setSpacing(11);
    m_headContent = new QHBoxLayout;
    m_headContent->setContentsMargins(0, 0, 0, 0);
    m_headContent->setSpacing(11);
    // The row's spacing keeps more than the 8 px the content needs from the chevron.
    headRow->addLayout(m_headContent, 1);
    auto* chevron = new Chevron(m_turn, m_head);
    // The chevron sits on the first line of the content, which a row lays out from the top.
    headRow->addWidget(chevron, 0, Qt::AlignTop);
    // Signal to signal: the row does not unfold here, so without an owner that calls setExpanded a
    // click has no visible effect.
    connect(m_head, &QAbstractButton::clicked, this, &UnfoldingRow::headPressed);
    column->addWidget(m_head);

    m_detail = new QWidget(this);
    m_detail->setObjectName(QStringLiteral("unfoldingDetail"));
    m_detailLayout = new QVBoxLayout(m_detail);
    // No top margin, since the head's lower margin of 13 already makes the gap.
    m_detailLayout->setContentsMargins(13, 0, 13, 14);
    // Matches m_expanded starting as false; a hidden widget takes no room in the column.
    m_detail->hide();
    column->addWidget(m_detail);

    connect(m_raise, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

void UnfoldingRow::setExpanded(bool expanded)
{
    // Setting the same state again neither restarts the animations nor calls expansionChanged.
    if (expanded == m_expanded)
        return;
    // Stored first, because follow reads it and an override of expansionChanged may ask
    // isExpanded.
    m_expanded = expanded;
    m_turn->animateTo(expanded ? 90 : 0, Motion::smooth);
    // The fade keeps no effect on the detail once it is in: rows sit inside sections that fade
    // themselves, and effects inside effects do not paint.
    if (expanded) {
        Presence::enter(m_detail, QPointF(0, 0), Motion::smooth);
    } else {
        // Folding can find the detail without a Presence, so one is made when none is left to run
        // the fade out.
        Presence* presence = Presence::of(m_detail);
        if (!presence)
            presence = new Presence(m_detail, QPointF(0, 0), Motion::smooth);
        presence->setPresent(false);
    }
    follow();
    expansionChanged();
    update();
}

double UnfoldingRow::chevronAngle() const
{
    return m_turn->value();
}

double UnfoldingRow::raise() const
{
    return m_raise->value();
}

// The one place that picks the lift's target. Folding a row while the pointer is still on it keeps
// the target at 1, and leaving an unfolded row does too; it returns to 0 only when neither holds.
void UnfoldingRow::follow()
{
    m_raise->animateTo(m_hovering || m_expanded ? 1 : 0, Motion::quick);
}

// Moving on from the row to its head or detail is no leave, as Qt sends a parent none for its own
// children.
void UnfoldingRow::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    follow();
    QWidget::enterEvent(event);
}

void UnfoldingRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    follow();
    QWidget::leaveEvent(event);
}

void UnfoldingRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    // Clamped so that a value outside 0 to 1 can't carry the mix beyond its two colours.
    const QColor fill = mix(m_restingFill.in(this), m_raisedFill.in(this), std::clamp(m_raise->value(), 0.0, 1.0));
    if (fill.alpha() > 0)
        painter.fillPath(Shapes::roundedRect(area, m_radius), fill);
    // Drawn after the fill, so the outline lies on top of it.
    if (const std::optional<DesignColor> border = outline())
        Shapes::strokeInside(painter, area, m_radius, border->in(this));
}

// Badge -------------------------------------------------------------------------------------------

CapsuleBadge::CapsuleBadge(const QString& text, DesignColor color, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    // The word is painted, not held by a label, so a screen reader learns it only from this name.
    setAccessibleName(text);
    QFont font = Typography::font(TextStyle::caption2);
    font.setWeight(QFont::DemiBold);
    // Set on the widget so that sizeHint measures with the same font the painter starts with in
    // paintEvent.
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CapsuleBadge::sizeHint() const
{
    // 7 px at the sides, 3 above and below.
    const QFontMetricsF metrics(font());
    // Rounded up so the word keeps its margins: a text 40.2 wide and 14.5 high gives 55 by 21.
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text) + 14)), int(std::ceil(metrics.height() + 6)));
}

void CapsuleBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::capsule(rect()), m_color.opacity(0.13).in(this));
    painter.setPen(m_color.in(this));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
