#pragma once

#include "platform/DetachedProcess.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// Warms the Wine server of the play prefix ahead of time: the first Wine process in a prefix is slow
// because Wine has to start its server and load the prefix. A warm-up starts the game engine's
// `wineserver` in persistent mode (it stays 900 s after its last client) and runs `cmd /c exit` in
// the prefix.
//
// Main thread only. Nothing here reports a failure: a server or command that cannot start, or a
// command that overruns its 30 s, still ends the warm-up in `ready`.
class WinePreheater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // When the last warm-up finished; invalid before the first.
    Q_PROPERTY(QDateTime lastPreheat READ lastPreheat NOTIFY lastPreheatChanged)

public:
    // cold: no warm-up has run; warming: one is under way; ready: one has finished. Never back to
    // cold.
    enum class State { cold, warming, ready };
    Q_ENUM(State)

    static WinePreheater& shared();

    State state() const { return m_state; }
    QDateTime lastPreheat() const { return m_lastPreheat; }

    // Starts a warm-up and returns at once. Does nothing, `state` included, while a warm-up is under
    // way, while a game is being watched, or before both engines are installed.
    void preheat();

    // The quit-time end of the kept server, for the app's quit path. Ending the server ends every
    // Wine process of the prefix (Steam, a running game), so the server this app started is asked
    // once to stop, and forgotten, only when no Windows program other than Wine's own background
    // services runs in the play prefix; otherwise it is left to end by itself 900 s after its last
    // client. The server ends those services with it; no other process is signalled. Never fails.
    QCoro::Task<> stopServerIfIdle();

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

    State m_state = State::cold;
    QDateTime m_lastPreheat;
    std::optional<DetachedProcess> m_serverProcess;
    bool m_isPreheating = false;

    friend class TestWinePreheater;
    friend class TestWinePreheaterWine;
};
