#include "ui/design/PressableStyle.h"

#include "ui/design/AnimatedValue.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QPainter>

namespace {

const Motion::Animation kPress = Motion::Animation::springy(0.14, 1.0);

// Draws the button scaled about its centre.
class PressEffect final : public QGraphicsEffect
{
public:
    PressEffect(QAbstractButton* button, double scale)
        : QGraphicsEffect(button)
        , m_scale(scale)
    {
        m_value = new AnimatedValue(button, 1.0);
        QObject::connect(m_value, &AnimatedValue::changed, this, [this] { update(); });
        QObject::connect(button, &QAbstractButton::pressed, this, [this] { m_value->animateTo(m_scale, kPress); });
        QObject::connect(button, &QAbstractButton::released, this, [this] { m_value->animateTo(1.0, kPress); });
    }

    double current() const { return m_value->value(); }

protected:
    void draw(QPainter* painter) override
    {
        const double s = m_value->value();
        if (s == 1.0) {
            drawSource(painter);
            return;
        }
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(bounds.center());
        painter->scale(s, s);
        painter->translate(-bounds.center());
        drawSource(painter);
        painter->restore();
    }

private:
    double m_scale;
    AnimatedValue* m_value;
};

} // namespace

namespace PressableStyle {

void apply(QAbstractButton* button, double scale)
{
    button->setGraphicsEffect(new PressEffect(button, scale));
}

double currentScale(const QAbstractButton* button)
{
    if (auto* effect = dynamic_cast<const PressEffect*>(button->graphicsEffect()))
        return effect->current();
    return 1.0;
}

} // namespace PressableStyle
