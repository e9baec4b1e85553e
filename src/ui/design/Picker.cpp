#include "ui/design/Picker.h"

#include <QCoreApplication>
#include <QWheelEvent>

Picker::Picker(QWidget* parent)
    : QComboBox(parent)
{
    // QComboBox asks for Qt::WheelFocus, which would let the wheel both focus and change it.
    setFocusPolicy(Qt::StrongFocus);
}

void Picker::wheelEvent(QWheelEvent* event)
{
    if (hasFocus()) {
        QComboBox::wheelEvent(event);
        return;
    }
    // Handed on by hand to the nearest widget above that takes it (the page's scroll view): Qt
    // passes an ignored wheel event on only when it came from the window system.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        QWheelEvent passed(mapTo(up, event->position()), event->globalPosition(), event->pixelDelta(),
            event->angleDelta(), event->buttons(), event->modifiers(), event->phase(), event->inverted(),
            event->source(), event->pointingDevice());
        QCoreApplication::sendEvent(up, &passed);
        if (passed.isAccepted()) {
            event->accept();
            return;
        }
        if (up->isWindow())
            break;
    }
    event->ignore();
}
