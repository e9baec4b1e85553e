#pragma once

#include <QObject>

// The first-run set-up: turns a fresh installation into a usable one. So far it answers the one
// question the root view asks, whether the installation is usable; the set-up sequence itself
// (Rosetta, engines, program prefix, Steam client) and the onboarding that drives it come later.
// Main thread only.
class FirstRunSetup : public QObject
{
    Q_OBJECT
    // The user chose to go on without the Steam client. Stored as "setup.steamDeferred"; absent
    // or not a Bool counts as true, so a fresh installation runs no Steam step.
    Q_PROPERTY(bool steamDeferred READ steamDeferred CONSTANT)

public:
    static FirstRunSetup& shared();

    bool steamDeferred() const { return m_steamDeferred; }

    // The installation is usable: both engines are installed, the program prefix has been created
    // (its system.reg exists), and the Steam step is deferred, switched off by the configuration,
    // or done (the client is installed). Tested in this order; later tests are skipped once one
    // fails. A plain read without side effects.
    bool isComplete() const;

    // Tests: reads the store again, as a new process would.
    void reloadForTesting();

private:
    FirstRunSetup();

    bool m_steamDeferred = true;
};
