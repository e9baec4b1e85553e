/*
 * Turns user actions into coroutines and shows their progress through a few published fields. An
 * action calls work, which lists a run and starts runAction; that awaits the operation, turns an
 * exception into an alert and leaves finishRun to take the run off the list and publish what
 * remains. Model signals lead to updateLiveStatus and updateReadiness, which recompute from the
 * shared models and announce only a changed result. The sheet setters work alike: store, announce,
 * present. The two coroutines that use the window can outlive it, so they hold it through a
 * QPointer and test it after waiting.
 */
#include "app/MainWindow.h"

#include "app/Navigation.h"
#include "app/ModelWiring.h"
#include "app/ScreenActions.h"
#include "app/Sheets.h"
#include "app/ViewTable.h"
#include "doctor/Doctor.h"
#include "engine/EngineManager.h"
#include "engine/GPTKManager.h"
#include "engine/QuillfernError.h"
#include "engine/Rosetta.h"
#include "engine/WinePreheater.h"
#include "planning/PerfSettings.h"
#include "planning/PerformanceMonitor.h"
#include "platform/JsonCoding.h"
#include "platform/SignalAwaiter.h"
#include "platform/Timing.h"
#include "platform/Workspace.h"
#include "prefix/BottleManager.h"
#include "programs/InstallerRun.h"
#include "programs/ProgramLibrary.h"
#include "programs/ProgramStart.h"
#include "programs/WineTools.h"
#include "remote/RemoteConfig.h"
#include "steam/GameLibrary.h"
#include "steam/SteamApp.h"
#include "ui/design/AuroraBackground.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The pause of the refresh loop between two readings of the game list, in seconds.
constexpr double kRefreshInterval = 8;

// Reads the game list again in the background; nothing waits for it.
void refreshGames()
{
    // A QCoro task starts when it is called and runs on after its handle is dropped, so discarding
    // the result here does not stop the reading.
    BottleManager::shared().refreshGames();
}

// The text is set to a null string, not just an empty one: liveStatus tests isNull, so an empty
// but non-null text would still count as activity and hide the lines ranked below it.
void clearSteamActivity()
{
    SteamApp::shared().setActivity(QString());
}

bool steamClientOn()
{
    return Screens::steamClientOn(RemoteConfig::shared().values());
}

// Calls the three model entries without testing them, so canOpenSteam must have returned true
// before. An installation that fails throws out of the first wait, and the launch is then never
// reached.
QCoro::Task<> installAndStartSteam()
{
    const ModelWiring& models = ModelWiring::shared();
    if (!models.steamInstalled()) {
        QCoro::Task<> install = models.installSteam();
        co_await std::move(install);
    }
    QCoro::Task<> launch = models.launchSteam();
    co_await std::move(launch);
}

// Takes the path by value: the coroutine needs its own copy because it goes on after its caller
// has returned.
QCoro::Task<> installProgram(QString file)
{
    const QStringList arguments;
    const InstallerRun::Outcome outcome = co_await InstallerRun::runInstaller(file, arguments);
    // A cancelled installer installed nothing: the page stays where it was.
    if (outcome != InstallerRun::Outcome::installed)
        co_return;
    // The page changes only after the scan has ended, so it opens on a list read after the
    // installation.
    co_await ProgramLibrary::shared().scan();
    Navigation::shared().setScreen(Screen::programs);
}

// markUsed is reached only when the start did not throw; a failed start goes to the runner's alert
// and leaves the program's use unrecorded.
QCoro::Task<> startProgram(WindowsProgram program)
{
    co_await ProgramStart::runWindowsProgram(program);
    ProgramLibrary::shared().markUsed(program);
}

QCoro::Task<> reinstallEngine()
{
    EngineManager& engine = EngineManager::shared();
    // The engine refuses a second set-up while one runs; its last error would then belong to an
    // earlier run, or there would be none at all.
    if (engine.isWorking())
        throw QuillfernError(QStringLiteral("Die Windows-Engine wird gerade schon eingerichtet."),
            QStringLiteral("Bitte warten, bis die laufende Einrichtung fertig ist; ihr Fortschritt steht oben im "
                           "Fenster."));
    // The engine manager keeps its failure in lastError, while the runner learns of one only by an
    // exception. The stored error is therefore thrown here; without that a failed set-up would end
    // like a successful one.
    co_await engine.reinstallEngine();
    if (engine.lastError())
        throw *engine.lastError();
}

