#include "ui/design/Surface.h"

#include "ui/design/Depth.h"
#include "ui/design/OverhangEffect.h"
#include "ui/design/Shadows.h"
#include "ui/design/Shapes.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

const Shadows::Layer kNear {0.154, 2.1, {0, 0.7}};
const Shadows::Layer kFar {0.112, 12.6, {0, 5.6}};

class FloatEffect final : public OverhangEffect
{
public:
    FloatEffect(double radius, QObject* parent)
        : OverhangEffect(
            reachOf(),
            [radius](QPainter& painter, const QRectF& rect) {
                Shadows::paintRoundedRect(painter, rect, radius, kFar);
                Shadows::paintRoundedRect(painter, rect, radius, kNear);
            },
            {}, parent)
    {
    }

    static QMarginsF reachOf()
    {
        const QMarginsF a = Shadows::reach(kNear), b = Shadows::reach(kFar);
        return {std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
            std::max(a.bottom(), b.bottom())};
    }
};

} // namespace

namespace ConditionalFloat {

void apply(QWidget* widget, double radius, bool active)
{
    if (active)
        widget->setGraphicsEffect(new FloatEffect(radius, widget));
    else if (dynamic_cast<FloatEffect*>(widget->graphicsEffect()))
        widget->setGraphicsEffect(nullptr);
}

} // namespace ConditionalFloat

Surface::Surface(int padding, double radius, bool raised, std::optional<DesignColor> edge, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_raised(raised)
    , m_edge(edge)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ConditionalFloat::apply(this, radius, raised);
}

void Surface::addContent(QWidget* widget)
{
    m_layout->addWidget(widget);
}

QMarginsF Surface::shadowReach()
{
    return FloatEffect::reachOf();
}

bool Surface::hasShadow() const
{
    return dynamic_cast<FloatEffect*>(graphicsEffect()) != nullptr;
}

void Surface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    const QPainterPath shape = Shapes::roundedRect(area, m_radius);
    painter.fillPath(shape, (m_raised ? Palette::surfaceStrong : Palette::surface).in(this));
    if (m_edge) {
        painter.save();
        painter.setClipPath(shape);
        painter.fillRect(QRectF(area.left(), area.top(), 3, area.height()), m_edge->in(this));
        painter.restore();
    }
    Depth::paintRim(painter, area, m_radius, rimStrength(), DesignSystem::scheme(this));
}
