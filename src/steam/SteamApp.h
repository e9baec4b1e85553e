#pragma once

#include "platform/DetachedProcess.h"
#include "platform/SharedFlight.h"
#include "prefix/BottleManager.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <optional>

// The Windows Steam client that lives in the play prefix "SteamGames": where its files lie, whether
// it is installed, whether it runs, and which folders may hold the prefixes of this and the earlier
// generation of the app. Nothing of it is stored: installed state, the library link and the
// starter are read from the prefix each time, and every path is built anew from the current data
// root.
//
// Paths, with P the play prefix "<Bottles>/SteamGames" and S its Steam folder
// P/"drive_c/Program Files (x86)/Steam":
//   S/steam.exe                                   the client; installed when anything lies there
//   S/logs/connection_log.txt                     login detection
//   S/logs/bootstrap_log.txt                      start progress
//   S/steamapps                                   link to the shared game library
//   S/bin/cef/cef.win64                           the web helper and its starter
//   S/steam.cfg, S/.crash,
//   S/package/steam_client_win32.installed        removed by a reset
//   P/drive_c/SteamSetup.exe                      the downloaded installer
//   P/drive_c/users/<user>/AppData/Local/Steam/htmlcache   removed by a reset
// The path functions throw the data root's QuillfernError when there is none.
//
// Every Wine process of the client (its installer, its start, its shutdown) runs on the game
// engine's `wine` with one environment: the play prefix's, with D3DMetal whenever it is installed,
// the user's graphics settings and, on top, the graphics variables the last game launch asked for
// (pendingGraphics). A game started through Steam inherits it, so the variables the client was last
// started with are remembered as a short text, the graphics signature.
//
// The model (activity, pendingGraphics and the operations) is main-thread only. The path
// functions, isInstalled, the library link, fileSize and logTail only read or change files and may
// run on any thread.
class SteamApp : public QObject
{
    Q_OBJECT
    // One German status line of the Steam operation in progress; null when none runs.
    Q_PROPERTY(QString activity READ activity WRITE setActivity NOTIFY activityChanged)

public:
    using Environment = BottleManager::Environment;

    // The client's executable as Wine sees it: the first argument of every Wine command that
    // starts or stops the client.
    static inline const QString& steamExeWin = BottleManager::steamExeWin;
    // Over a process's full command line: the client (a command line that begins with
    // steamExeWin) and the web helper. Both are always asked together with the play prefix.
    static inline const QString clientPattern
        = QStringLiteral("^C:\\\\Program Files \\(x86\\)\\\\Steam\\\\steam\\.exe");
    static inline const QString webHelperPattern = QStringLiteral("steamwebhelper");

    // User-defaults key: the graphics signature of the client environment at the last fresh start
    // of the client (text). Written by the start, read by the game launch.
    static inline const QString graphicsSignatureKey = QStringLiteral("steam.graphicsSignature");

    static SteamApp& shared();

    QString activity() const { return m_activity; }
    // Set by the operation that runs and cleared (null) on every way out of it; the login wait
    // alone leaves its line for the action runner to clear.
    void setActivity(const QString& activity);

    // The graphics variables every later client process of this run carries, over everything else
    // of its environment. Replaced by the game launch before it starts the client (the plan's
    // variables for a start through Steam, none for a direct start); kept in memory only.
    const Environment& pendingGraphics() const { return m_pendingGraphics; }
    void setPendingGraphics(const Environment& graphics) { m_pendingGraphics = graphics; }

    // The variables of an environment that the client hands on to the graphics of the games it
    // starts: names beginning with "D3DM_" or "MVK_CONFIG_", and exactly "MTL_HUD_ENABLED" and
    // "ROSETTA_ADVERTISE_AVX". The one selection both for what a start carries and for its signature.
    static Environment graphicsPart(const Environment& environment);
    // The pairs "NAME=value" of graphicsPart(environment), sorted as texts and joined with ";".
    // The empty text when none qualifies.
    static QString graphicsSignature(const Environment& environment);
    // The graphics signature the client's environment would have if it were started now with
    // `pending` as its pendingGraphics: what a fresh start would store, so it can be compared with
    // the stored one like with like. Throws the data root's QuillfernError.
    QString graphicsSignatureWith(const Environment& pending) const;
    // The complete environment of every Wine process of the client: the play prefix's common
    // environment (BottleManager::baseEnvironment), ROSETTA_ADVERTISE_AVX "1", the D3DMetal backend
    // whenever D3DMetal is installed (whatever the backend setting says), the settings' graphics
    // variables for no particular game, then pendingGraphics over all of it. Computed anew on every
    // call. Throws the data root's QuillfernError.
    Environment environment() const;

