/*
 * Puts a menu bar on a window filled by ContentView, at once or when the content reports its
 * opening finished. Each sheet has a flag, a guarded pointer and a setter: a menu item raises the
 * flag, and the callback handed to presentSheet lowers it through the same setter. Quitting is
 * only requested, by a signal.
 */
#include "app/AppWindow.h"

#include "app/ContentView.h"
#include "app/ModelWiring.h"
#include "app/ScreenActions.h"
#include "app/Sheets.h"
#include "app/ViewTable.h"
#include "platform/Workspace.h"
#include "remote/AppInfo.h"
#include "remote/Updater.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction* addItem(QMenu* menu, const QString& name, const QString& text, bool enabled, std::function<void()> action)
{
    // A menu reads a single "&" as the mark of a mnemonic and hides it.
    QAction* item = menu->addAction(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    item->setObjectName(name);
    item->setEnabled(enabled);
    // With the menu as context, the connection ends with the menu, so a lambda holding the window
    // cannot be called after the menu has gone.
    QObject::connect(item, &QAction::triggered, menu, std::move(action));
    return item;
}

} // namespace

// Members are initialised in the header's order: m_screenActions must stay declared before
// m_content, whose constructor receives it.
AppWindow::AppWindow(QWidget* parent, ContentView::Opening opening)
    : QMainWindow(parent)
    , m_screenActions(new ScreenActions(this))
    , m_content(new ContentView(m_screenActions, this, opening))
{
    setObjectName(QStringLiteral("appWindow"));
    setCentralWidget(m_content);
    resize(defaultSize);
    if (m_content->isOpening()) {
        // The menu bar is the first text of the window, and text needs the installed fonts, which
        // are still being read: it comes with the pages, after the first picture.
        connect(m_content, &ContentView::openingFinished, this, &AppWindow::buildMenus, Qt::SingleShotConnection);
    } else {
        // Content that is not waiting never emits openingFinished, so the menus must be built
        // here.
        buildMenus();
    }
}

AppWindow::~AppWindow()
{
    // Child widgets are deleted by the base class, after this class's members are gone. Cutting
    // the connections first keeps a late signal from a sheet from reaching those members.
    for (QDialog* sheet : {m_legalSheet.data(), m_updateSheet.data()}) {
        if (sheet)
            sheet->disconnect(this);
    }
}

void AppWindow::buildMenus()
{
    const ViewTable& views = ViewTable::shared();
    // Read once, while the menus are built: a legal sheet registered later leaves both of its
    // items disabled.
    const bool legal = bool(views.legalSheet);

    QMenu* app = menuBar()->addMenu(QStringLiteral("Quillfern"));
    app->setObjectName(QStringLiteral("menu.application"));
    addItem(
        app, QStringLiteral("menu.about"), QStringLiteral("Über Quillfern"), legal, [this] { setShowingLegal(true); });
    addItem(app, QStringLiteral("menu.checkForUpdates"), QStringLiteral("Nach Aktualisierungen suchen…"),
        bool(views.updateSheet), [this] {
            setShowingUpdate(true);
            // The sheet follows the updater's state; the user asked, so a failure shows there.
            Updater::shared().check(true);
        });
    app->addSeparator();
    QAction* quit = addItem(
        app, QStringLiteral("menu.quit"), QStringLiteral("Quillfern beenden"), true, [this] { emit quitRequested(); });
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);

    QMenu* view = menuBar()->addMenu(QStringLiteral("Darstellung"));
    view->setObjectName(QStringLiteral("menu.view"));
    // The menu shows the ScreenActions' own QAction objects, so a change to one of them appears
    // here without further code.
    view->addActions(m_screenActions->actions());

    QMenu* help = menuBar()->addMenu(QStringLiteral("Hilfe"));
    help->setObjectName(QStringLiteral("menu.help"));
    addItem(help, QStringLiteral("menu.helpPage"), QStringLiteral("Quillfern-Hilfe"), true,
        [] { Workspace::shared().openUrl(AppInfo::help()); });
    addItem(help, QStringLiteral("menu.troubleshooting"), QStringLiteral("Fehlerbehebung"), true,
        [] { Workspace::shared().openUrl(AppInfo::help()); });
    addItem(help, QStringLiteral("menu.website"), QStringLiteral("Website"), true,
        [] { Workspace::shared().openUrl(AppInfo::serverRoot()); });
    help->addSeparator();
    addItem(help, QStringLiteral("menu.support"), QStringLiteral("Quillfern unterstützen…"), true,
        [] { Workspace::shared().openUrl(AppInfo::supportPage()); });
    // The item's enabled state is fixed now, but the handler looks composeReport up again on each
    // click and does nothing if it is empty by then.
    addItem(help, QStringLiteral("menu.reportProblem"), QStringLiteral("Problem melden…"),
        bool(ModelWiring::shared().composeReport), [] {
            if (const auto& compose = ModelWiring::shared().composeReport)
                compose(QStringLiteral("Problem"));
        });
    help->addSeparator();
    addItem(help, QStringLiteral("menu.legal"), QStringLiteral("Rechtliches & Datenschutz"), legal,
        [this] { setShowingLegal(true); });
}

void AppWindow::setShowingLegal(bool showing)
{
    // Stops repeats: a second request to show opens no second sheet, and a closing callback that
    // finds the flag already false ends here.
    if (showing == m_showingLegal)
        return;
    m_showingLegal = showing;
    emit showingLegalChanged();
    const auto& make = ViewTable::shared().legalSheet;
    presentSheet(this, m_legalSheet, showing && make ? make(this) : nullptr, [this] { setShowingLegal(false); });
}

void AppWindow::setShowingUpdate(bool showing)
{
    if (showing == m_showingUpdate)
        return;
    // Changed before the signal, so a listener reads the new value and a nested call with the same
    // value returns early.
    m_showingUpdate = showing;
    emit showingUpdateChanged();
    const auto& make = ViewTable::shared().updateSheet;
    presentSheet(this, m_updateSheet, showing && make ? make(this) : nullptr, [this] { setShowingUpdate(false); });
}

void AppWindow::closeEvent(QCloseEvent* event)
{
    // Closing the one window quits the application.
    event->accept();
    // The menu's quit item emits this same signal, so both ways out reach the same receivers.
    emit quitRequested();
}
