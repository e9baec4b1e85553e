#pragma once

#include <QWidget>

// When a control marks the keyboard focus: it has the focus and the last focus change of its
// window came from the keyboard (Tab, Backtab). Qt forgets the keyboard when a click moves the
// focus, but not when the click lands on the control that has it already: a control that draws a
// ring tells its window with mousePressed().
namespace FocusRing {

inline bool shown(const QWidget* widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

inline void mousePressed(QWidget* widget)
{
    if (widget->window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        widget->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
        widget->update();
    }
}

} // namespace FocusRing
