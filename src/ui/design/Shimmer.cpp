#include "ui/design/Shimmer.h"

#include "platform/ReduceMotion.h"
#include "ui/design/RepeatingPhase.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

Shimmer::Shimmer(QWidget* target)
    : QWidget(target)
{
    setObjectName(QStringLiteral("shimmer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(target->rect());
    target->installEventFilter(this);
    m_pass = new RepeatingPhase(this, 1.5, Motion::Animation::Kind::linear, false);
    raise();
    if (target->isVisible())
        show();
}

double Shimmer::x() const
{
    return -1.0 + 2.0 * m_pass->phase();
}

bool Shimmer::isSweeping() const
{
    return m_pass->isRunning();
}

bool Shimmer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void Shimmer::paintEvent(QPaintEvent*)
{
    const double w = width();
    const double band = w * 0.55;
    const double left = x() * w * 1.6;
    QLinearGradient gradient(QPointF(left, 0), QPointF(left + band, 0));
    gradient.setColorAt(0.0, QColor(255, 255, 255, 0));
    gradient.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.09f));
    gradient.setColorAt(1.0, QColor(255, 255, 255, 0));
    QPainter painter(this);
    painter.fillRect(QRectF(left, 0, band, height()), gradient);
}

Shimmer* shimmering(QWidget* target, bool active)
{
    if (auto* earlier = target->findChild<Shimmer*>(QStringLiteral("shimmer"), Qt::FindDirectChildrenOnly))
        delete earlier;
    if (!active || ReduceMotion::isOn())
        return nullptr;
    return new Shimmer(target);
}
