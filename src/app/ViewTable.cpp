#include "app/ViewTable.h"

#include "app/MainWindow.h"
#include "app/ScreenActions.h"
#include "ui/screens/FilePicker.h"
#include "ui/screens/MainColumn.h"
#include "ui/screens/Sidebar.h"
#include "ui/screens/SupporterScreen.h"

namespace {

Sidebar::Inputs sidebarInputs(const MainWindow::Readiness& readiness)
{
    Sidebar::Inputs inputs;
    inputs.engineReady = readiness.engineReady;
    inputs.backendName = readiness.backendName;
    inputs.backendOK = readiness.backendOK;
    if (readiness.steamClientOn)
        inputs.steamInstalled = readiness.steamInstalled;
    return inputs;
}

QWidget* makeSidebar(MainWindow& window)
{
    ScreenActions* actions = window.screenActions();
    if (!actions) {
        // A window without the application's menus: its own page actions carry the shortcuts.
        actions = new ScreenActions(&window);
        window.addActions(actions->actions());
    }
    auto* sidebar = new Sidebar(actions, sidebarInputs(window.readiness()), &window);
    QObject::connect(&window, &MainWindow::readinessChanged, sidebar,
        [sidebar, &window] { sidebar->setInputs(sidebarInputs(window.readiness())); });
    return sidebar;
}

// The entries of this build. The onboarding, the pages of the other screens and the sheets are
// built by their own parts of the window and plug in here.
ViewTable built()
{
    ViewTable table;
    table.sidebar = makeSidebar;
    table.mainColumn = [](MainWindow& window) -> QWidget* { return new MainColumn(window); };
    table.pages.insert(Screen::supporter, [](MainWindow&) -> QWidget* { return new SupporterScreen; });
    table.chooseFile = FilePicker::choose;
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
