#pragma once

#include "engine/QuillfernError.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>

// The model of the two Wine engines in the data root. The game engine (WineCX, "Spiele-Engine" in
// user texts) runs every Windows process; the Steam engine (a Wine Staging build, "Steam-Engine")
// is only test-started and lends the game engine the libraries it lacks.
//
// Published state changes on the main thread only. Whatever writes into the engine trees runs on
// one background worker, one job after the other, so the window never waits for a copy and two
// jobs never work on the same files at once.
class EngineManager : public QObject
{
    Q_OBJECT
    // An engine operation (set-up or reinstallation) runs; a second one is refused meanwhile.
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    // Download progress of the running operation, 0 to 1; 0 while nothing is measured.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // One German line on the running step, "Fehler: …" after a failure, empty when done.
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    // Both engines are installed (their `bin/wine` files are present).
    Q_PROPERTY(bool isEngineReady READ isEngineReady NOTIFY isEngineReadyChanged)

public:
    static EngineManager& shared();

    bool isWorking() const { return m_isWorking; }
    double progress() const { return m_progress; }
    QString statusMessage() const { return m_statusMessage; }
    bool isEngineReady() const { return m_isEngineReady; }
    // The failure of the last set-up; cleared when a set-up succeeds. Signals lastErrorChanged.
    const std::optional<QuillfernError>& lastError() const { return m_lastError; }

    // Brings the machine from nothing to two working engines: Rosetta, then each engine whose
    // `wine --version` fails is fetched and unpacked, quarantine is removed, the game engine is
    // completed and both engines must start. Reports only through the published state: status
    // lines and progress while it runs, the last line ("Fehler: …" on failure) and lastError at the
    // end. Returns at once, changing nothing, while another set-up runs. Never throws.
    QCoro::Task<> setupEngine();

    // Deletes both engines (not the kept game-engine archive, the D3DMetal stash or GPTK-Wine) and
    // runs the set-up again. Does nothing while a set-up runs. Never throws.
    QCoro::Task<> reinstallEngine();

    // Re-reads which engines are installed: isEngineReady becomes true exactly when both `bin/wine`
    // files exist (presence only; a link counts when its target exists, nothing is started). Also
    // starts the completion of the game engine on the engine worker and does not wait for it;
    // its failures are ignored. Cheap enough for every appearance of the root view.
    void refreshStatus();

    // The game engine's `bin/wine` exists.
    static bool isWineCXReady();

    // Whether the `wine` at this path works: false for anything that is not an executable file
    // (nothing is started then); otherwise `wine --version` must end with status 0 within 15 s
    // (scaled by Timing; a hanging one is terminated). Output goes to the null device, the app's
    // environment is inherited. Never throws. Await it on a thread with an event loop.
    static QCoro::Task<bool> runs(QString wine);

    // `libd3dshared.dylib` lies in the game engine's `lib/external`. Any thread; false without a
    // data root, which it does not create (nor the application-data folder above it).
    static bool isD3DMetalAvailable();

    // Completes the game engine with what it does not carry itself, adding only what is missing:
    // the Steam engine's libraries, the MoltenVK loader link, D3DMetal (transplantD3DMetal), the
    // DLSS entry point and the games category of its bundle. Does nothing without the game
    // engine's `bin/wine`. Throws only what transplantD3DMetal throws; then the DLSS and category
    // steps wait for the next run.
    QCoro::Task<> prepareWineCX();

    // Copies D3DMetal into the game engine from the toolkit import's stash, else from the older
    // toolkit engine, keeps the engine's own DLLs and Unix modules once as "….winecx-orig" and
    // points the Unix modules at the shared D3DMetal library. Throws "Keine D3DMetal-Quelle
    // gefunden …" without a source and a file error when a copy fails (earlier copies stay).
    QCoro::Task<> transplantD3DMetal();

    // Queues `work` on the engine worker behind every job queued before it; the future gives its
    // error, if any, to rethrow on the caller's thread. Whatever changes the engine trees
    // (completion, transplant, deleting an engine, the toolkit import's copies) goes through here
    // so nothing overlaps. Await the future with co_await: waitForFinished() would run a job that
    // has not begun on the waiting thread, ahead of the queue.
    QFuture<std::exception_ptr> engineFileWork(std::function<void()> work);

