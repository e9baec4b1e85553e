#pragma once

#include "engine/ProcessRunner.h"
#include "planning/TranslationPlan.h"
#include "platform/DetachedProcess.h"
#include "platform/SharedFlight.h"
#include "prefix/SteamGame.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The prefix manager: the folder every Wine prefix lives in, which prefix serves which purpose, the
// environment of every Wine process that runs in a prefix, and making a prefix usable before
// anything runs in it. Every caller obtains a usable prefix through ensurePlayHost or
// ensureProgramHost.
//
// Prefixes, below "<data root>/Bottles":
//   SteamGames                 the play prefix: the Steam client and every game
//   Programs                   the program prefix, unless a booted SteamCX exists
//   SteamCX                    an earlier layout's prefix; the program prefix while it is booted
//   Main                       an earlier layout's prefix; only read
//   SteamGames-incomplete-…    an unfinished play prefix moved aside
// A prefix counts as booted exactly when its system.reg exists.
//
// Main thread only. File work here is a handful of small copies and links and runs synchronously;
// Wine runs and probes are awaited.
class BottleManager : public QObject
{
    Q_OBJECT
    // The installed Steam games, as the library scan found them.
    Q_PROPERTY(QList<SteamGame> games READ games NOTIFY gamesChanged)
    // One German status line of the running prefix-manager operation; null when none runs.
    Q_PROPERTY(QString activity READ activity WRITE setActivity NOTIFY activityChanged)
    // The launch plan of the last game launch, published as soon as it is made and kept when that
    // launch fails later; absent before the first.
    Q_PROPERTY(std::optional<TranslationPlan> lastPlan READ lastPlan NOTIFY lastPlanChanged)

public:
    using Environment = ProcessRunner::Environment;

    // The Steam client's executable inside the play prefix, as Wine is given it.
    static inline const QString steamExeWin = QStringLiteral("C:\\Program Files (x86)\\Steam\\steam.exe");

    static BottleManager& shared();

    const QList<SteamGame>& games() const { return m_games; }
    // Whether `games` tells what is installed: false only while the first reading of the library
    // is under way, when the list is empty because it has not been read yet. The change back to
    // true comes with gamesChanged.
    bool gamesKnown() const { return m_gamesRead || m_gameReadsRunning == 0; }
    // Tests: the list as a new process starts with it: empty, never read.
    void forgetGamesForTesting()
    {
        m_games.clear();
        m_gamesRead = false;
    }
    // Tests: publishes `games` as the library scan would, without scanning.
    void publishGamesForTesting(const QList<SteamGame>& games)
    {
        m_games = games;
        m_gamesRead = true;
        emit gamesChanged();
    }
    QString activity() const { return m_activity; }
    // Set by the operation that runs and cleared (null) on every way out of it.
    void setActivity(const QString& activity);
    const std::optional<TranslationPlan>& lastPlan() const { return m_lastPlan; }
    // Tests: forgets the last launch's plan, as a new process would.
    void forgetLastPlanForTesting() { m_lastPlan.reset(); }

    // The program prefix: "<Bottles>/SteamCX" while SteamCX/system.reg exists, else
    // "<Bottles>/Programs". Decided anew on every read. Throws the data root's QuillfernError.
    static QString programHost();

    // What a press on Play does: takes one installed Steam game from a prepared play prefix to a
    // started game handed to measurement. In order: the play prefix is prepared, the fingerprint is
    // taken (scanned again when stale), Riot Vanguard and FACEIT stop the launch ("<name> startet
    // mit <system> nicht auf diesem Weg.", guide "anticheat") and so does a game without an
    // executable ("Keine ausführbare Datei in <name> gefunden.", guide "spiel-startet-nicht");
    // self-tuning puts its experiment in place; the plan is made and published as lastPlan; the
    // plan's configuration files are written, the DLSS bridge and an orphaned shader cache are
    // dealt with, the idle power is taken, the game's runtimes are installed once, and the attempt
    // is recorded with the crash guard.
    //
    // A game set to start through Steam needs the logged-in client; with no plan or extra
    // arguments at all Steam is asked to start it ("-applaunch") and the launch returns at once.
    // Otherwise the game's executable is started directly with the game engine's wine, its app id
    // in "steam_appid.txt" beside it and in SteamAppId and SteamGameId, its output in the log
    // "game-<appID>"; the start counts once a process of that name shows in the play prefix,
    // looked for 16 times half a second apart (scaled by Timing). A game that does not show fails
    // with "<name> ließ sich nicht starten." (the last 40 lines of its log as details, guide
    // "spiel-startet-nicht"), naming the switch the crash guard blocked after a second failure.
    // The prefix preparation's, the Steam client's and the start's own errors pass through as they
    // are. The status line (activity) tells each step and is cleared on every way out.
    QCoro::Task<> launchGame(SteamGame game);

