#include "app/ViewTable.h"

#include "ui/screens/UpdateSheet.h"

namespace {

// The entries of this build. The onboarding, the sidebar and detail column, the five pages, the
// sheets and the file picker are built by their own parts of the window and plug in here.
ViewTable built()
{
    ViewTable table;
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
