#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Whether the window shows the first-run setup as running. A run that fails at once (offline, the
// engine download refused within milliseconds) would never be seen, and "Erneut versuchen" would
// look dead; so a run, once started, shows as running for at least a moment before its failure
// shows anew. The onboarding's install page and footer both follow this instead of the setup.
class ShownSetupRun : public QObject
{
    Q_OBJECT

public:
    static constexpr double leastSeconds = 1.0;

    static ShownSetupRun& shared();

    // The setup runs, or ran moments ago and is still shown running.
    bool isRunning() const;

    // Tests: forget a run still being shown.
    void resetForTesting();

signals:
    void changed();

private:
    ShownSetupRun();
    void follow();

    QElapsedTimer m_since;
    QTimer m_hold;
};
