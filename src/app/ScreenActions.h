#pragma once

#include "app/Screen.h"

#include <QList>
#include <QObject>

class QAction;

// One action per page, with its shortcut Ctrl plus the page's digit. The menu's items and the
// sidebar's rows share these actions, so each shortcut exists once in the window: two equal
// shortcuts would cancel each other out and neither would fire.
//
// An action is visible while the configuration makes its page available (a hidden one has no
// shortcut either; the others keep their digits) and enabled while its page exists in the view
// table. Triggering it shows its page.
class ScreenActions : public QObject
{
    Q_OBJECT

public:
    explicit ScreenActions(QObject* parent = nullptr);

    QAction* action(Screen screen) const;
    // In page order.
    const QList<QAction*>& actions() const { return m_actions; }

    // Reads availability and page table again (done by itself when the configuration changes).
    void update();

private:
    QList<QAction*> m_actions;
};
