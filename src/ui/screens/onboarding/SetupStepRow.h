#pragma once

#include "app/FirstRunSetup.h"

#include <QWidget>

class AnimatedValue;
class QGraphicsOpacityEffect;
class QStackedLayout;
class SymbolView;
class Spinner;
class TextLabel;

// One step of the first-run set-up on the install page: its mark (an empty circle while pending, a
// spinner while active, a check mark once done), its title (semibold while active) and its
// detail. A pending row is drawn at half opacity; changes of state fade with the smooth animation.
class SetupStepRow : public QWidget
{
    Q_OBJECT

public:
    enum class State { pending, active, done };
    Q_ENUM(State)

    SetupStepRow(FirstRunSetup::Step step, State state, QWidget* parent = nullptr);

    FirstRunSetup::Step step() const { return m_step; }
    State state() const { return m_state; }
    void setState(State state);

    // What the mark shows now: the symbol's name, or "spinner".
    QString markName() const;
    // The row's opacity once its fade has ended.
    double targetOpacity() const;
    TextLabel* titleLabel() const { return m_title; }

private:
    void applyState(bool animated);

    FirstRunSetup::Step m_step;
    State m_state;
    QStackedLayout* m_marks;
    SymbolView* m_circle;
    Spinner* m_spinner;
    SymbolView* m_check;
    TextLabel* m_title;
    QGraphicsOpacityEffect* m_fade;
    AnimatedValue* m_opacity;
};