    // Starts `executable` so that it outlives the app, with exactly `environment`, both output
    // streams in the log "<Logs>/<log>.log" (emptied first). Starts in `workingDirectory` when that
    // exists, else in the app's folder. Throws the log's or the launch's PlatformError; a failed
    // launch leaves the empty log and records nothing. The started process is kept in a list of
    // those still running, which every start prunes.
    DetachedProcess launchDetached(const QString& executable, const QStringList& arguments,
        const Environment& environment, const QString& log, const std::optional<QString>& workingDirectory);
    // What launchDetached started, in order, less those that had ended by its latest start.
    const QList<DetachedProcess>& runningProcesses() const { return m_runningProcesses; }
    // Tests: forgets the started processes (which outlive the app by design) once the test has ended them.
    void forgetRunningProcessesForTesting() { m_runningProcesses.clear(); }

    // Runs `executable` to its end through the process runner with exactly `environment`, output to
    // the log "<Logs>/<log>.log", and returns its exit status (a non-zero one is no error). Without
    // a limit it waits as long as the child runs. Throws the runner's errors unchanged (the log,
    // the launch, ProcessRunner::Timeout).
    QCoro::Task<int> run(QString executable, QStringList arguments, Environment environment, QString log,
        std::optional<QString> workingDirectory, std::optional<double> limitSeconds = std::nullopt);

    // The last `lines` non-empty lines of "<Logs>/<name>.log", joined with "\n" and trimmed; the
    // empty text for an empty log, none when it cannot be read as UTF-8 (or is missing).
    static std::optional<QString> logTail(const QString& name, int lines);

    // Makes the program prefix usable, every time it is called: Rosetta and the game engine must
    // work (else "Die Windows-Engine startet nicht. Bitte die Einrichtung reparieren.", guide
    // "umgebung-kaputt"), an unbooted prefix is booted (the booter's error is passed on), and the
    // fonts are installed and registered. One preparation at a time: a caller that finds one under
    // way gets its result or its error.
    QCoro::Task<> ensureProgramHost();

    // Makes the play prefix usable: the first call of a run prepares it completely (Rosetta, engine,
    // boot with an unfinished prefix moved aside, fonts, the earlier prefixes' user data linked in,
    // the DLSS bridge libraries, the NGX registration, the FactoryGame save link); later calls
    // return at once. One preparation at a time: a caller that finds one under way gets its result
    // or its error; after a failure the next call prepares again from the start.
    QCoro::Task<> ensurePlayHost();
    // Tests: forgets that the play prefix was prepared in this run, as a new process would.
    void forgetPlayHostPreparedForTesting() { m_playHostPrepared = false; }

    // "<data root>/Bottles", created with every missing folder above it on every read (a failure to
    // create it is left to whoever then writes there). Throws the data root's QuillfernError when
    // there is none.
    static QString bottlesDir();
    // "<Bottles>/SteamGames", the play prefix. Throws the data root's QuillfernError.
    static QString playHost();

    // The common environment of a prefix's Wine processes: this app's environment without the
    // development variables, then WINEPREFIX, WINEDEBUG "-all", WINEMSYNC "0", WINEESYNC "1", the
    // Windows user "crossover" (WineProfile), the library fallback path over both engines (game
    // engine's lib/external and lib, then the Steam engine's lib) and the keyboard shim. Without a
    // data root the fallback path is left out.
    static Environment baseEnvironment(const QString& prefix);
    // Removes the display from a Wine environment (DISPLAY, WAYLAND_DISPLAY): Wine's own windows
    // (the prefix update's notice) then stay closed; for runs that show nothing of their own.
    static void withoutDisplay(Environment& environment);

    // The base environment plus the graphics switches: ROSETTA_ADVERTISE_AVX, the D3DMetal backend
    // when the settings choose it and it is installed, then the settings' graphics variables for
    // the game `appID` (none when no game is concerned), which replace WINEDLLOVERRIDES.
    static Environment cxEnvironment(const QString& prefix, const std::optional<QString>& appID);

