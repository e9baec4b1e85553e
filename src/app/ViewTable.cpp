#include "app/ViewTable.h"

#include "ui/screens/LegalView.h"
#include "ui/screens/OnboardingView.h"
#include "ui/screens/UpdateSheet.h"

namespace {

// The entries of this build. The onboarding, the sidebar and detail column, the five pages, the
// sheets and the file picker are built by their own parts of the window and plug in here.
ViewTable built()
{
    ViewTable table;
    table.onboarding = [](QWidget* parent) { return new OnboardingView(parent); };
    // The menu's "Über Quillfern" and "Rechtliches & Datenschutz" open the legal texts at the terms.
    table.legalSheet = [](QWidget* parent) { return new LegalView(LegalDocument::terms, parent); };
    table.updateSheet = [](QWidget* parent) { return new UpdateSheet(parent); };
    return table;
}

} // namespace

ViewTable& ViewTable::shared()
{
    static ViewTable instance = built();
    return instance;
}

void ViewTable::resetForTesting()
{
    shared() = built();
}
