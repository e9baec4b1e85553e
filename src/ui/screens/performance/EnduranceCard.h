#pragma once

#include "planning/PowerMetrics.h"
#include "ui/design/ComparisonBars.h"

#include <QList>
#include <QWidget>

#include <optional>

class TextLabel;

// How long the battery would last at each even frame rate of the display, for the game being
// measured: from the power the game draws now, the machine's draw without a game and the energy
// left in the battery. The draw above the idle baseline is taken to grow in proportion to the frame
// rate, so half the frame rate is not twice the time, which the header's tooltip says in words.
//
// A card of bars, highest frame rate first, the cap in force highlighted; the page shows it in its
// live section only while projections() has rows.
class EnduranceCard : public QWidget
{
    Q_OBJECT

public:
    struct Inputs {
        double idleWatts = 0; // the machine without a game
        double watts = 0; // the machine with the game, now
        std::optional<double> remainingWattHours;
        std::optional<int> hz; // the displays' highest refresh rate
        bool capEnabled = false; // the user's own cap is on
        int cap = 0; // the user's own cap
        int automaticCap = 0; // the power mode's cap; 0: none
    };

    explicit EnduranceCard(QWidget* parent = nullptr);

    // One projection per rung of the display's frame-rate ladder, ascending. Empty (no card) when
    // the game draws no more than the idle baseline, the battery reports no energy left, or the
    // ladder is empty.
    static QList<PowerMetrics::Projection> projections(const Inputs& inputs);
    // The bars, highest frame rate first; the rung of the cap in force is highlighted (none while
    // no cap is in force).
    static QList<ComparisonBars::Row> rows(const Inputs& inputs);
    // "–" under a minute, "45 min" under an hour, else "2 h 05 min".
    static QString duration(int minutes);

    // Recomputes the card; returns whether it has rows.
    bool follow(const Inputs& inputs);

    ComparisonBars* bars() const { return m_bars; }
    TextLabel* baselineLabel() const { return m_baseline; }

private:
    ComparisonBars* m_bars;
    TextLabel* m_baseline;
};
