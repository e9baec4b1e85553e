#include "ui/design/EffectNesting.h"

#include <QGraphicsEffect>
#include <QVariant>
#include <QWidget>

namespace {

// Set on an effect turned off because a widget above draws through an effect.
constexpr char kSuspended[] = "quillfern.effectSuspended";
// What the effect's owner asked for through setActive; effects without it want to be on.
constexpr char kWanted[] = "quillfern.effectWanted";

bool wanted(const QGraphicsEffect* effect)
{
    const QVariant value = effect->property(kWanted);
    return !value.isValid() || value.toBool();
}

bool drawsAbove(const QWidget* widget)
{
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (up->graphicsEffect() && up->graphicsEffect()->isEnabled())
            return true;
        if (up->isWindow())
            break;
    }
    return false;
}

} // namespace

namespace EffectNesting {

void setActive(QGraphicsEffect* effect, QWidget* target, bool active)
{
    effect->setProperty(kWanted, active);
    effect->setEnabled(active && !effect->property(kSuspended).toBool());
    if (active)
        suspendInside(target);
    else
        resumeInside(target);
}

void suspendInside(QWidget* outer)
{
    for (QWidget* inside : outer->findChildren<QWidget*>()) {
        QGraphicsEffect* effect = inside->graphicsEffect();
        if (!effect || effect->property(kSuspended).toBool())
            continue;
        effect->setProperty(kSuspended, true);
        effect->setEnabled(false);
    }
}

void resumeInside(QWidget* outer)
{
    // Outermost first, so that an effect let back on keeps the ones below it off.
    for (QWidget* inside : outer->findChildren<QWidget*>()) {
        QGraphicsEffect* effect = inside->graphicsEffect();
        if (!effect || !effect->property(kSuspended).toBool() || drawsAbove(inside))
            continue;
        effect->setProperty(kSuspended, false);
        effect->setEnabled(wanted(effect));
    }
}

} // namespace EffectNesting
