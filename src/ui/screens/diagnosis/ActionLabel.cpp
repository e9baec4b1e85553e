/*
 * Maps each kind of troubleshooting action to its German label and its symbol name, and builds the
 * button that carries both. The two switches are separate but must cover the same kinds. button
 * reads both by the action's kind and passes the whole action on when clicked.
 */
#include "ui/screens/diagnosis/ActionLabel.h"

#include "ui/design/DesignButton.h"

#include <QAbstractButton>

using Kind = Troubleshooting::Action::Kind;

QString ActionLabel::text(Kind kind)
{
    switch (kind) {
    case Kind::openURL:
        return QStringLiteral("Im Browser öffnen");
    case Kind::copyText:
        return QStringLiteral("Befehl kopieren");
    case Kind::openLogs:
        return QStringLiteral("Protokolle öffnen");
    case Kind::openSettings:
        return QStringLiteral("Einstellungen öffnen");
    case Kind::resetSteam:
        return QStringLiteral("Steam neu aufsetzen");
    case Kind::repairEngine:
        return QStringLiteral("Engine reparieren");
    case Kind::importGPTK:
        return QStringLiteral("Toolkit importieren…");
    case Kind::installRosetta:
        return QStringLiteral("Rosetta installieren");
    case Kind::repairAll:
        return QStringLiteral("Automatisch reparieren");
    }
    // Only a value outside the listed kinds gets here and yields an empty label. With no default
    // label in the switch, the compiler can point out a kind added later without a text.
    return {};
}

QString ActionLabel::symbol(Kind kind)
{
    switch (kind) {
    case Kind::openURL:
        return QStringLiteral("safari");
    case Kind::copyText:
        return QStringLiteral("doc.on.doc");
    case Kind::openLogs:
        return QStringLiteral("doc.text.magnifyingglass");
    case Kind::openSettings:
        return QStringLiteral("gearshape");
    case Kind::resetSteam:
        return QStringLiteral("arrow.triangle.2.circlepath");
    case Kind::repairEngine:
        return QStringLiteral("wrench.and.screwdriver");
    case Kind::importGPTK:
        return QStringLiteral("square.and.arrow.down");
    case Kind::installRosetta:
        return QStringLiteral("cpu");
    case Kind::repairAll:
        return QStringLiteral("wand.and.stars");
    }
    return {};
}

DesignButton* ActionLabel::button(const Troubleshooting::Action& action, const PerformAction& perform, QWidget* parent)
{
    auto* button
        = new DesignButton(text(action.kind), DesignButton::Style::bordered, DesignButton::ControlSize::small, parent);
    button->setObjectName(QStringLiteral("actionButton"));
    button->setSymbol(symbol(action.kind));
    // Action and callback are captured by value, because the references passed in may be gone by
    // the time of a click. An empty callback is skipped, since calling an empty std::function
    // throws.
    QObject::connect(button, &QAbstractButton::clicked, button, [action, perform] {
        if (perform)
            perform(action);
    });
    return button;
}
