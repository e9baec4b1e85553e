#pragma once

#include "doctor/Finding.h"
#include "planning/CrashSentry.h"
#include "prefix/SteamGame.h"
#include "ui/illustrations/Illustration.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The examination behind one diagnosis: the play prefix, the two Wine engines, Rosetta, the
// open-file limit, the quarantine mark, D3DMetal, the DLSS bridge file, the Wine and Steam
// processes of the play prefix, Steam's update state, the prefix's fonts, free disk space, the
// shader caches, harmful launch arguments and the recent logs. The findings catalogue turns the
// result into findings; repairs receive parts of it.
//
// The probes only read: they change no file and no setting. They do run short tools (`wine
// --version`, `pgrep`, `lsof`, the Rosetta probe) and wait for them, each with a cut-off, so a tool
// that hangs makes its probe answer the neutral value instead of keeping the diagnosis waiting.
// Nothing fails: whatever cannot be read yields false, 0, absent or an empty list.
//
// collect blocks its thread for as long as the tools and the file work take: run it with
// collectInBackground, or on a thread of the tool pool. It touches no shared state of the app but
// the user-defaults store (the games' launch arguments), which is safe on any thread.
class Probe
{
public:
    // The state of D3DMetal inside the game engine.
    struct D3DMetalState {
        enum class Case {
            incomplete, // its engine library is there, but parts are missing
            absent, // its engine library "libd3dshared.dylib" is not there
            complete, // everything is in place
        };
        Case state = Case::absent;
        QStringList missing; // incomplete only: German item texts, in the order found

        bool operator==(const D3DMetalState&) const = default;
    };

    // The DLSS bridge file of the play prefix does not match the engine's; sizes in bytes.
    struct NvngxStub {
        qint64 actual = 0; // the prefix's copy; 0 when it is missing
        qint64 expected = 0; // the engine's file

        bool operator==(const NvngxStub&) const = default;
    };

    // A shader cache left under an older name of a game's executable.
    struct OrphanedCache {
        QString game; // the game's display name
        QString oldName; // the cache folder's name
        QString oldPath; // its full path
        QString newName; // the game's current executable file name
        double megabytes = 0; // the folder's size in MiB

        bool operator==(const OrphanedCache&) const = default;
    };

    // A harmful launch argument the user stored for a game.
    struct BadArgument {
        QString appID;
        QString name; // the game's display name
        QString argument; // as stored, letter case kept

        bool operator==(const BadArgument&) const = default;
    };

    // One switch the crash guard blocked for one game.
    using CrashBlock = ::CrashBlock;

    // A known failure line found in a recent log.
    struct LogSignature {
        QString id;
        Severity severity = Severity::fine;
        QString title;
        QString explanation;
        QString logName; // the log's file name without its extension ("game-<appID>")
        QString line; // the matching line, trimmed of spaces and tabs, at most 160 characters
        std::optional<Illustration> illustration;
        std::optional<QString> guideID;

        bool operator==(const LogSignature&) const = default;
    };

    // One examination.
    struct Result {
        QString quillfernDir; // the data root
        bool prefixExists = false; // the play prefix holds "system.reg"
        bool hasRosetta = false;
        bool engineRuns = false; // both engines answer `--version` with status 0; false without Rosetta
        qint64 openFileLimit = 0; // soft limit of open files of this process; 0 when unreadable
        qint64 openFileLimitMax = 0; // its hard limit; 0 when unreadable
        QStringList quarantinedPaths; // entries of the engines in the data root carrying the mark
        D3DMetalState d3dMetal;
        std::optional<NvngxStub> nvngxStub;
        int steamProcessCount = 0; // Windows Steam clients in the play prefix
        int orphanedWebhelpers = 0; // web helpers of the play prefix while no client runs; else 0
        bool orphanedWineserver = false; // the play prefix's Wine server runs with no Windows process
        bool webhelperLocked = false; // Steam's web helper in the play prefix is immutable
        bool steamUpdatePending = false; // Steam's bootstrap log shows an update under way
        int fontCount = 0; // .ttf and .ttc files in the prefix's Windows font folder
        int fontsToAdd = 0; // font files the font copy could still add (BottleManager::installableFonts)
        std::optional<qint64> freeGB; // free space of the home volume in whole GiB
        double staleCacheMB = 0; // shader caches of no game with a known executable, in MiB
        QList<OrphanedCache> orphanedCaches;
        QList<BadArgument> badArguments;
        QList<CrashBlock> crashBlocks; // always empty here: the diagnosis engine fills it
        QList<LogSignature> logSignatures;

