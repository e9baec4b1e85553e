#pragma once

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

#include "app/AppWindow.h"

// The application object. Constructing it raises the open-file limit before anything else exists,
// so every Wine process started later inherits the raised limit; every model is created lazily on
// first use.
//
// start() opens the one window; once the event loop runs, the launch task refreshes the remote
// configuration, checks for updates in the background and sends the daily usage ping, one after
// the other, and only when the current legal texts are accepted: before that nothing goes to the
// network by itself.
//
// Quitting (closing the window or the quit item) hides the window at once, stops the play
// prefix's kept Wine server only when no Windows program runs in that prefix, and ends the event
// loop. It waits for no game: games, the Steam client and Windows programs outlive the
// application.
class QuillfernApp : public QApplication
{
    Q_OBJECT

public:
    QuillfernApp(int& argc, char** argv);
    ~QuillfernApp() override;

    // Opens the window and starts the launch task once the event loop runs.
    void start();
    AppWindow* window() const { return m_window; }

    // The launch task: nothing before the current legal texts are accepted; then, each awaited
    // before the next, the configuration refresh, the background update check and the daily
    // usage ping. Reports nothing; each step keeps its previous state on failure.
    static QCoro::Task<> launch();

    // Quits as described above; a second request while one is under way does nothing.
    void requestQuit();
    bool isQuitting() const { return m_quitting; }

    // Loads Qt's own German texts (key names as "Strg", the standard buttons and dialogs), so the
    // window speaks one language whatever the desktop's.
    static void installGermanQtTexts();

    // Tests: what ends the event loop once the quit has done its work (the default exits).
    void setExitForTesting(std::function<void()> exit);

signals:
    // The quit has done its work and the event loop is told to end.
    void quitFinished();

private:
    QCoro::Task<> finishQuit();

    QPointer<AppWindow> m_window;
    bool m_quitting = false;
    std::function<void()> m_exit;
};
