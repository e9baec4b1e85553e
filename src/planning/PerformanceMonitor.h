#pragma once

#include <QObject>

// The play-session monitor: watches the game that runs and measures the session. So far it only
// tells whether a game is being watched, which other parts wait for before they put load on the
// machine.
class PerformanceMonitor : public QObject
{
    Q_OBJECT
    // A game is being watched; false before any session.
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    static PerformanceMonitor& shared();

    bool isRunning() const { return m_isRunning; }

signals:
    void isRunningChanged();

private:
    PerformanceMonitor();

    // Raised when a session starts and cleared when it ends.
    void setRunning(bool running);

    bool m_isRunning = false;

    friend class TestWinePreheater;
    friend class TestMainWindow;
};
