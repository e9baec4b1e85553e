#pragma once

#include "planning/RenderCost.h"

#include <QWidget>

#include <optional>

class DesignButton;
class SymbolView;
class TextLabel;

// One costly engine feature of a game in its measurement section: what it is, what proves its
// cost and, while it is switched off or being tried, what the picture loses without it. A feature
// the planner switches off by itself (`applied`) shows a check mark; any other carries the trial
// button, which only asks the host (trialToggled) — the host stores the change and hands the row
// its new state. While the user tries the feature the row shows the verdict of the trial, or
// what it still waits for.
class RenderCostRow : public QWidget
{
    Q_OBJECT

public:
    RenderCostRow(const RenderCost& cost, bool applied, bool measurable, QWidget* parent = nullptr);

    const RenderCost& cost() const { return m_cost; }
    bool isApplied() const { return m_applied; }
    bool isTrying() const { return m_trying; }

    // Whether the feature is in the game's trial set, and what the trial measured so far.
    void setTrying(bool trying, const std::optional<QString>& verdict);

    // The design symbol and the title as shown ("Raytracing — ungeprüft").
    QString symbolName() const;
    QString title() const;
    // Absent for rows that are applied.
    DesignButton* trialButton() const { return m_button; }

    static QString visibleCostText(const RenderCost& cost);
    // What a trial shows until two measured plays exist on each side.
    static QString waitingText();

signals:
    void trialToggled();

private:
    void showState();

    RenderCost m_cost;
    bool m_applied;
    bool m_measurable;
    bool m_trying = false;
    std::optional<QString> m_verdict;
    SymbolView* m_symbol;
    TextLabel* m_title;
    DesignButton* m_button = nullptr;
    TextLabel* m_visibleCost;
    TextLabel* m_verdictLabel;
    TextLabel* m_waiting;
};
