#pragma once

#include "doctor/Finding.h"
#include "ui/design/UnfoldingRow.h"

#include <functional>

class CapsuleBadge;
class DesignButton;
class SymbolView;
class TextLabel;

// One finding of the diagnosis page. Folded, its head shows how severe the finding is, its title,
// its evidence on one line and, for a finding that can be repaired, the badge "reparierbar".
// Unfolded, it shows the evidence whole, the explanation, the finding's drawing and, for a
// repairable finding, what the repair will change above the button that runs it; a link leads to
// the guide's web page when the finding names one.
//
// Whether the row is unfolded and whether its repair runs belong to the page, which sets them;
// the row calls back for everything it asks for and changes nothing itself.
class FindingRow : public UnfoldingRow
{
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> toggle; // the head was pressed
        std::function<void(const Remedy&)> applyRemedy;
        std::function<void(const QString&)> openGuide; // with the finding's guide id
    };

    FindingRow(const Finding& finding, Actions actions, QWidget* parent = nullptr);

    const Finding& finding() const { return m_finding; }
    // Shows another state of the same finding (an examination may change its texts or remedy).
    void setFinding(const Finding& finding);

    // The repair runs: its button shows a spinner with "Läuft…" and cannot be pressed.
    bool isRunning() const { return m_running; }
    void setRunning(bool running);

    static QString symbol(Severity severity);
    static DesignColor color(Severity severity);

    // Parts, for tests.
    TextLabel* titleLabel() const { return m_title; }
    // The evidence as shown: cut to one line while folded, whole while unfolded.
    TextLabel* evidenceLabel() const;
    // "reparierbar", shown only while a finding with a remedy is folded.
    CapsuleBadge* badge() const { return m_badge; }
    // Null without a remedy.
    DesignButton* repairButton() const { return m_repair; }
    // Null without a guide id.
    DesignButton* guideLink() const { return m_guideLink; }

protected:
    std::optional<DesignColor> outline() const override;
    void expansionChanged() override;

private:
    void fillHead();
    void fillDetail();
    void updateRepairButton();

    Finding m_finding;
    Actions m_actions;
    bool m_running = false;
    SymbolView* m_symbol;
    TextLabel* m_title;
    TextLabel* m_evidenceLine;
    TextLabel* m_evidenceWhole;
    CapsuleBadge* m_badge;
    DesignButton* m_repair = nullptr;
    DesignButton* m_guideLink = nullptr;
};
