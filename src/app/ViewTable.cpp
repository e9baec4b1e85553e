#include "app/ViewTable.h"

#include "app/MainWindow.h"
#include "app/ModelWiring.h"
#include "app/ScreenActions.h"
#include "ui/screens/gamedetail/AntiCheatSheet.h"
#include "ui/screens/diagnosis/DoctorScreen.h"
#include "ui/screens/diagnosis/ErrorSheet.h"
#include "ui/screens/shell/FilePicker.h"
#include "ui/screens/gamedetail/GameDetailSheet.h"
#include "ui/screens/legal/LegalView.h"
#include "ui/screens/library/LibraryScreen.h"
#include "ui/screens/shell/MainColumn.h"
#include "ui/screens/gamedetail/MeasurementSection.h"
#include "ui/screens/onboarding/OnboardingView.h"
#include "ui/screens/performance/PerformanceScreen.h"
#include "ui/screens/programs/ProgramsScreen.h"
#include "ui/screens/shell/Sidebar.h"
#include "ui/screens/supporter/SupporterScreen.h"
#include "ui/screens/shell/UpdateBanner.h"
#include "ui/screens/shell/UpdateSheet.h"

#include <QPointer>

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

// The games page with the window's actions; it follows the window's busy key and whether the
// Steam client is installed.
QWidget* libraryPage(MainWindow& window)
{
    const QPointer<MainWindow> owner(&window);
    LibraryScreen::Actions actions;
    // Without the Steam client's operations the Steam buttons could only do nothing: they go
    // without an action, which the page shows as disabled.
    if (window.canOpenSteam()) {
        actions.openSteam = [owner] {
            if (owner)
                owner->openSteam();
        };
    }
    if (ModelWiring::shared().resetSteam) {
        actions.resetSteam = [owner] {
            if (owner)
                owner->resetSteam();
        };
    }
    actions.play = [owner](const SteamGame& game) {
        if (owner)
            owner->play(game);
    };
    actions.showDetails = [owner](const SteamGame& game) {
        if (owner)
            owner->setDetailGame(game);
    };
    auto* page = new LibraryScreen(window.busy(), window.readiness().steamInstalled, std::move(actions));
    QObject::connect(&window, &MainWindow::busyChanged, page, [page, owner] {
        if (owner)
            page->setBusy(owner->busy());
    });
    QObject::connect(&window, &MainWindow::readinessChanged, page, [page, owner] {
        if (owner)
            page->setSteamInstalled(owner->readiness().steamInstalled);
    });
    return page;
}

// The performance page; its toolkit buttons ask the window for a disk image and import it.
QWidget* performancePage(MainWindow& window)
{
    const QPointer<MainWindow> owner(&window);
    return new PerformanceScreen([owner] {
        if (owner)
            owner->pickGPTK();
    });
}

// The window's troubleshooting actions, for as long as the window lives.
PerformAction performOf(MainWindow& window)
{
    const QPointer<MainWindow> owner(&window);
    return [owner](const Troubleshooting::Action& action) {
        if (owner)
            owner->performFix(action);
    };
}

// The entries of this build. The onboarding, the pages of the other screens and the sheets are
// built by their own parts of the window and plug in here.
ViewTable built()
{
    ViewTable table;
    table.sidebar = makeSidebar;
    table.mainColumn = [](MainWindow& window) -> QWidget* { return new MainColumn(window); };
    table.pages.insert(Screen::library, libraryPage);
    table.pages.insert(Screen::programs, programsPage);
    table.pages.insert(Screen::performance, performancePage);
    table.pages.insert(
        Screen::diagnostics, [](MainWindow& window) -> QWidget* { return new DoctorScreen(performOf(window)); });
    table.pages.insert(Screen::supporter, [](MainWindow&) -> QWidget* { return new SupporterScreen; });
    table.chooseFile = FilePicker::choose;
    table.onboarding = [](QWidget* parent) { return new OnboardingView(parent); };
    // The menu's "Über Quillfern" and "Rechtliches & Datenschutz" open the legal texts at the terms.
    table.legalSheet = [](QWidget* parent) { return new LegalView(LegalDocument::terms, parent); };
    table.updateSheet = [](QWidget* parent) { return new UpdateSheet(parent); };
    table.updateBanner = [](QWidget* parent) -> QWidget* { return new UpdateBanner(parent); };
    table.gameDetailSheet = [](MainWindow& window, const SteamGame& game) -> QDialog* {
        const QPointer<MainWindow> owner(&window);
        return new GameDetailSheet(
            game,
            [owner, game] {
                if (owner)
                    owner->play(game);
            },
            &window);
    };
    table.errorSheet = [](MainWindow& window, const AppAlert& alert) -> QDialog* {
        const QPointer<MainWindow> owner(&window);
        return new ErrorSheet(
            alert, performOf(window),
            [owner] {
                if (owner)
                    owner->setAlert(std::nullopt);
            },
            &window);
    };
    table.antiCheatSheet = [](QWidget* parent, const AntiCheatFinding& finding) -> QDialog* {
        return new AntiCheatSheet(finding.antiCheat, finding.subject, finding.evidence, parent);
    };
    table.measurementSection = [](const QString& appID, const GameFingerprint& fingerprint, const TranslationPlan& plan,
                                   QWidget* parent) -> QWidget* {
        if (!MeasurementSection::showsAnything(appID, fingerprint, plan))
            return nullptr;
        return new MeasurementSection(appID, fingerprint, plan, parent);
    };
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
