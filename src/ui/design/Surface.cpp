#include "ui/design/Surface.h"

#include "ui/design/Depth.h"
#include "ui/design/Shadows.h"
#include "ui/design/Shapes.h"

#include <QPainter>
#include <QtMath>
#include <QVBoxLayout>

namespace {

const Shadows::Layer kNear {0.154, 2.1, {0, 0.7}};
const Shadows::Layer kFar {0.112, 12.6, {0, 5.6}};

QMarginsF floatReach()
{
    const QMarginsF a = Shadows::reach(kNear), b = Shadows::reach(kFar);
    return {std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
        std::max(a.bottom(), b.bottom())};
}

} // namespace

// The floating shadow, painted from behind the panel: a sibling of the panel just under it in the
// stacking order, reaching floatReach() beyond it. A graphics effect on the panel could paint it
// too, but Qt's effects do not nest, and every control inside the panel with an effect of its own
// (a button that shrinks while pressed) would then paint nothing at all.
class FloatShadow final : public QWidget
{
public:
    FloatShadow(QWidget* panel, double radius)
        : QWidget(panel->parentWidget())
        , m_panel(panel)
        , m_radius(radius)
    {
        setObjectName(QStringLiteral("floatShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        follow();
    }

    // Takes the panel's place, its parent and its visibility: hidden while the panel is hidden on
    // purpose, otherwise shown whenever the panel's parent is.
    void follow()
    {
        if (parentWidget() != m_panel->parentWidget())
            setParent(m_panel->parentWidget());
        const QMarginsF reach = floatReach();
        const QMargins whole(qCeil(reach.left()), qCeil(reach.top()), qCeil(reach.right()), qCeil(reach.bottom()));
        setGeometry(m_panel->geometry().marginsAdded(whole));
        stackUnder(m_panel);
        const bool panelHidden
            = m_panel->testAttribute(Qt::WA_WState_ExplicitShowHide) && m_panel->testAttribute(Qt::WA_WState_Hidden);
        // Qt returns at once when nothing changes.
        setVisible(m_shown && !panelHidden && parentWidget());
    }

    void setShown(bool shown)
    {
        m_shown = shown;
        follow();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF panel = QRectF(m_panel->geometry()).translated(-pos());
        Shadows::paintRoundedRect(painter, panel, m_radius, kFar);
        Shadows::paintRoundedRect(painter, panel, m_radius, kNear);
    }

private:
    QWidget* m_panel;
    double m_radius;
    bool m_shown = true;
};

namespace {
} // namespace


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
    if (m_raised && parentWidget())
        m_shadow = new FloatShadow(this, m_radius);
}

Surface::~Surface()
{
    delete m_shadow;
}

bool Surface::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        if (m_raised && parentWidget() && !m_shadow)
            m_shadow = new FloatShadow(this, m_radius);
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
        if (m_shadow)
            m_shadow->follow();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void Surface::setShadowShown(bool shown)
{
    if (m_shadow)
        m_shadow->setShown(shown);
}

void Surface::addContent(QWidget* widget)
{
    m_layout->addWidget(widget);
}

QMarginsF Surface::shadowReach()
{
    return floatReach();
}

bool Surface::hasShadow() const
{
    return m_shadow && !m_shadow->isHidden();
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