// The log is optional: without a logs directory the installation still runs and is given no log
// path.
QCoro::Task<> installRosetta()
{
    std::optional<QString> log;
    if (const std::optional<QString> logs = EngineManager::logsDirectory())
        log = *logs + QStringLiteral("/rosetta.log");
    co_await Rosetta::install(log);
}

} // namespace

MainWindow::MainWindow(ScreenActions* screenActions, QWidget* parent, Opening opening)
    : QWidget(parent)
    , m_screenActions(screenActions)
    , m_availableScreens(availableScreens())
{
    setObjectName(QStringLiteral("mainWindow"));
    // Comes before any view is built, so the reading can run beside the building. With
    // gamesBeingRead the opener has started it, and only the flag is set, which makes startUp skip
    // its own first reading.
    if (opening == Opening::readGamesFirst)
        readGamesAhead();
    else if (opening == Opening::gamesBeingRead)
        m_gamesReadAhead = true;
    // Filled before the view builders run, because they receive this window and can read
    // readiness() while they build.
    updateReadiness();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const ViewTable& views = ViewTable::shared();
    // Both an entry that is not set and a builder that returns null are accepted; the window then
    // simply lacks that column.
    if (views.sidebar) {
        if (QWidget* sidebar = views.sidebar(*this)) {
            sidebar->setMinimumWidth(208);
            sidebar->setMaximumWidth(260);
            layout->addWidget(sidebar);
        }
    }
    auto* detail = new AppBackground(this);
    detail->setObjectName(QStringLiteral("detailColumn"));
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    if (views.mainColumn) {
        if (QWidget* column = views.mainColumn(*this))
            detailLayout->addWidget(column);
    }
    // Only the detail column has a stretch factor, so it takes the extra width while the sidebar
    // stays between 208 and 260 pixels.
    layout->addWidget(detail, 1);

    Navigation& nav = Navigation::shared();
    // New values often leave the pages as they were, so the lists are compared first. The new list
    // is stored before the signal goes out, so that a later change is measured against it.
    connect(&RemoteConfig::shared(), &RemoteConfig::valuesChanged, this, [this] {
        const QList<Screen> screens = availableScreens();
        if (screens == m_availableScreens)
            return;
        m_availableScreens = screens;
        emit availableScreensChanged();
        keepScreenAvailable();
    });
    // The page is corrected first: the title is read from Navigation afterwards and so names the
    // page that stays, not one that was just refused.
    connect(&nav, &Navigation::screenChanged, this, [this] {
        keepScreenAvailable();
        updateTitle();
    });

    EngineManager& engine = EngineManager::shared();
    // One connection for every source that liveStatus reads, the window's own key and text
    // included. A new source in liveStatus needs its connection here, or the banner keeps an old
    // line until another source changes.
    connect(&engine, &EngineManager::isWorkingChanged, this, &MainWindow::updateLiveStatus);
    connect(&engine, &EngineManager::statusMessageChanged, this, &MainWindow::updateLiveStatus);
    connect(&BottleManager::shared(), &BottleManager::activityChanged, this, &MainWindow::updateLiveStatus);
    connect(&ProgramLibrary::shared(), &ProgramLibrary::activityChanged, this, &MainWindow::updateLiveStatus);
    connect(&SteamApp::shared(), &SteamApp::activityChanged, this, &MainWindow::updateLiveStatus);
    connect(this, &MainWindow::busyChanged, this, &MainWindow::updateLiveStatus);
    connect(this, &MainWindow::statusTextChanged, this, &MainWindow::updateLiveStatus);
    // Takes the starting value without a signal; from here on updateLiveStatus compares against
    // it.
    m_liveStatus = liveStatus();

    // The environment is read again whenever something may have changed it: an engine set-up, a
    // toolkit import, the configuration, the end of an action, and each reading of the game list
    // (every 8 seconds), which also catches a changed setting or version file.
    connect(&engine, &EngineManager::isEngineReadyChanged, this, &MainWindow::updateReadiness);
    connect(&GPTKManager::shared(), &GPTKManager::isWorkingChanged, this, &MainWindow::updateReadiness);
    connect(&RemoteConfig::shared(), &RemoteConfig::valuesChanged, this, &MainWindow::updateReadiness);
    connect(&BottleManager::shared(), &BottleManager::gamesChanged, this, &MainWindow::updateReadiness);
    connect(&SteamApp::shared(), &SteamApp::activityChanged, this, &MainWindow::updateReadiness);
    connect(this, &MainWindow::busyChanged, this, &MainWindow::updateReadiness);
}

