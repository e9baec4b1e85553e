#pragma once

#include "app/Screen.h"

#include <QObject>
#include <QStringList>

#include <optional>

// Which page the main window shows. One instance for the process, main thread only; the menu, the
// sidebar, the main window and the onboarding write it. Nothing keeps it between runs.
//
// Two command-line arguments steer a start: "--screen=<page>" (the first such argument decides; a
// text that names no page, letter case included, leaves the library) and "--detail=<app id>" (the
// game whose detail sheet opens once the game list has been read).
class Navigation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Screen screen READ screen WRITE setScreen NOTIFY screenChanged)

public:
    static Navigation& shared();

    Screen screen() const { return m_screen; }
    void setScreen(Screen screen);

    // The page the arguments ask for; absent when the first "--screen=" argument names none or
    // there is none.
    static std::optional<Screen> requestedScreen(const QStringList& arguments);
    // The text after the first "--detail=" (possibly empty); absent without one.
    static std::optional<QString> requestedDetailAppID(const QStringList& arguments);
    // The same for this process's arguments, read anew on every call.
    static std::optional<QString> requestedDetailAppID();

    // Tests: other process arguments (nullopt: the real ones), and a fresh start from them.
    static void setArgumentsForTesting(std::optional<QStringList> arguments);
    void resetForTesting();

signals:
    void screenChanged();

private:
    Navigation();
    static QStringList arguments();

    Screen m_screen = Screen::library;
};
