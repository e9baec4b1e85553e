#pragma once

#include "app/AppAlert.h"
#include "app/Screen.h"
#include "doctor/Troubleshooting.h"
#include "planning/AntiCheat.h"
#include "planning/GraphicsBackend.h"
#include "prefix/SteamGame.h"
#include "programs/WindowsProgram.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
#include "app/ScreenActions.h"

// The main window: what the root view shows once the set-up is complete. It owns the state of the
// user interface that belongs to no model (the running actions, the alert, which sheet is open),
// runs every user action through its one runner, presents the sheets, and keeps the environment
// ready and the game list current with its start-up task.
//
// The start-up task begins when the window is first shown: it refreshes the configuration, moves
// to the programs page when the current page is switched off, prepares the play prefix (a failure
// is ignored here: playing prepares it again and reports), warms its Wine server and reads the
// game list while the Steam client feature is on, scans the Windows programs, opens the detail
// sheet the command line asked for, starts the fingerprinting of new games (which outlives the
// window), and then re-reads the game list every 8 seconds while the Steam client feature is on
// and no game is being measured. Everything ends with the window: a sleep is cut short and the
// task touches nothing of the window once it is gone.
//
// Screens never start work themselves: they call the actions below. Main thread only.
class MainWindow : public QWidget
{
    Q_OBJECT
    // Key of the running action ("game-<app id>", "program-<id>", "steam", "gptk", "installer",
    // "uninstaller", "explorer", "engine", "rosetta"); screens disable their action buttons while
    // it is set. Absent while nothing runs.
    Q_PROPERTY(std::optional<QString> busy READ busy NOTIFY busyChanged)
    // Status line of the running action; empty while nothing runs.
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    // What the sidebar's footer and the library's header button show of the environment.
    Q_PROPERTY(Readiness readiness READ readiness NOTIFY readinessChanged)

public:
    // A model operation run by the runner; it reports failure only by throwing.
    using Operation = std::function<QCoro::Task<>()>;

    // The state of the environment as the window shows it, read from the models whenever one of
    // them announces a change, an action ends or the game list is read again.
    struct Readiness {
        bool engineReady = false; // both Wine engines are installed
        QString backendName; // backendName() of the graphics backend in use
        bool backendOK = false; // D3DMetal is in use
        bool steamInstalled = false; // the Windows Steam client lies in the play prefix
        bool steamClientOn = true; // the configuration leaves the Steam client feature on

        bool operator==(const Readiness&) const = default;
    };

    // Whether the window starts reading the game list before it builds its pages, or its opener
    // has started that reading already (see startReadingGames).
    enum class Opening { plain, readGamesFirst, gamesBeingRead };

    // Starts reading the game list from the disk when the Steam client feature is on, for a main
    // window that will be built soon; returns whether it did. The window is then opened with
    // Opening::gamesBeingRead.
    static bool startReadingGames();

    explicit MainWindow(
        ScreenActions* screenActions = nullptr, QWidget* parent = nullptr, Opening opening = Opening::plain);
    ~MainWindow() override;

    const std::optional<QString>& busy() const { return m_busy; }
    const QString& statusText() const { return m_statusText; }

    // The failed action's alert; presents the error sheet. Setting none closes it.
    const std::optional<AppAlert>& alert() const { return m_alert; }
    void setAlert(const std::optional<AppAlert>& alert);
    // Presents the legal sheet.
    bool showingLegal() const { return m_showingLegal; }
    void setShowingLegal(bool showing);
    // Presents the game's detail sheet.
    const std::optional<SteamGame>& detailGame() const { return m_detailGame; }
    void setDetailGame(const std::optional<SteamGame>& game);
    // Presents the anti-cheat sheet.
    const std::optional<AntiCheatFinding>& antiCheatFinding() const { return m_antiCheatFinding; }
    void setAntiCheatFinding(const std::optional<AntiCheatFinding>& finding);

    // The pages the configuration makes available, in page order.
    QList<Screen> availableScreens() const;
    // The one status line of the activity banner; absent when nothing runs. First match: the
    // engine set-up's line ("Wird eingerichtet…" while it has none), the Steam client's, the prefix
    // manager's or the program list's activity text (an empty text counts), the runner's status
    // text ("Bitte warten…" while it is empty).
    std::optional<QString> liveStatus() const;
    // The page actions shared by menu and sidebar; null when the window has none.
    ScreenActions* screenActions() const { return m_screenActions; }
    const Readiness& readiness() const { return m_readiness; }
    // The line of the graphics backend: "D3DMetal " and the imported toolkit's version ("4.0"
    // when none can be read) for D3DMetal, "Standard-Grafik" for Wine's own translation.
    static QString backendName(GraphicsBackend backend, const std::optional<QString>& toolkitVersion);