// Child widgets are deleted by the base class destructor, when the members of this class are
// already destroyed. A close handler running at that point would write to them, so the sheets are
// cut off from the window first.
MainWindow::~MainWindow()
{
    // The sheets are children of this window; they go with it without reporting themselves closed.
    for (QDialog* sheet : {m_errorSheet.data(), m_legalSheet.data(), m_detailSheet.data(), m_antiCheatSheet.data()}) {
        if (sheet)
            sheet->disconnect(this);
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTitle();
    if (m_started)
        return;
    // Set before the call because startUp runs at once up to its first wait. Qt sends a show event
    // each time the window is shown again, and a second start-up task would mean a second refresh
    // loop.
    m_started = true;
    startUp(QPointer<MainWindow>(this));
}

QList<Screen> MainWindow::availableScreens() const
{
    return Screens::available(RemoteConfig::shared().values());
}

std::optional<QString> MainWindow::liveStatus() const
{
    const EngineManager& engine = EngineManager::shared();
    if (engine.isWorking()) {
        const QString message = engine.statusMessage();
        return message.isEmpty() ? QStringLiteral("Wird eingerichtet…") : message;
    }
    if (const QString activity = SteamApp::shared().activity(); !activity.isNull())
        return activity;
    if (const QString activity = BottleManager::shared().activity(); !activity.isNull())
        return activity;
    if (const std::optional<QString>& activity = ProgramLibrary::shared().activity())
        return *activity;
    if (m_busy)
        return m_statusText.isEmpty() ? QStringLiteral("Bitte warten…") : m_statusText;
    return std::nullopt;
}

// The version matters for D3DMetal only: "3.0" gives "D3DMetal 3.0", no version gives "D3DMetal
// 4.0", and another backend ignores the argument.
QString MainWindow::backendName(GraphicsBackend backend, const std::optional<QString>& toolkitVersion)
{
    if (backend == GraphicsBackend::d3dMetal)
        return QStringLiteral("D3DMetal ") + toolkitVersion.value_or(QStringLiteral("4.0"));
    return QStringLiteral("Standard-Grafik");
}

// Builds the whole state anew and compares it with the last one, so any number of signals may lead
// here and observers hear only of real changes. A field added to Readiness must be filled here, or
// it keeps its default.
void MainWindow::updateReadiness()
{
    const GraphicsBackend backend = PerfSettings::graphicsBackend();
    Readiness readiness;
    readiness.engineReady = EngineManager::shared().isEngineReady();
    readiness.backendName = backendName(backend, GPTKManager::installedVersion());
    readiness.backendOK = backend == GraphicsBackend::d3dMetal;
    readiness.steamInstalled = SteamApp::isInstalled();
    readiness.steamClientOn = steamClientOn();
    if (readiness == m_readiness)
        return;
    m_readiness = readiness;
    emit readinessChanged();
}

void MainWindow::updateLiveStatus()
{
    const std::optional<QString> status = liveStatus();
    if (status == m_liveStatus)
        return;
    m_liveStatus = status;
    emit liveStatusChanged();
}

// Asks the configuration directly instead of m_availableScreens, which may still hold the previous
// list. Setting the page can come back here through screenChanged; that inner call ends the matter
// only because the programs page is itself an available one, so the configuration must keep it.
void MainWindow::keepScreenAvailable()
{
    Navigation& nav = Navigation::shared();
    if (!availableScreens().contains(nav.screen()))
        nav.setScreen(Screen::programs);
}

void MainWindow::updateTitle()
{
    // The window's title names the page, as the sidebar's selection does.
    if (window())
        window()->setWindowTitle(Screens::title(Navigation::shared().screen()));
}

// Static and given a QPointer, since the window can be deleted during any wait. Each wait is
// followed by a test of the pointer before the window is used again; a step added here needs the
// same test.
QCoro::Task<> MainWindow::startUp(QPointer<MainWindow> window)
{
    // The game list comes from the disk and shows at once, under the configuration this start
    // already has (the one cached from the last download, else the built-in one). The download
    // below may take up to its full time limit on a dead network; the list is read again after
    // it, under what it brought. A window that read its games ahead has that first reading under way.
    if (steamClientOn() && !window->m_gamesReadAhead)
        refreshGames();
    co_await RemoteConfig::shared().refresh(false);
    if (!window)
        co_return;
    // The handler of valuesChanged acts only when the list of pages changes. A page that was
    // already switched off when the window opened is caught here.
    window->keepScreenAvailable();

    // Asked again after the download, which may have switched the feature on or off since the
    // first reading.
    if (steamClientOn()) {
        try {
            co_await BottleManager::shared().ensurePlayHost();
        } catch (...) {
            // Playing prepares the prefix again and reports the failure then.
        }
        if (!window)
            co_return;
        // Follows ensurePlayHost because the server is warmed for the prefix prepared there;
        // nothing waits for it to finish.
        WinePreheater::shared().preheat();
        // Awaited, unlike the first reading: the search for the requested game and the
        // fingerprinting below both work on the list this leaves behind.
        co_await BottleManager::shared().refreshGames();
        if (!window)
            co_return;
    }

    co_await ProgramLibrary::shared().scan();
    if (!window)
        co_return;

    // An app ID that matches no game in the list opens no sheet and reports nothing.
    if (const std::optional<QString> appID = Navigation::requestedDetailAppID()) {
        for (const SteamGame& game : BottleManager::shared().games()) {
            if (game.appID == *appID) {
                window->setDetailGame(game);
                break;
            }
        }
    }

    // Fingerprints the games that have none yet, one after another; it runs on by itself and
    // outlives the window.
    const QList<SteamGame> games = steamClientOn() ? BottleManager::shared().games() : QList<SteamGame> {};
    GameLibrary::shared().scanMissing(games, &BottleManager::mainExecutable);

    while (window) {
        // Ends early when the window goes away; the game list is then read once more.
        SignalAwaiter pause(window.data(), &QObject::destroyed, Timing::scaled(kRefreshInterval));
        co_await pause;
        // Both conditions are read anew in each round, so a feature switched on later, or a
        // measurement that ends, lets the readings resume without a restart of the loop.
        if (steamClientOn() && !PerformanceMonitor::shared().isRunning())
            co_await BottleManager::shared().refreshGames();
    }
}

void MainWindow::work(const QString& key, const QString& status, Operation operation)
{
    // The token identifies the run, not the key: the same key can be listed twice, for instance
    // when one game is started twice, and each run must remove only its own entry.
    m_runs.append(Run {++m_nextToken, key, status});
    // Comes before runAction, which runs at once up to its first real wait. An operation that
    // fails immediately reaches finishRun before work returns and must find its run in the list.
    publishRuns();
    runAction(QPointer<MainWindow>(this), m_nextToken, std::move(operation));
}

// The operation is a parameter by value, so it lives in the coroutine's frame with everything its
// lambda captured until the run is over.
QCoro::Task<> MainWindow::runAction(QPointer<MainWindow> window, quint64 token, Operation operation)
{
    std::optional<AppAlert> alert;
    try {
        // Called inside the try, so an exception thrown before a task even exists becomes an alert
        // just like one thrown during the wait.
        QCoro::Task<> task = operation();
        co_await std::move(task);
    } catch (...) {
        alert = AppAlert::from(std::current_exception());
    }
    if (window) {
        window->finishRun(token, alert);
    } else {
        // The window and its runs are gone: only the models' traces are left to clear.
        BottleManager::shared().setActivity(QString());
        clearSteamActivity();
        refreshGames();
    }
}

// Runs may end in any order. With tokens 1 and 2 listed, run 2 is shown; if 1 ends first nothing
// visible changes, and if 2 ends first the key and status of 1 come back.
void MainWindow::finishRun(quint64 token, const std::optional<AppAlert>& alert)
{
    if (alert)
        setAlert(alert);
    m_runs.removeIf([token](const Run& run) { return run.token == token; });
    publishRuns();
    // The activity texts are shared by all runs, so clearing them while another run is listed
    // would wipe its progress line.
    if (m_runs.isEmpty()) {
        // What the operations left of their status texts goes with the last of them. The program
        // list's text is its scan's own, which clears it on every way out.
        BottleManager::shared().setActivity(QString());
        clearSteamActivity();
    }
    refreshGames();
}

void MainWindow::publishRuns()
{
    const std::optional<QString> busy = m_runs.isEmpty() ? std::nullopt : std::optional(m_runs.last().key);
    const QString status = m_runs.isEmpty() ? QString() : m_runs.last().status;
    // Both change before either is announced, so an observer of one reads the other current.
    const bool busyChanges = busy != m_busy;
    const bool statusChanges = status != m_statusText;
    m_busy = busy;
    m_statusText = status;
    if (busyChanges)
        emit busyChanged();
    if (statusChanges)
        emit statusTextChanged();
}

// Actions -----------------------------------------------------------------------------------------

void MainWindow::play(const SteamGame& game)
{
    // Only a stored fingerprint is consulted. A game without one, or whose recorded name resolves
    // to no known system, goes on to the normal start.
    if (const std::optional<GameFingerprint> stored = GameLibrary::shared().fingerprint(game);
        stored && stored->anticheat) {
        const std::optional<AntiCheat> system = resolveAntiCheat(*stored->anticheat);
        if (system && stopsLaunch(*system)) {
            setAntiCheatFinding(AntiCheatFinding::forGame(*system, game.name));
            return;
        }
    }
    // The game is captured by value, because the reference belongs to the caller while the
    // operation outlives this call.
    work(QStringLiteral("game-") + game.appID, game.name + QStringLiteral(" wird gestartet…"),
        [game] { return ModelWiring::shared().launchGame(game); });
}

// All three entries are required together, since installAndStartSteam asks the first and,
// depending on the answer, calls the second before the third.
bool MainWindow::canOpenSteam() const
{
    const ModelWiring& models = ModelWiring::shared();
    return models.steamInstalled && models.installSteam && models.launchSteam;
}

void MainWindow::openSteam()
{
    const ModelWiring& models = ModelWiring::shared();
    if (!canOpenSteam())
        return;
    // Chosen once for the status line; installAndStartSteam asks again when it runs and decides by
    // its own answer.
    const QString status
        = models.steamInstalled() ? QStringLiteral("Steam wird geöffnet…") : QStringLiteral("Steam wird installiert…");
    work(QStringLiteral("steam"), status, installAndStartSteam);
}

void MainWindow::resetSteam()
{
    const auto& reset = ModelWiring::shared().resetSteam;
    if (!reset)
        return;
    // Shares the key "steam" with openSteam, so a screen that watches this key treats both as the
    // same busy action. The entry is copied into the runner, which does not depend on the
    // reference.
    work(QStringLiteral("steam"), QStringLiteral("Steam wird neu aufgesetzt…"), reset);
}

void MainWindow::pickGPTK()
{
    // The answer of the picker may come after the window is gone, so the callback holds a QPointer
    // and drops the choice in that case. The other two pickers do the same.
    chooseFile(QStringLiteral("Game Porting Toolkit (DMG) auswählen"), {QStringLiteral("dmg")},
        [window = QPointer<MainWindow>(this)](const QString& image) {
            if (window)
                window->importGPTK(image);
        });
}

void MainWindow::importGPTK(const QString& image)
{
    work(QStringLiteral("gptk"), QStringLiteral("Game Porting Toolkit wird importiert…"),
        [image] { return GPTKManager::shared().importFromDMG(image); });
}

void MainWindow::chooseInstaller()
{
    chooseFile(QStringLiteral("Installationsprogramm auswählen"), {QStringLiteral("exe"), QStringLiteral("msi")},
        [window = QPointer<MainWindow>(this)](const QString& file) {
            if (window)
                window->runInstaller(file);
        });
}

void MainWindow::runInstaller(const QString& file)
{
    // Only the last part of the path is examined: "/Downloads/tools/setup.exe" is judged as
    // "setup.exe", and the names of its folders play no role.
    const QString name = QFileInfo(file).fileName();
    if (const std::optional<AntiCheat> system = detectAntiCheat(name); system && stopsLaunch(*system)) {
        setAntiCheatFinding(AntiCheatFinding::forInstaller(*system, name));
        return;
    }
    work(QStringLiteral("installer"), QStringLiteral("Installationsprogramm läuft…"),
        [file] { return installProgram(file); });
}

void MainWindow::chooseProgram()
{
    chooseFile(QStringLiteral("Programmdatei auswählen"), {QStringLiteral("exe")},
        [window = QPointer<MainWindow>(this)](const QString& file) {
            if (window)
                window->addProgram(file);
        });
}

void MainWindow::addProgram(const QString& file)
{
    WindowsProgram program;
    // The host is looked up inside the try too, so an exception from either call leads to the
    // fallback. That one relies on the file alone: "/tmp/a/../Tool.v2.exe" becomes the name
    // "Tool.v2" with the path "/tmp/Tool.v2.exe".
    try {
        program = WindowsProgram::picked(BottleManager::programHost(), file);
    } catch (const std::exception&) {
        // Without a data root there is no prefix the file could lie in.
        program = WindowsProgram::make(
            QFileInfo(file).completeBaseName(), QDir::cleanPath(QFileInfo(file).absoluteFilePath()), false);
    }
    ProgramLibrary::shared().add(program);
    Navigation::shared().setScreen(Screen::programs);
}

void MainWindow::launchProgram(const WindowsProgram& program)
{
    // The id in the key lets a screen tell which program is starting, even when two programs share
    // a name.
    work(QStringLiteral("program-") + JsonCoding::uuidText(program.id),
        program.name + QStringLiteral(" wird gestartet…"), [program] { return startProgram(program); });
}

void MainWindow::openUninstaller()
{
    work(QStringLiteral("uninstaller"), QStringLiteral("Software-Verwaltung wird geöffnet…"),
        WineTools::openUninstaller);
}

void MainWindow::openExplorer()
{
    work(QStringLiteral("explorer"), QStringLiteral("Dateimanager wird geöffnet…"), WineTools::openWindowsExplorer);
}

// The caller has to respect the result: after false nothing is being read, and a window opened
// with gamesBeingRead would skip its first reading for no gain.
bool MainWindow::startReadingGames()
{
    if (!steamClientOn())
        return false;
    // The reading runs beside the building, polishing and first painting of the window.
    refreshGames();
    return true;
}

void MainWindow::readGamesAhead()
{
    if (m_started || m_gamesReadAhead)
        return;
    // Stays false when the feature is off, so startUp still does its own first reading if the
    // feature is on by then.
    m_gamesReadAhead = startReadingGames();
}

void MainWindow::refreshLibrary()
{
    // Both readings are started without waiting, so they overlap and neither holds up the other.
    refreshGames();
    ProgramLibrary::shared().scan();
}

void MainWindow::fixOpenURL(const QUrl& address)
{
    Workspace::shared().openUrl(address);
}

void MainWindow::fixCopyText(const QString& text)
{
    Workspace::shared().copyToClipboard(text);
}

void MainWindow::fixOpenLogs()
{
    const std::optional<QString> logs = EngineManager::logsDirectory();
    // Ends here when there is no logs directory or the folder was shown; only a failed attempt to
    // show it goes on to the clipboard and the alert.
    if (!logs || Workspace::shared().revealFile(*logs))
        return;
    // Nothing could show the folder: the user learns where it is instead of seeing nothing happen.
    Workspace::shared().copyToClipboard(*logs);
    setAlert(AppAlert {QUuid::createUuid(), QStringLiteral("Etwas ist schiefgelaufen"),
        QStringLiteral("Kein Dateimanager konnte den Ordner mit den Protokollen öffnen. Sein Pfad liegt in der "
                       "Zwischenablage."),
        *logs, std::nullopt, std::nullopt});
}

void MainWindow::fixOpenSettings()
{
    setAlert(std::nullopt);
    // The settings this action refers to are on the performance page.
    Navigation::shared().setScreen(Screen::performance);
}

void MainWindow::fixResetSteam()
{
    setAlert(std::nullopt);
    resetSteam();
}

void MainWindow::fixRepairEngine()
{
    // The old alert has to go before work is called. While a set-up is running, reinstallEngine
    // throws before its first wait, so work may set the new alert before it returns; clearing
    // afterwards would erase that message.
    setAlert(std::nullopt);
    work(QStringLiteral("engine"), QStringLiteral("Engine wird neu eingerichtet…"), reinstallEngine);
}

void MainWindow::fixImportGPTK()
{
    setAlert(std::nullopt);
    pickGPTK();
}

void MainWindow::fixInstallRosetta()
{
    setAlert(std::nullopt);
    work(QStringLiteral("rosetta"), QStringLiteral("Rosetta wird installiert…"), installRosetta);
}

void MainWindow::fixRepairAll()
{
    setAlert(std::nullopt);
    Navigation::shared().setScreen(Screen::diagnostics);
    // The diagnosis page shows the progress and the outcome; nothing comes back here.
    Doctor::shared().applyAll(BottleManager::shared().games());
}

void MainWindow::performFix(const Troubleshooting::Action& action)
{
    using Kind = Troubleshooting::Action::Kind;
    // There is no default case, so a compiler that checks switches over enums can point out a kind
    // added later without a branch here.
    switch (action.kind) {
    case Kind::openURL:
        fixOpenURL(action.url);
        return;
    case Kind::copyText:
        fixCopyText(action.text);
        return;
    case Kind::openLogs:
        fixOpenLogs();
        return;
    case Kind::openSettings:
        fixOpenSettings();
        return;
    case Kind::resetSteam:
        fixResetSteam();
        return;
    case Kind::repairEngine:
        fixRepairEngine();
        return;
    case Kind::importGPTK:
        fixImportGPTK();
        return;
    case Kind::installRosetta:
        fixInstallRosetta();
        return;
    case Kind::repairAll:
        fixRepairAll();
        return;
    }
}

// Without a picker in the view table the callback is never called, and the action that asked for a
// file ends silently.
void MainWindow::chooseFile(const QString& title, const QStringList& extensions, std::function<void(QString)> then)
{
    if (const auto& choose = ViewTable::shared().chooseFile)
        choose(this, title, extensions, std::move(then));
}

// Sheets ------------------------------------------------------------------------------------------

void MainWindow::setAlert(const std::optional<AppAlert>& alert)
{
    // The handler passed to presentSheet calls this setter with no alert. When the alert has
    // already been cleared, this comparison ends that call, so closing does not go round in
    // circles. The other sheet setters rely on the same test.
    if (alert == m_alert)
        return;
    // Stored before the signal and the presentation, because presentErrorSheet builds from m_alert
    // and not from an argument.
    m_alert = alert;
    emit alertChanged();
    presentErrorSheet();
}

void MainWindow::setShowingLegal(bool showing)
{
    if (showing == m_showingLegal)
        return;
    m_showingLegal = showing;
    emit showingLegalChanged();
    presentLegalSheet();
}

void MainWindow::setDetailGame(const std::optional<SteamGame>& game)
{
    if (game == m_detailGame)
        return;
    m_detailGame = game;
    emit detailGameChanged();
    presentDetailSheet();
}

void MainWindow::setAntiCheatFinding(const std::optional<AntiCheatFinding>& finding)
{
    if (finding == m_antiCheatFinding)
        return;
    m_antiCheatFinding = finding;
    emit antiCheatFindingChanged();
    presentAntiCheatSheet();
}

// Builds a dialog only when there is an alert and the view table has a builder; otherwise null is
// passed on, which is also how clearing the alert reaches presentSheet. The alert is dereferenced
// only in the first case. The other three present methods follow this scheme.
void MainWindow::presentErrorSheet()
{
    const auto& make = ViewTable::shared().errorSheet;
    presentSheet(
        this, m_errorSheet, m_alert && make ? make(*this, *m_alert) : nullptr, [this] { setAlert(std::nullopt); });
}

// The flag takes the place of the optional here: true asks for a new sheet, false passes null.
void MainWindow::presentLegalSheet()
{
    const auto& make = ViewTable::shared().legalSheet;
    presentSheet(this, m_legalSheet, m_showingLegal && make ? make(this) : nullptr, [this] { setShowingLegal(false); });
}

void MainWindow::presentDetailSheet()
{
    const auto& make = ViewTable::shared().gameDetailSheet;
    presentSheet(this, m_detailSheet, m_detailGame && make ? make(*this, *m_detailGame) : nullptr,
        [this] { setDetailGame(std::nullopt); });
}

// Reached when play or runInstaller stops before work, so no run is listed and closing the sheet
// only has to clear the finding.
void MainWindow::presentAntiCheatSheet()
{
    const auto& make = ViewTable::shared().antiCheatSheet;
    presentSheet(this, m_antiCheatSheet, m_antiCheatFinding && make ? make(this, *m_antiCheatFinding) : nullptr,
        [this] { setAntiCheatFinding(std::nullopt); });
}
