#pragma once

class QGraphicsEffect;
class QWidget;

// Qt's graphics effects do not nest: a widget that draws through an effect inside another widget
// that does too paints nothing ("A paint device can only be painted by one painter at a time"). The
// effects that move or fade a part of a page (an entrance, a section opening) therefore draw only
// while they move, and while they do, every effect below them (a button that shrinks while pressed,
// a title's shadow) steps aside and the widget under it is drawn plainly.
namespace EffectNesting {

// Turns the effect `effect` of `target` on (it moves) or off (at rest, the widget drawn directly).
// On, the effects below `target` are turned off; off, they come back unless a widget above them
// still draws through an effect. An effect turned off from above stays off until it is let back.
void setActive(QGraphicsEffect* effect, QWidget* target, bool active);

// The same for effects that are turned on and off elsewhere: every effect below `outer` steps
// aside, or comes back where nothing above it draws through an effect.
void suspendInside(QWidget* outer);
void resumeInside(QWidget* outer);

} // namespace EffectNesting