    // The runner. Sets the busy key and status text at once and runs the operation in a task of
    // its own on the main thread; returns at once. A failure becomes the alert (title "Etwas ist
    // schiefgelaufen", the texts of the error). Actions may overlap: the key and text of the
    // latest running action are shown until it ends, and the window is idle again only when the
    // last of them has ended; then the prefix manager's and the Steam client's activity texts are
    // cleared. After every action the game list is read again.
    void work(const QString& key, const QString& status, Operation operation);

    // The actions the pages, the sheets and the menus call. An action whose model entry is
    // empty (ModelWiring) or whose view is not built yet (ViewTable) does nothing.
    //
    // Starts the game, unless its stored fingerprint names Riot Vanguard or FACEIT: then the
    // anti-cheat sheet opens and nothing starts.
    void play(const SteamGame& game);
    // Installs the Steam client when it is missing, then starts it.
    void openSteam();
    // Whether openSteam can run: the Steam client's operations exist.
    bool canOpenSteam() const;
    void resetSteam();
    // The disk-image picker, then importGPTK.
    void pickGPTK();
    void importGPTK(const QString& image);
    // The installer picker (.exe, .msi), then runInstaller.
    void chooseInstaller();
    // Runs the installer in the program prefix; when it installed something, scans the programs and
    // shows their page (an installer the user cancelled leaves the page as it is). An installer
    // named like a Riot Vanguard or FACEIT installer opens the anti-cheat sheet and does not run.
    void runInstaller(const QString& file);
    // The program picker (.exe), then addProgram.
    void chooseProgram();
    // Registers an existing program file without installing anything and shows the programs page.
    // A file below the program prefix's drive_c is stored as its C: path, any other as it is.
    void addProgram(const QString& file);
    // Starts the program; only a confirmed start counts as a use.
    void launchProgram(const WindowsProgram& program);
    void openUninstaller();
    void openExplorer();
    // The toolbar's "Aktualisieren": reads the game list again and starts a scan of the programs;
    // no runner, no busy key, never refused.
    void refreshLibrary();

    // The troubleshooting actions of the error sheet and the diagnosis page. The first three
    // leave the error sheet open; the others close it first.
    void fixOpenURL(const QUrl& address);
    void fixCopyText(const QString& text);
    void fixOpenLogs();
    void fixOpenSettings();
    void fixResetSteam();
    // Sets both engines up anew. While an engine set-up already runs, says so instead.
    void fixRepairEngine();
    void fixImportGPTK();
    void fixInstallRosetta();
    // Shows the diagnosis page and runs every automatic repair there; no runner, no alert.
    void fixRepairAll();
    // The one of the above that the action names, with its address or text.
    void performFix(const Troubleshooting::Action& action);

signals:
    void busyChanged();
    void statusTextChanged();
    void alertChanged();
    void showingLegalChanged();
    void detailGameChanged();
    void antiCheatFindingChanged();
    void liveStatusChanged();
    void availableScreensChanged();
    void readinessChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Opening::readGamesFirst: starts reading the game list from the disk before the pages are
    // built (while the Steam client feature is on), so that the games are at hand for the first
    // picture; the start-up task then skips its own first reading.
    void readGamesAhead();

    struct Run {
        quint64 token;
        QString key;
        QString status;
    };

    static QCoro::Task<> startUp(QPointer<MainWindow> window);
    static QCoro::Task<> runAction(QPointer<MainWindow> window, quint64 token, Operation operation);
    void finishRun(quint64 token, const std::optional<AppAlert>& alert);
    void publishRuns();
    // Moves to the programs page when the current page is not available.
    void keepScreenAvailable();
    void updateLiveStatus();
    void updateReadiness();
    void updateTitle();

    void presentErrorSheet();
    void presentLegalSheet();
    void presentDetailSheet();
    void presentAntiCheatSheet();

    void chooseFile(const QString& title, const QStringList& extensions, std::function<void(QString)> then);

    QPointer<ScreenActions> m_screenActions;
    std::optional<QString> m_busy;
    QString m_statusText;
    std::optional<AppAlert> m_alert;
    bool m_showingLegal = false;
    std::optional<SteamGame> m_detailGame;
    std::optional<AntiCheatFinding> m_antiCheatFinding;
    std::optional<QString> m_liveStatus;
    QList<Screen> m_availableScreens;
    Readiness m_readiness;

    QList<Run> m_runs;
    quint64 m_nextToken = 0;
    bool m_started = false;
    bool m_gamesReadAhead = false;

    QPointer<QDialog> m_errorSheet;
    QPointer<QDialog> m_legalSheet;
    QPointer<QDialog> m_detailSheet;
    QPointer<QDialog> m_antiCheatSheet;
};
