/*
 * Draws a widget's picture shifted, scaled and faded according to a progress that the owner sets.
 * Each new progress also goes through EffectNesting, so this effect and those below it do not draw
 * at the same time.
 */
#include "ui/design/EntranceEffect.h"

#include "ui/design/EffectNesting.h"

#include <QPainter>
#include <QWidget>

EntranceEffect::EntranceEffect(double rise, double fromScale, QObject* parent)
    : QGraphicsEffect(parent)
    , m_rise(rise)
    , m_fromScale(fromScale)
{
}

void EntranceEffect::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    // In place, the widget is drawn directly, and effects below it may draw again.
    if (auto* target = qobject_cast<QWidget*>(parent()))
        EffectNesting::setActive(this, target, m_progress < 1);
    updateBoundingRect();
    update();
}

QRectF EntranceEffect::boundingRectFor(const QRectF& rect) const
{
    // Grows only downwards, where the shift goes: a rise of 20 at progress 0.25 adds 15. The
    // maximum keeps a progress above 1 from shrinking the area.
    return rect.adjusted(0, 0, 0, m_rise * std::max(0.0, 1 - m_progress));
}

void EntranceEffect::draw(QPainter* painter)
{
    if (m_progress >= 1) {
        drawSource(painter);
        return;
    }
    if (m_progress <= 0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    // The pixmap counts device pixels: 200 of them at ratio 2 cover 100 logical ones.
    const QRectF target(offset, QSizeF(pixmap.size()) / pixmap.devicePixelRatio());
    const QPointF centre = target.center();
    const double scale = m_fromScale + (1 - m_fromScale) * m_progress;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * std::clamp(m_progress, 0.0, 1.0));
    // Applied to the picture from the last call up: centre to the origin, scale, then back with
    // the shift.
    painter->translate(centre + QPointF(0, m_rise * (1 - m_progress)));
    painter->scale(scale, scale);
    painter->translate(-centre);
    painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    painter->restore();
}
