/*
 * Draws one set-up step as a row whose mark, title weight and opacity all follow from a single
 * state value. The constructor builds the three marks up front and stacks them, so a change of
 * state just switches which one is visible. The constructor and setState() both end in
 * applyState(), the first without animation, the second with the fade.
 */
#include "ui/screens/onboarding/SetupStepRow.h"

#include "ui/design/AnimatedValue.h"
#include "ui/design/Motion.h"
#include "ui/design/Palette.h"
#include "ui/design/Spinner.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

SetupStepRow::SetupStepRow(FirstRunSetup::Step step, State state, QWidget* parent)
    : QWidget(parent)
    , m_step(step)
    , m_state(state)
{
    setObjectName(QStringLiteral("setupStepRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 7, 0, 7);
    row->setSpacing(13);

    auto* markBox = new QWidget(this);
    markBox->setFixedWidth(18);
    m_marks = new QStackedLayout(markBox);
    m_marks->setContentsMargins(0, 0, 0, 0);
    const double markSize = Typography::face(TextStyle::callout).size + 2;
    m_circle = new SymbolView(QStringLiteral("circle"), markSize, Foreground::quaternary, markBox);
    m_spinner = new Spinner(12, markBox);
    m_check = new SymbolView(QStringLiteral("checkmark.circle.fill"), markSize, Palette::ok, markBox);
    // The wrappers let a mark keep its own size in the middle, since a stacked layout stretches
    // its pages to fill. Their order must match the State enum, because applyState() uses the
    // state's number as the index: pending 0, active 1, done 2.
    for (QWidget* mark :
        {static_cast<QWidget*>(m_circle), static_cast<QWidget*>(m_spinner), static_cast<QWidget*>(m_check)}) {
        auto* centred = new QWidget(markBox);
        auto* centring = new QHBoxLayout(centred);
        centring->setContentsMargins(0, 0, 0, 0);
        centring->addWidget(mark, 0, Qt::AlignCenter);
        m_marks->addWidget(centred);
    }
    row->addWidget(markBox);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    m_title = new TextLabel(FirstRunSetup::title(step), Typography::font(TextStyle::callout), Foreground::primary,
        TextLabel::Lines::one, this);
    column->addWidget(m_title);
    column->addWidget(new TextLabel(FirstRunSetup::detail(step), Typography::font(TextStyle::caption),
        Foreground::secondary, TextLabel::Lines::wrap, this));
    row->addLayout(column, 1);

    m_fade = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_fade);
    m_opacity = new AnimatedValue(this, targetOpacity());
    connect(m_opacity, &AnimatedValue::changed, this, [this](double value) { m_fade->setOpacity(value); });
    // The effect gets its first value by hand, because the connection above was made after the
    // animated value had been created with its start value.
    m_fade->setOpacity(m_opacity->value());
    applyState(false);
}

void SetupStepRow::setState(State state)
{
    // Without this check a repeated state would start the fade again.
    if (state == m_state)
        return;
    m_state = state;
    applyState(true);
}

QString SetupStepRow::markName() const
{
    switch (m_state) {
    case State::pending:
        return m_circle->symbolName();
    case State::active:
        return QStringLiteral("spinner");
    case State::done:
        return m_check->symbolName();
    }
    return {};
}

double SetupStepRow::targetOpacity() const
{
    return m_state == State::pending ? 0.5 : 1.0;
}

void SetupStepRow::applyState(bool animated)
{
    m_marks->setCurrentIndex(int(m_state));
    QFont font = Typography::font(TextStyle::callout);
    font.setWeight(m_state == State::active ? QFont::DemiBold : QFont::Normal);
    m_title->setFont(font);
    // Mark and weight have already switched at this point. Only the opacity moves gradually, from
    // 0.5 to 1.0 when a pending row becomes active; between active and done the target stays 1.0.
    if (animated)
        m_opacity->animateTo(targetOpacity(), Motion::smooth);
    else
        m_opacity->setImmediately(targetOpacity());
}
