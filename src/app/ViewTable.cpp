#include "app/ViewTable.h"

#include "app/MainWindow.h"
#include "ui/screens/ProgramsScreen.h"

#include <QPointer>

namespace {

// The programs page with the window's actions; it follows the window's busy key.
QWidget* programsPage(MainWindow& window)
{
    const QPointer<MainWindow> owner(&window);
    ProgramsScreen::Actions actions;
    actions.runInstaller = [owner] {
        if (owner)
            owner->chooseInstaller();
    };
    actions.addManually = [owner] {
        if (owner)
            owner->chooseProgram();
    };
    actions.launch = [owner](const WindowsProgram& program) {
        if (owner)
            owner->launchProgram(program);
    };
    actions.openUninstaller = [owner] {
        if (owner)
            owner->openUninstaller();
    };
    actions.openExplorer = [owner] {
        if (owner)
            owner->openExplorer();
    };
    auto* page = new ProgramsScreen(window.busy().has_value(), std::move(actions));
    QObject::connect(&window, &MainWindow::busyChanged, page, [page, owner] {
        if (owner)
            page->setBusy(owner->busy().has_value());
    });
    return page;
}

// The entries of this build. The onboarding, the sidebar and detail column, the other pages, the
// sheets and the file picker are built by their own parts of the window and plug in here.
ViewTable built()
{
    ViewTable views;
    views.pages.insert(Screen::programs, programsPage);
    return views;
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
