#pragma once

#include "prefix/BottleManager.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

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
// The model (activity) is main-thread only. The path functions, isInstalled, the library link,
// fileSize and logTail only read or change files and may run on any thread.
class SteamApp : public QObject
{
    Q_OBJECT
    // One German status line of the Steam operation in progress; null when none runs.
    Q_PROPERTY(QString activity READ activity WRITE setActivity NOTIFY activityChanged)

public:
    // The client's executable as Wine sees it: the first argument of every Wine command that
    // starts or stops the client.
    static inline const QString& steamExeWin = BottleManager::steamExeWin;
    // Over a process's full command line: the client (a command line that begins with
    // steamExeWin) and the web helper. Both are always asked together with the play prefix.
    static inline const QString clientPattern
        = QStringLiteral("^C:\\\\Program Files \\(x86\\)\\\\Steam\\\\steam\\.exe");
    static inline const QString webHelperPattern = QStringLiteral("steamwebhelper");

    static SteamApp& shared();

    QString activity() const { return m_activity; }
    // Set by the operation that runs and cleared (null) on every way out of it.
    void setActivity(const QString& activity);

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

    // Of the steamapps folders of every prefix under the data roots, the one with the most
    // appmanifest_ files (the earliest of equals: current data root first, then by prefix name);
    // links are not counted. None when no prefix holds a manifest.
    static std::optional<QString> sharedLibrary(const QStringList& dataRoots);

    QString m_activity;

    friend class TestSteamApp;
};
