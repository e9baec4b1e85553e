#pragma once

#include "doctor/Troubleshooting.h"
#include "ui/design/UnfoldingRow.h"
#include "ui/screens/diagnosis/ActionLabel.h"

#include <functional>

class DesignButton;

// One troubleshooting guide of the diagnosis page's reference list. Folded, it shows the symptom
// beside a wrench, or a raised hand for a case nothing on this machine can solve. Unfolded, it
// explains the cause, lists the numbered steps with a button for each step that offers an action,
// and links to the guide's web page.
//
// Whether the row is unfolded belongs to the page; step actions go to the window through `perform`.
// The row has no ground while it rests and takes the stronger fill under the pointer or unfolded.
class GuideRow : public UnfoldingRow
{
    Q_OBJECT

public:
    GuideRow(const Troubleshooting::Guide& guide, PerformAction perform, std::function<void()> toggle,
        QWidget* parent = nullptr);

    const Troubleshooting::Guide& guide() const { return m_guide; }

    // The link "Ausführliche Anleitung", which opens the guide's web page.
    DesignButton* helpLink() const { return m_helpLink; }

private:
    Troubleshooting::Guide m_guide;
    DesignButton* m_helpLink;
};