    // Puts a working client into the play prefix: prepares the prefix (its error passes through),
    // then keeps an installed client, or adopts the client of an earlier prefix, refreshing the
    // starter and the library link; otherwise downloads Steam's installer from installerAddress()
    // to P/drive_c/SteamSetup.exe and runs it silently ("/S", log "steamapp-setup", 600 s) and
    // links the library. Fails with "Valves Server hat den Steam-Download abgelehnt. …" (guide
    // "steam-login") for an answer other than 200, with the loader's text when none came, with
    // "Steam-Installation fehlgeschlagen (<status>)." for an installer that failed and "Steam-
    // Installation fehlgeschlagen." for one that installed nothing (both with the log's tail), and
    // with the process runner's or the file system's error. The installer file is left in place.
    QCoro::Task<> install();

    // Renews the web-helper starter in the play prefix's Steam folder (SteamClientRepair) when the
    // app's resources hold it; without it nothing happens. Throws what the installation throws.
    void installWebhelperStarter();
    // Tests: forgets the starter's bytes read from the resources, as a new run of the app would.
    void forgetWebhelperStarterForTesting() { m_webhelperStarter.reset(); }

    // Asks the running client to quit ("steam.exe -shutdown", log "steamapp-shutdown", 15 s) and
    // waits up to 20 one-second passes until no client and no web helper of the play prefix is
    // left. The client is never killed: when it still runs, fails with "Steam ließ sich nicht
    // beenden. …". Web helpers that outlive the passes do not count.
    QCoro::Task<> shutdown();

    // Repairs a client stuck on an update or an invisible window and keeps login and games: stops
    // it (its failure ends the reset before anything is deleted), renews the starter, removes the
    // web helper's cache of every Windows user and steam.cfg, .crash and
    // package/steam_client_win32.installed, then installs what is missing and starts the client.
    QCoro::Task<> reset();

    // Where logs/connection_log.txt stands at a moment: its size and first bytes.
    struct LoginLogMark {
        qint64 offset = 0;
        QByteArray head;
    };
    static LoginLogMark markLoginLog();

    // Waits until the client writes "Logged On" into logs/connection_log.txt after `since` (by
    // default: after this call), or until `timeoutSeconds` (scaled by Timing) have passed, looking
    // every 2 seconds. A log started anew meanwhile is read from its beginning. True for a login in
    // time; never fails. After the first pause it leaves "Steam meldet sich an…" in activity.
    QCoro::Task<bool> waitForLogin(double timeoutSeconds, std::optional<LoginLogMark> since = std::nullopt);

    // Starts the client in the play prefix (log "steamapp"), or hands a running one the command line
    // that brings it to the front (log "steamapp-activate"), and returns once the client's window
    // is on screen ("Steam ist bereit."). Calls made while a start runs join it and share its
    // outcome. A fresh start stores the graphics signature of its environment before it watches.
    // When a fresh client gives up its update download and no web helper runs, it is stopped and
    // started once more (log "steamapp-retry"), so that Steam resumes with what it fetched.
    // Fails with "Steam ist nicht installiert. Bitte zuerst installieren." without a client, with
    // the prefix preparation's, the starter's, the log file's or the process start's error, and
    // with the watch's errors (waitForUI). Started clients are left running whatever the outcome.
    QCoro::Task<> launch();
    // The Wine processes launch started (client starts and activations), in order, less those that
    // had ended by the latest of them.
    const QList<DetachedProcess>& runningProcesses() const { return m_runningProcesses; }
    // Tests: forgets the started clients (which outlive the app by design) once the test has ended them.
    void forgetRunningProcessesForTesting() { m_runningProcesses.clear(); }

    // Where Steam's installer is fetched: https://<Steam's content server>/client/installer/SteamSetup.exe.
    static QUrl installerAddress();
    // Tests: another address; nullopt restores the built-in one.
    static void setInstallerAddressForTesting(const std::optional<QUrl>& address);

    // The folders under which prefixes may lie: the data root, then the earlier generation's data
    // root ("Brix" beside it). Neither is created or tested. Empty without an application-data
    // folder.
    static QStringList dataRoots();

    static QString playPrefix(); // P
    static QString steamFolder(); // S
    static QString steamExe(); // S/steam.exe
    static QString connectionLog();
    static QString bootstrapLog();
    static QString steamApps(); // S/steamapps
    static QString webHelperFolder(); // S/bin/cef/cef.win64
    static QString steamConfig(); // S/steam.cfg
    static QString crashMarker(); // S/.crash
    static QString installedMarker(); // S/package/steam_client_win32.installed
    static QString setupExe(); // P/drive_c/SteamSetup.exe
    static QString htmlCache(); // the web helper's cache in the Windows user's profile

    // Whether anything (a file, a folder, a link) lies at S/steam.exe. False without a data root.
    static bool isInstalled();