        bool operator==(const Result&) const = default;
    };

    // Runs every probe in a fixed order and returns the result; blocks the calling thread.
    // - prefix: the play prefix
    // - cxResources: the game engine's Wine folder ("…/Wine Crossover 26.1.0.app/Contents/Resources/wine")
    // - externalDir: its "lib/external" folder
    // - quillfernDir: the data root
    // - logsDir: the app's logs folder
    // - games: the installed Steam games
    // - executableNames: Steam app id to the file name of the game's executable
    static Result collect(const QString& prefix, const QString& cxResources, const QString& externalDir,
        const QString& quillfernDir, const QString& logsDir, const QList<SteamGame>& games,
        const QMap<QString, QString>& executableNames);

    // collect on a thread of the tool pool; the caller is resumed on its own thread.
    static QCoro::Task<Result> collectInBackground(QString prefix, QString cxResources, QString externalDir,
        QString quillfernDir, QString logsDir, QList<SteamGame> games, QMap<QString, QString> executableNames);

    // The processes are looked for by these patterns and SteamApp's for the client and the web
    // helper, always among those that hold a file inside the play prefix.
    //
    // A Wine server as Debian's Wine runs it: the program "wineserver64" (or a "wineserver"
    // launcher), with or without arguments ("-p0" when Wine started it, "--persistent=900
    // --foreground" for the server kept warm).
    static const QString wineServerPattern;
    // Any Windows process: a command line with ".exe" in it. Wine's own services count, so a server
    // kept warm for the next start is not taken for a leftover while they run.
    static const QString windowsProcessPattern;

    // The engines in the data root that exist: the Steam engine's bundle and the game engine's
    // folder. The quarantine check looks through them and its repair clears them, the same set.
    static QStringList engineFolders(const QString& quillfernDir);
    // Every entry in the folders (themselves included, recursively, never into a linked folder)
    // that carries the quarantine mark.
    static QStringList quarantined(const QStringList& folders);

    // Single probes of collect, each on its own; like collect they only read and block their thread.
    // The DLSS bridge file: absent when the prefix's copy has the engine's size or the engine carries
    // only a placeholder.
    static std::optional<NvngxStub> nvngxStub(const QString& prefix, const QString& cxResources);
    // Steam's bootstrap log in the prefix, changed within the last 10 minutes, shows an update under way.
    static bool steamUpdatePending(const QString& prefix);
    // The shader caches of no known game (in MiB) and those left under an older executable name.
    static std::pair<double, QList<OrphanedCache>> cacheState(
        const QList<SteamGame>& games, const QMap<QString, QString>& executableNames);
    // The harmful launch arguments the user stored for these games.
    static QList<BadArgument> badArguments(const QList<SteamGame>& games);
    // The known failures in the last 400 lines of the six newest logs of this folder changed within a
    // day, each once, from the newest log that shows it.
    static QList<LogSignature> logSignatures(const QString& logsDir);
    // How many failure lines are known.
    static qsizetype signatureCount() { return signatures().size(); }

private:
    // One row of the table of known failure lines.
    struct Signature {
        QString id;
        QString needle; // searched for in log lines, letter case significant
        Severity severity = Severity::fine;
        QString title;
        QString explanation;
        std::optional<Illustration> illustration;
        std::optional<QString> guideID;
    };
    static const QList<Signature>& signatures();

    static bool runsVersion(const QString& executable);
    static D3DMetalState d3dMetalState(const QString& cxResources, const QString& externalDir);
    static int countProcesses(const QString& pattern, const QString& prefix);
    static std::optional<QString> tail(const QString& file, int lines);
    static std::optional<qint64> freeDiskGB();
    static double directorySizeMB(const QString& folder);
};