    // The engine paths below the data root. Each is computed anew on every call and throws the
    // data root's QuillfernError when there is none; questions of presence catch it and answer
    // "absent". No other code spells these paths.
    static QString stagingBundle(); // "Wine Staging.app"
    static QString stagingWineDirectory(); // its "Contents/Resources/wine"
    static QString stagingWine(); // its "bin/wine"
    static QString stagingLibDirectory(); // its "lib"
    static QString wineCXFolder(); // "WineCX", holds the game engine's bundle
    static QString wineCXBundle(); // "WineCX/Wine Crossover 26.1.0.app"
    static QString wineCXInfoPlist(); // its "Contents/Info.plist"
    static QString wineCXWineDirectory(); // its "Contents/Resources/wine"
    static QString wineCXWine(); // its "bin/wine"
    static QString wineCXWineserver(); // its "bin/wineserver"
    static QString wineCXLibDirectory(); // its "lib"
    static QString wineCXExternalDirectory(); // its "lib/external": D3DMetal's place
    static QString wineCXWindowsDirectory(); // its "lib/wine/x86_64-windows"
    static QString wineCXUnixDirectory(); // its "lib/wine/x86_64-unix"
    static QString d3dMetalStashDirectory(); // "D3DMetal-4.0": external, pe-dlls, unixlibs
    static QString toolkitEngineFolder(); // "GPTK-Wine", the older toolkit engine
    static QString toolkitWineDirectory(); // "GPTK-Wine/Game Porting Toolkit.app/Contents/Resources/wine"

    // "<application data>/Quillfern"; absent when the platform cannot name the application-data
    // folder or that folder is missing and cannot be created. Not created here: the first write
    // below it creates it.
    static std::optional<QString> quillfernDirectory();
    // The data root, or a QuillfernError for operations that cannot go on without it.
    static QString requireQuillfernDirectory();
    // "<data root>/Logs", created on every read (a failure to create it is left to the process
    // start that then cannot create its log).
    static std::optional<QString> logsDirectory();
    // "<data root>/Logs/<name>.log", or a QuillfernError without a data root.
    static QString logFile(const QString& name);

    // Tests: publish a state as the engine operations would, each with its change signal.
    void setWorkingForTesting(bool working) { setWorking(working); }
    void setProgressForTesting(double fraction) { setProgress(fraction); }
    void setStatusMessageForTesting(const QString& message) { setStatusMessage(message); }
    void setLastErrorForTesting(std::optional<QuillfernError> error) { setLastError(std::move(error)); }
    void setEngineReadyForTesting(bool ready) { setEngineReady(ready); }
    // Tests: run one step of the set-up on its own (see download, extract, removeQuarantine).
    QCoro::Task<> downloadForTesting(QUrl url, QString destination, std::optional<QByteArray> sha256)
    {
        return download(std::move(url), std::move(destination), std::move(sha256));
    }
    QCoro::Task<> extractForTesting(QString archive, QString into, QString name)
    {
        return extract(std::move(archive), std::move(into), std::move(name));
    }
    QCoro::Task<> removeQuarantineForTesting() { return removeQuarantine(); }

signals:
    void isWorkingChanged();
    void progressChanged();
    void statusMessageChanged();
    void isEngineReadyChanged();
    void lastErrorChanged();

private:
    EngineManager();
    ~EngineManager() override;

    // The engine operations (download, unpacking, set-up, reinstallation) publish through these.
    void setWorking(bool working);
    void setProgress(double fraction);
    void setStatusMessage(const QString& message);
    void setLastError(std::optional<QuillfernError> error);
    void setEngineReady(bool ready);

    // The set-up after isWorking has been raised: everything from creating the data root on.
    QCoro::Task<> performSetup();
    // One engine each: status line, download (the game engine's archive only when none is kept),
    // unpacking. Throw the failure.
    QCoro::Task<> installStagingWine();
    QCoro::Task<> installWineCX();

    // Fetches `url` to `destination` in up to three attempts with pauses of 6 and 9 s, publishing
    // progress and the retry lines; throws the three-attempts error (guide "engine-download").
    // With a SHA-256 an archive that does not match counts as a failed attempt.
    QCoro::Task<> download(QUrl url, QString destination, std::optional<QByteArray> sha256);

    // Unpacks `archive` with tar into a temporary ".entpacken-…" folder in the data root and moves
    // its top-level entries into `into`, replacing what is there. A tar failure deletes the archive
    // and throws "Die <name> ließ sich nicht entpacken …" (log "entpacken"); so does a tree that is
    // not safe to place. The temporary folder is gone on every way out.
    QCoro::Task<> extract(QString archive, QString into, QString name);

    // Removes the quarantine attribute from the engines and the D3DMetal sources that exist, with
    // xattr on the engine worker; every failure is ignored.
    QCoro::Task<> removeQuarantine();

    // The completion a status refresh asks for, queued without waiting. Skipped while one is still
    // queued and has not begun: that one will see the files as they are then.
    void queueCompletion();

    bool m_isWorking = false;
    double m_progress = 0;
    QString m_statusMessage;
    bool m_isEngineReady = false;
    std::optional<QuillfernError> m_lastError;

    std::atomic<int> m_queuedCompletions {0};
    QThreadPool m_engineWorker; // one thread: jobs run in the order they were queued
};
