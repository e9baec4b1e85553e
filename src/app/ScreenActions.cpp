#include "app/ScreenActions.h"

#include "app/Navigation.h"
#include "app/ViewTable.h"
#include "remote/RemoteConfig.h"

#include <QAction>
#include <QKeySequence>

ScreenActions::ScreenActions(QObject* parent)
    : QObject(parent)
{
    for (Screen screen : RawValue::allCases<Screen>()) {
        // A menu reads a single "&" as the mark of a mnemonic and hides it.
        auto* action = new QAction(Screens::title(screen).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        action->setObjectName(QStringLiteral("screen.") + RawValue::toString(screen));
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(Screens::digit(screen))));
        connect(action, &QAction::triggered, this, [screen] { Navigation::shared().setScreen(screen); });
        m_actions.append(action);
    }
    connect(&RemoteConfig::shared(), &RemoteConfig::valuesChanged, this, &ScreenActions::update);
    update();
}

QAction* ScreenActions::action(Screen screen) const
{
    return m_actions.value(Screens::digit(screen) - 1);
}

void ScreenActions::update()
{
    const ViewTable& views = ViewTable::shared();
    for (Screen screen : RawValue::allCases<Screen>()) {
        // The snapshot, as code off the main thread reads it: one locked copy per page.
        const bool available = Screens::isAvailable(screen, RemoteConfig::snapshot());
        QAction* item = action(screen);
        item->setVisible(available);
        item->setEnabled(views.hasPage(screen));
    }
}
