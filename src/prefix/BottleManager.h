#pragma once

#include "engine/ProcessRunner.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// The prefix manager: the folder every Wine prefix lives in, the environment of every Wine process
// that runs in a prefix, and the repairs that keep a prefix usable (fonts, the DLSS bridge).
//
// The play prefix, where Steam and every game run, is always "<Bottles>/SteamGames".
//
// Main thread only. File work here is a handful of small copies and runs synchronously; Wine runs
// are awaited through the process runner.
class BottleManager : public QObject
{
    Q_OBJECT

public:
    using Environment = ProcessRunner::Environment;

    static BottleManager& shared();

    // "<data root>/Bottles", created with every missing folder above it on every read (a failure to
    // create it is left to whoever then writes there). Throws the data root's QuillfernError when
    // there is none.
    static QString bottlesDir();

    // The common environment of a prefix's Wine processes: this app's environment without the
    // development variables, then WINEPREFIX, WINEDEBUG "-all", WINEMSYNC "0", WINEESYNC "1", the
    // library fallback path over both engines (game engine's lib/external and lib, then the Steam
    // engine's lib) and the keyboard shim. Without a data root the fallback path is left out.
    static Environment baseEnvironment(const QString& prefix);

    // The base environment plus the graphics switches: ROSETTA_ADVERTISE_AVX, the D3DMetal backend
    // when the settings choose it and it is installed, then the settings' graphics variables for
    // the game `appID` (none when no game is concerned), which replace WINEDLLOVERRIDES.
    static Environment cxEnvironment(const QString& prefix, const std::optional<QString>& appID);

    // Copies the common Windows fonts into the prefix's drive_c/windows/Fonts: the system's
    // supplemental fonts where it has them, then Tahoma and Tahoma Bold from the game engine. A file
    // already there is never replaced. Never fails; what cannot be copied is left out.
    static void installFonts(const QString& prefix);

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

private:
    BottleManager();

    // "<Bottles>/SteamGames".
    static QString playHost();

    // Points the NGX loader at C:\windows\system32 under both spellings of the vendor's key, when
    // the play prefix has an nvngx.dll. Log "ngx-registry"; never fails.
    QCoro::Task<> registerNGXCore();

    friend class TestBottleManager;
    friend class TestBottleManagerWine;
};
