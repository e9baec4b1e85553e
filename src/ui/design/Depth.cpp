/*
 * Strokes a one-pixel inside border with a vertical gradient, white in the dark scheme and black
 * in the light one. RimShape lays that border over its parent: it takes the parent's rectangle
 * when constructed, follows later resizes through an event filter and looks up the scheme at each
 * paint.
 */
#include "ui/design/Depth.h"

#include "ui/design/Shapes.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace Depth {

void paintRim(QPainter& painter, const QRectF& rect, double radius, double strength, Scheme scheme)
{
    const bool dark = scheme == Scheme::dark;
    const QColor tone = dark ? Qt::white : Qt::black;
    auto at = [&](double opacity) {
        QColor c = tone;
        // A large strength could push the alpha out of range: 0.17 at strength 2 gives 0.34, but
        // at strength 10 it is held at 1.
        c.setAlphaF(float(std::clamp(opacity * strength, 0.0, 1.0)));
        return c;
    };
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    if (dark) {
        gradient.setColorAt(0.0, at(0.17));
        gradient.setColorAt(0.18, at(0.055));
        gradient.setColorAt(1.0, at(0.02));
    } else {
        gradient.setColorAt(0.0, at(0.07));
        gradient.setColorAt(0.5, at(0.09));
        gradient.setColorAt(1.0, at(0.14));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    Shapes::strokeInside(painter, rect, radius, gradient, 1.0);
    painter.restore();
}

RimShape::RimShape(double radius, double strength, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_strength(strength)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    raise();
}

bool RimShape::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // Siblings created after the rim would otherwise stay above it.
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void RimShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRim(painter, rect(), m_radius, m_strength, DesignSystem::scheme(this));
}

} // namespace Depth
