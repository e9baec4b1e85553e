#pragma once

#include "ui/design/AuroraBackground.h"
#include "ui/screens/legal/LegalDocument.h"

#include <QPointer>

#include <optional>

class AnimatedValue;
class DesignButton;
class LegalView;
class QHBoxLayout;
class TextLabel;

// The onboarding: fills the window until the set-up is complete. A header with the step
// indicator, the page of the current step, and a footer with navigation and the step's main
// button. A new user goes through five pages (welcome, what to expect, legal consent,
// installation, done); a user who accepted an older version of the legal texts starts on the
// legal page and cannot go back from it. Accepting records the consent and starts the first-run
// set-up unless it is already complete; the install page follows the set-up, and the onboarding
// moves on to the done page by itself when the set-up reaches done. There is no way back from the
// install page, and no way forward from it but the set-up finishing.
//
// The root view makes a fresh one each time it enters its onboarding stage and replaces it by the
// main window on its own as soon as its stage rule holds. Main thread only.
class OnboardingView : public AppBackground
{
    Q_OBJECT

public:
    enum class Step { welcome = 0, expectations = 1, legal = 2, install = 3, done = 4 };
    Q_ENUM(Step)

    explicit OnboardingView(QWidget* parent = nullptr);

    static QList<Step> allSteps();
    static QString title(Step step);
    // "Schritt 4 von 5: Einrichtung": what the step indicator says to a screen reader.
    static QString indicatorLabel(Step step);

    Step step() const { return m_step; }
    // The acceptance checkbox of the legal page.
    bool accepted() const { return m_accepted; }
    // The legal document shown in the sheet; absent while no sheet is open.
    std::optional<LegalDocument> showingLegal() const { return m_showingLegal; }
    void setShowingLegal(std::optional<LegalDocument> document);
    LegalView* legalSheet() const;

    // The page widget of the current step.
    QWidget* page() const { return m_page; }
    // The footer's buttons as they stand (tests press them).
    QList<DesignButton*> footerButtons() const;
    DesignButton* footerButton(const QString& text) const;
    // The step indicator's widths, for tests of the wide capsule.
    QWidget* stepIndicator() const { return m_indicator; }

signals:
    void stepChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Shows the step's page, sliding and fading (at once with reduce motion on).
    void go(Step step);
    void showPage(bool animated);
    void refreshFooter();
    void acceptLegal();
    void quit();

    Step m_step;
    bool m_accepted = false;
    std::optional<LegalDocument> m_showingLegal;
    QPointer<LegalView> m_legalSheet;

    QWidget* m_indicator;
    QWidget* m_pageHost;
    QWidget* m_page = nullptr;
    DesignButton* m_back;
    DesignButton* m_quit;
    QWidget* m_primary;
    QHBoxLayout* m_primaryLayout;
};
