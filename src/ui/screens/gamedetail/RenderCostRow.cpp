/*
 * Builds a row of labels once and afterwards changes only their text, colour and visibility. The
 * constructor fills in what stays fixed for a cost and leaves the symbol, title and verdict empty;
 * showState then derives these from the applied, trying and verdict members. setTrying stores a
 * new state and runs showState again. A click on the button changes nothing in the row itself: it
 * goes out as a signal, and the display follows when setTrying is called.
 */
#include "ui/screens/gamedetail/RenderCostRow.h"

#include "ui/design/DesignButton.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// The cost is stored as a copy because showState needs its name again later, when the caller's
// object may be gone.
RenderCostRow::RenderCostRow(const RenderCost& cost, bool applied, bool measurable, QWidget* parent)
    : QWidget(parent)
    , m_cost(cost)
    , m_applied(applied)
    , m_measurable(measurable)
{
    setObjectName(QStringLiteral("renderCostRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 0);
    column->setSpacing(5);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(7);
    m_symbol = new SymbolView(QString(), 11.5, Foreground::secondary, this);
    m_symbol->setObjectName(QStringLiteral("renderCostSymbol"));
    line->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_title = new TextLabel(
        QString(), Typography::system(12, QFont::Medium), Foreground::primary, TextLabel::Lines::wrap, this);
    m_title->setObjectName(QStringLiteral("renderCostTitle"));
    line->addWidget(m_title, 1, Qt::AlignVCenter);
    // An applied row gets no button, so m_button stays null and code that uses it has to check
    // first.
    if (!applied) {
        m_button = new DesignButton(
            QStringLiteral("Ausprobieren"), DesignButton::Style::bordered, DesignButton::ControlSize::small, this);
        m_button->setObjectName(QStringLiteral("trialButton"));
        // Inside a dialog an auto-default button could be triggered by the Enter key, which would
        // start or end a trial by accident.
        m_button->setAutoDefault(false);
        // The tooltip is chosen once, which is enough because m_measurable does not change after
        // construction.
        m_button->setToolTip(measurable
                ? QStringLiteral("Schaltet das Verfahren ab dem nächsten Start ab und misst mit.")
                : QStringLiteral("Bei dieser Engine kann Quillfern die Bildrate nicht messen."));
        connect(m_button, &QAbstractButton::clicked, this, &RenderCostRow::trialToggled);
        line->addWidget(m_button, 0, Qt::AlignVCenter);
    }
    column->addLayout(line);

    auto* explanation = new TextLabel(
        cost.explanation, Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, this);
    explanation->setObjectName(QStringLiteral("renderCostExplanation"));
    column->addWidget(explanation);

    // Measured evidence is set apart by colour; any other kind keeps the secondary tone.
    auto* evidence = new TextLabel(cost.evidence.summary(), Typography::system(9.5, QFont::Medium),
        cost.evidence.asMeasured() ? Palette::ok : Foreground::secondary, TextLabel::Lines::wrap, this);
    evidence->setObjectName(QStringLiteral("renderCostEvidence"));
    column->addWidget(evidence);

    m_visibleCost = new TextLabel(
        visibleCostText(cost), Typography::system(9.5), Foreground::tertiary, TextLabel::Lines::wrap, this);
    m_visibleCost->setObjectName(QStringLiteral("renderCostVisible"));
    column->addWidget(m_visibleCost);

    m_verdictLabel = new TextLabel(
        QString(), Typography::system(10, QFont::Medium), Palette::accent, TextLabel::Lines::wrap, this);
    m_verdictLabel->setObjectName(QStringLiteral("trialVerdict"));
    column->addWidget(m_verdictLabel);

    m_waiting
        = new TextLabel(waitingText(), Typography::system(10), Foreground::tertiary, TextLabel::Lines::wrap, this);
    m_waiting->setObjectName(QStringLiteral("trialWaiting"));
    column->addWidget(m_waiting);

    // This has to come last: showState writes to the symbol, the title and the three state labels,
    // which must all exist by then.
    showState();
}

QString RenderCostRow::visibleCostText(const RenderCost& cost)
{
    return QStringLiteral("Sichtbar: ") + cost.visualCost;
}

// The two sessions are wording only. The row counts nothing itself and shows this text for as long
// as a trial has no verdict.
QString RenderCostRow::waitingText()
{
    return QStringLiteral("Spiel es ein paar Runden. Sobald mit und ohne je zwei Sitzungen vorliegen, steht hier, was "
                          "es gebracht hat.");
}

void RenderCostRow::setTrying(bool trying, const std::optional<QString>& verdict)
{
    // An absent verdict and an empty string compare as different, so going from no verdict to an
    // empty one still refreshes the row.
    if (trying == m_trying && verdict == m_verdict)
        return;
    m_trying = trying;
    m_verdict = verdict;
    showState();
}

// Read back from the widget, so the result is what the last showState displayed.
QString RenderCostRow::symbolName() const
{
    return m_symbol->symbolName();
}

QString RenderCostRow::title() const
{
    return m_title->text();
}

void RenderCostRow::showState()
{
    // Applied is tested first and wins over a running trial for the symbol and the title.
    if (m_applied) {
        m_symbol->setSymbolName(QStringLiteral("checkmark.circle.fill"));
        m_symbol->setColor(Palette::ok);
        m_title->setText(m_cost.displayName + QStringLiteral(" ist abgeschaltet"));
    } else if (m_trying) {
        m_symbol->setSymbolName(QStringLiteral("hourglass"));
        m_symbol->setColor(Palette::accent);
        m_title->setText(m_cost.displayName + QStringLiteral(" wird gerade ausprobiert"));
    } else {
        m_symbol->setSymbolName(QStringLiteral("questionmark.circle"));
        m_symbol->setColor(Foreground::secondary);
        m_title->setText(m_cost.displayName + QStringLiteral(" — ungeprüft"));
    }
    if (m_button) {
        m_button->setText(m_trying ? QStringLiteral("Nicht mehr") : QStringLiteral("Ausprobieren"));
        // Without a measurable frame rate a trial could never be judged; one already running can
        // always be ended.
        m_button->setEnabled(m_trying || m_measurable);
    }
    m_visibleCost->setVisible(m_applied || m_trying);
    m_verdictLabel->setText(m_verdict.value_or(QString()));
    // During a trial exactly one of the verdict and waiting labels is visible. Without a trial
    // both are hidden, even if a verdict was passed in.
    m_verdictLabel->setVisible(m_trying && m_verdict.has_value());
    m_waiting->setVisible(m_trying && !m_verdict.has_value());
}