    // Points the play prefix's steamapps at the fullest game library of any prefix (sharedLibrary),
    // so that the client sees the games downloaded into earlier prefixes without copying them. A
    // steamapps that holds anything, or links to another existing folder, is left alone; a missing
    // or empty one, or a link whose destination is gone, is replaced by the link. S itself being a
    // link leaves everything alone. Never fails; file errors are passed over.
    static void linkSharedLibrary();
    // The same for explicitly named places, for callers off the main thread that computed them.
    static void linkSharedLibrary(const QStringList& dataRoots, const QString& steamFolder);
    // Of the steamapps folders of every prefix under the data roots, the one with the most
    // appmanifest_ files (the earliest of equals: current data root first, then by prefix name);
    // links are not counted. None when no prefix holds a manifest.
    static std::optional<QString> sharedLibrary(const QStringList& dataRoots);

    // The size in bytes of the item at `path` (links followed); 0 when it is missing or unreadable.
    static qint64 fileSize(const QString& path);
    // The last `lines` non-empty lines of "<Logs>/<name>.log", joined with "\n" and trimmed; the
    // empty text when the log cannot be read as UTF-8 (a missing log included).
    static QString logTail(const QString& name, int lines);
    // Whether a process whose command line matches `pattern` holds a file inside the play prefix.
    // The process tools run off the main thread; false without a data root.
    static QCoro::Task<bool> processRunning(QString pattern);

signals:
    void activityChanged();

private:
    SteamApp();

    // The client's environment with `pending` in place of pendingGraphics.
    Environment environment(const Environment& pending) const;

    // One start attempt with its single automatic repeat (launch runs it as a single flight).
    QCoro::Task<> launchOnce();
    // The start that launch shares: launchOnce, with the status line cleared at its end.
    QCoro::Task<> launchShared();
    // Starts the game engine's wine with `arguments` in the Steam folder, in the client's
    // environment, output to "<Logs>/<logName>.log" (emptied first), and does not wait for it.
    // Throws the log's or the start's PlatformError; nothing is recorded then.
    void launchDetached(const QStringList& arguments, const QString& logName);
    // The command line after `wine`: steamExeWin, the switches that keep the web helper off the
    // GPU and, once Steam's web helper exists, the switches that skip verifying and repairing
    // the installation.
    static QStringList launchArguments();

    // Waits, a pass about every second, until the client shows its window (at least 120 x 90,
    // owned by the client or a web helper of the play prefix) and then sets "Steam ist bereit.".
    // Meanwhile tells what Steam does and renews the web-helper starter once when the running
    // helpers lack "--in-process-gpu". `bootstrapOffset` is the bootstrap log's size before the
    // start; `logName` names the log the client writes (not the hand-over log of an activation),
    // whose last 40 lines become the details of its
    // errors:
    //   20 minutes in all, or 240 s without the bootstrap log changing its size:
    //     "Steam hat sich nicht rechtzeitig geöffnet. …" (log logName)
    //   Steam's fatal download line after the offset while no web helper runs:
    //     "Steam hat seinen Update-Download abgebrochen. …" (guide "steam-login")
    //   more than 60 s since the first web helper without a window:
    //     "Steam läuft, aber sein Fenster ist nicht erschienen. …" (log logName)
    //   the client seen and then gone for 30 passes without the log growing:
    //     "Steam wurde unerwartet beendet, bevor die Oberfläche geladen war." (log logName)
    // Waits are scaled by Timing; the client is left running on every failure.
    QCoro::Task<> waitForUI(qint64 bootstrapOffset, QString logName);
    // Whether the command lines of these processes, judged together, are Steam's web helper
    // ("-nocrashdialog") without "--in-process-gpu". False for none, and when ps cannot be run.
    static QCoro::Task<bool> webhelperLacksInProcessGPU(QSet<qint32> pids);
    // Whether one of these processes owns an on-screen window of at least 120 x 90.
    static bool hasVisibleSteamWindow(const QSet<qint32>& pids);

    // The starter's bytes from the resources (helperstub.exe), read on first need and kept for the
    // rest of the run; absent when the resource is missing or unreadable.
    const std::optional<QByteArray>& webhelperStarter();

    // Adopts the client of the first earlier prefix (SteamCX, Main, SteamApp, SteamHost under each
    // data root) that holds steam.exe, without its games, accounts, settings and logs; the earlier
    // prefix is not changed. False when there is none. File errors pass through.
    QCoro::Task<bool> migrateLegacyClient();

    // The shutdown command and the waiting passes; never fails.
    QCoro::Task<> shutdownClient();

    QString m_activity;
    Environment m_pendingGraphics;
    std::optional<std::optional<QByteArray>> m_webhelperStarter; // outer: looked up yet
    QThreadPool m_worker; // one thread: adoption and cache removal change the same client folder
    SharedFlight<void> m_launchFlight; // the start in progress, which later callers join
    QList<DetachedProcess> m_runningProcesses; // clients started here that may still run
};