    // Copies the common Windows fonts into the prefix's drive_c/windows/Fonts under their Windows
    // names: the system's stand-ins where it has them (SystemFonts: Arial, Times New Roman, Courier
    // New), then Tahoma and Tahoma Bold from the game engine. A file already there is never
    // replaced. Never fails; what cannot be copied is left out.
    static void installFonts(const QString& prefix);

    // One copy installFonts would make: a source file and its target in the prefix's font folder.
    struct FontCopy {
        QString source;
        QString target;
    };
    // What installFonts would copy into the prefix now (nothing when every font it can supply is
    // there already), so that the diagnosis offers the copy only when it changes something.
    static QList<FontCopy> installableFonts(const QString& prefix);

    // Enters the two Tahoma faces in the prefix's registry with the game engine's `wine reg add`
    // (log "fonts", 60 s each), unless system.reg already names them. Never fails: a run that cannot
    // start, fails or hangs is passed over and the next value is still written.
    static QCoro::Task<> registerFixedFonts(QString prefix);

    // Replaces nvngx.dll and nvapi64.dll in the play prefix's system32 with the game engine's copies,
    // even when they look the same, keeping each replaced file in the undo journal (remedy
    // "nvngx-stub"). Throws the journal's or the file system's error of the step that failed
    // (libraries handled before stay replaced), and a QuillfernError with guide "gptk-import" when
    // the engine holds neither library.
    void repairMetalFXBridge();

    // Points the NGX loader at C:\windows\system32 under both spellings of the vendor's key, when
    // the play prefix has an nvngx.dll. Log "ngx-registry"; never fails.
    QCoro::Task<> registerNGXCore();

    // Re-reads the installed Steam games of every prefix under both data roots (the play prefix's
    // steamapps linked to the shared library first) and publishes them as `games`, sorted by name,
    // also when nothing changed. The file work runs on the library scan's own thread; the list is
    // replaced on the main thread, and each game's folder is opened to the undo journal. Never
    // fails: what cannot be read is left out. Calls made while one runs are scanned after it, in
    // order, so the last call's list is the one that stays.
    QCoro::Task<> refreshGames();

    // The executable in `installFolder` that most likely is the game: a top-level .exe whose name
    // contains the folder's name, else the largest top-level one; without any top-level .exe, the
    // last .exe of the whole tree named like its own folder or the game's folder, else the largest
    // non-empty one. Installers, redistributables, crash reporters, anti-cheat services and
    // launchers (isHelperExe) are never chosen. Absent when there is none. Keeps no state, only
    // reads the file system, and may run on any thread, several at once.
    static std::optional<QString> mainExecutable(const QString& installFolder);
    // Present exactly when mainExecutable is, but stops at the first executable that decides it
    // (not always the one mainExecutable would choose): for asking whether a game has one at all.
    static std::optional<QString> anyExecutable(const QString& installFolder);
    // Whether the file's name (without its last extension, in lower case) marks an auxiliary
    // program: it contains "unins", "setup", "redist", "crashh", "eac", "helper", "prereq" or
    // another of the fragments of auxiliary programs.
    static bool isHelperExe(const QString& path);
    // The file's size in bytes; 0 when it cannot be read or has none (a folder, a vanished file).
    static qint64 size(const QString& path);

signals:
    void gamesChanged();
    void activityChanged();
    void lastPlanChanged();

private:
    BottleManager();

    // Boots the prefix with the game engine and the boot environment ("Die Windows-Umgebung"),
    // without a display: with one, `wineboot -u` opens Wine's own English "configuration is being
    // updated" window over ours.
    QCoro::Task<> bootPrefix(QString prefix);
    // Brings a booted prefix up to date for the game engine with `wineboot -u` in the boot's
    // environment without a display, when Wine would otherwise do it (with its window) in the next
    // Wine process: the prefix was booted or last updated by another engine. Log "prefix-update",
    // 180 s; never fails, a failed update is left to Wine.
    QCoro::Task<> updatePrefixWhenStale(QString prefix);
    QCoro::Task<> prepareProgramHost();
    QCoro::Task<> preparePlayHost();
    // Links the user data that games left in the program prefix into the play prefix.
    void preserveLegacyGameData();

    QList<SteamGame> m_games;
    // Readings of the library under way, and whether one has ever completed.
    int m_gameReadsRunning = 0;
    bool m_gamesRead = false;
    QString m_activity;
    SharedFlight<void> m_programPreparation;
    bool m_playHostPrepared = false;
    SharedFlight<void> m_playPreparation;
    std::optional<TranslationPlan> m_lastPlan;
    QList<DetachedProcess> m_runningProcesses; // started here, in order; pruned at each start
};
