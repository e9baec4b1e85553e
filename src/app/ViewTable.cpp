#include "app/ViewTable.h"

namespace {

// The entries of this build. The onboarding, the sidebar and detail column, the five pages, the
// sheets and the file picker are built by their own parts of the window and plug in here.
ViewTable built()
{
    return ViewTable {};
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
