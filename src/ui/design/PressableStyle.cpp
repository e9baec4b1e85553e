/*
 * Shrinks a held button by drawing it through a graphics effect. The button's pressed and released
 * signals set a target scale, an animated value moves towards it, and each change asks for a
 * repaint that scales underlay and button together. A widget has room for one graphics effect, so
 * applying the style replaces the one it had.
 */
#include "ui/design/PressableStyle.h"

#include "ui/design/AnimatedValue.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QPainter>

namespace {

const Motion::Animation kPress = Motion::Animation::springy(0.14, 1.0);

// Whether a widget above this one draws through an effect of its own (a fading entrance).
bool insideAnotherEffect(const QWidget* widget)
{
    // Starts at the parent, since the button's own effect is the one asking.
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (up->graphicsEffect() && up->graphicsEffect()->isEnabled())
            return true;
    }
    return false;
}

// Draws the button scaled about its centre.
class PressEffect final : public QGraphicsEffect
{
public:
    PressEffect(QAbstractButton* button, double scale, QMarginsF overhang = {}, PressableStyle::Underlay under = {})
        : QGraphicsEffect(button)
        , m_button(button)
        , m_scale(scale)
        , m_overhang(overhang)
        , m_under(std::move(under))
    {
        m_value = new AnimatedValue(button, 1.0);
        // The button can outlive this effect; naming the effect as context ends the connections
        // when it is destroyed.
        QObject::connect(m_value, &AnimatedValue::changed, this, [this] { update(); });
        QObject::connect(button, &QAbstractButton::pressed, this, [this] { m_value->animateTo(m_scale, kPress); });
        QObject::connect(button, &QAbstractButton::released, this, [this] { m_value->animateTo(1.0, kPress); });
    }

    double current() const { return m_value->value(); }

protected:
    // The overhang is measured at full size, which is enough for scales up to 1.
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.marginsAdded(m_overhang); }

    void draw(QPainter* painter) override
    {
        const double s = m_value->value();
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        if (s != 1.0) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            // Moving the centre to the origin and back keeps it fixed: a button 100 wide at scale
            // 0.972 spans 1.4 to 98.6.
            painter->translate(bounds.center());
            painter->scale(s, s);
            painter->translate(-bounds.center());
        }
        if (m_under) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            m_under(*painter, bounds);
            painter->restore();
        }
        if (insideAnotherEffect(m_button)) {
            // Inside another effect the button is drawn from a picture of its own: drawn directly,
            // Qt would place it a second time at its offset in the outer effect's picture.
            QPoint origin;
            // NoPad keeps the picture to the button itself; the default mode would pad it to the
            // area widened by the overhang.
            const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
            painter->drawPixmap(origin, picture);
        } else {
            drawSource(painter);
        }
        painter->restore();
    }

private:
    QAbstractButton* m_button;
    double m_scale;
    QMarginsF m_overhang;
    PressableStyle::Underlay m_under;
    AnimatedValue* m_value;
};

} // namespace

namespace PressableStyle {

void apply(QAbstractButton* button, double scale)
{
    button->setGraphicsEffect(new PressEffect(button, scale));
}

void apply(QAbstractButton* button, double scale, QMarginsF overhang, Underlay under)
{
    button->setGraphicsEffect(new PressEffect(button, scale, overhang, std::move(under)));
}

double currentScale(const QAbstractButton* button)
{
    // PressEffect has no Q_OBJECT, so qobject_cast can't be used. No effect, or one of another
    // type, gives null and thus 1.
    if (auto* effect = dynamic_cast<const PressEffect*>(button->graphicsEffect()))
        return effect->current();
    return 1.0;
}

} // namespace PressableStyle
