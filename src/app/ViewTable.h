#pragma once

#include "app/AppAlert.h"
#include "app/Screen.h"
#include "planning/AntiCheat.h"
#include "prefix/SteamGame.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class MainWindow;
class QDialog;
class QWidget;
struct GameFingerprint;
struct TranslationPlan;

// The views the shell places but other parts of the window build: the onboarding, the two columns
// of the main window, its pages, its sheets and the file picker. An empty entry stands for a view
// that does not exist yet: its slot stays empty, and the menu item that would open it is disabled.
// A view plugs in by filling its entry in ViewTable.cpp.
//
// Pages and columns get the main window, whose state and actions they show and call; pages never
// start work themselves. Sheets are dialogs the shell opens window-modal with open() and deletes
// when they close.
struct ViewTable {
    using MakePage = std::function<QWidget*(MainWindow& window)>;

    // The first-run onboarding, shown by the root view until the set-up is complete.
    std::function<QWidget*(QWidget* parent)> onboarding;

    // The main window's left column: brand, one row per available page, status footer.
    MakePage sidebar;
    // The main window's detail column: page header, banners, the current page, legal footer.
    MakePage mainColumn;
    // The page of each screen, built by the detail column.
    QMap<Screen, MakePage> pages;
    // The banner that offers an available update, placed by the detail column below the notice;
    // it takes no room while there is nothing to offer.
    std::function<QWidget*(QWidget* parent)> updateBanner;

    // The legal texts with the consent switches, and the update sheet; both close themselves.
    std::function<QDialog*(QWidget* parent)> legalSheet;
    std::function<QDialog*(QWidget* parent)> updateSheet;
    // The error sheet of a failed action, with its troubleshooting guide.
    std::function<QDialog*(MainWindow& window, const AppAlert& alert)> errorSheet;
    // A game's detail sheet; its play button calls the window's play action.
    std::function<QDialog*(MainWindow& window, const SteamGame& game)> gameDetailSheet;
    // Why an anti-cheat system keeps a game or installer from running, with other ways to play.
    std::function<QDialog*(QWidget* parent, const AntiCheatFinding& finding)> antiCheatSheet;
    // What was measured of one game, placed by its detail sheet after the plan and made anew for
    // every plan the sheet shows; null when there is nothing to show, and then asked for again
    // when the measurements store records a session.
    std::function<QWidget*(
        const QString& appID, const GameFingerprint& fingerprint, const TranslationPlan& plan, QWidget* parent)>
        measurementSection;

    // The file picker: asks for one file with one of the (lower-case) extensions and calls `then`
    // with its path when the user chose one; nothing when the user cancels.
    std::function<void(QWidget* parent, QString title, QStringList extensions, std::function<void(QString)> then)>
        chooseFile;

    bool hasPage(Screen screen) const { return bool(pages.value(screen)); }

    static ViewTable& shared();
    // Tests: back to the entries of the build.
    static void resetForTesting();
};
