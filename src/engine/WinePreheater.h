#pragma once

#include "platform/DetachedProcess.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Warms the Wine server of the play prefix ahead of time: the first Wine process in a prefix is slow
// because Wine has to start its server and load the prefix. A warm-up starts the game engine's
// `wineserver` in persistent mode (it stays 900 s after its last client) and runs `cmd /c exit` in
// the prefix.
//
// Only one server runs per prefix: when another still holds it (the short-lived server of a
// preparation that has just run Wine), the kept one ends at once, so the warm-up waits up to 15 s
// for that one to end and starts the kept one again.
//
// Main thread only. Nothing here reports a failure; a warm-up that ends without a running kept
// server (it could not start, or another server stayed) leaves `state` at `cold`.
//
// The play prefix and the watched game belong to the layers above the engine: the prefix manager
// and the monitor tell the warm-up of them through the two setters below when they are made.
class WinePreheater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // When the last warm-up that kept a server finished; invalid before the first.
    Q_PROPERTY(QDateTime lastPreheat READ lastPreheat NOTIFY lastPreheatChanged)

public:
    // cold: no kept server from a warm-up (none has run, or the last one could not keep one);
    // warming: one is under way; ready: the last one finished with the kept server running.
    enum class State { cold, warming, ready };
    Q_ENUM(State)

    static WinePreheater& shared();

    State state() const { return m_state; }
    QDateTime lastPreheat() const { return m_lastPreheat; }

    // Starts a warm-up and returns at once. Does nothing, `state` included, while a warm-up is under
    // way, while a game is being watched, or before both engines are installed.
    void preheat();

    // The play prefix's folder (throws without a data root) and the environment of a Wine run in it
    // that shows nothing. Until they are set, a warm-up has no prefix and ends cold.
    using PrefixPath = std::function<QString()>;
    using QuietEnvironment = std::function<QMap<QString, QString>(const QString& prefix)>;
    void setPlayPrefix(PrefixPath prefix, QuietEnvironment environment);
    // Whether a game is being watched now; until it is set, none is.
    void setGameWatched(std::function<bool()> watched);

    // The quit-time end of the kept server, for the app's quit path. Ending the server ends every
    // Wine process of the prefix (Steam, a running game), so the server this app started is asked
    // once to stop, and forgotten, only when no Windows program other than Wine's own background
    // services runs in the play prefix, however it was started; otherwise it is left to end by itself 900 s after its last
    // client. The server ends those services with it; no other process is signalled. Never fails.
    QCoro::Task<> stopServerIfIdle();

    // The persistent server the warm-ups started and keep (used again while it runs); none before
    // the first start and after stopServerIfIdle asked it to stop.
    const std::optional<DetachedProcess>& serverProcess() const { return m_serverProcess; }
    // Whether a warm-up is under way (the guard preheat raises before it returns).
    bool isPreheating() const { return m_isPreheating; }
    // Tests: forgets every warm-up, as a new process would, without signals; a kept server is left
    // running.
    void resetForTesting()
    {
        m_state = State::cold;
        m_lastPreheat = {};
        m_isPreheating = false;
        m_serverProcess.reset();
    }

signals:
    void stateChanged();
    void lastPreheatChanged();

private:
    WinePreheater();

    void setState(State state);
    // The warm-up after `preheat` has raised the guard.
    QCoro::Task<> warmUp();
    // Starts the persistent server unless the one started before still runs.
    void startPersistentServer(const QString& wineserver, const QMap<QString, QString>& environment);
    // The trivial Windows command that loads the prefix into the server (30 s at most).
    QCoro::Task<> runCommand(const QString& wine, const QMap<QString, QString>& environment);
    // Waits for the prefix's running server to end; false when it still runs after the limit.
    QCoro::Task<bool> waitForOtherServer(const QString& wineserver, const QMap<QString, QString>& environment);
    // The kept server started by a warm-up still runs.
    bool serverRuns() const;

    State m_state = State::cold;
    QDateTime m_lastPreheat;
    std::optional<DetachedProcess> m_serverProcess;
    bool m_isPreheating = false;
    PrefixPath m_playPrefix;
    QuietEnvironment m_quietEnvironment;
    std::function<bool()> m_gameWatched;
};
