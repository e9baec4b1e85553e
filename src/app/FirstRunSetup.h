#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The first-run set-up: turns a fresh installation into a usable one. It runs, in a fixed order,
// what every later feature needs: Rosetta, the two Wine engines, the program prefix and, unless it
// is postponed or switched off, the Windows Steam client in the play prefix. It publishes which
// step it is on, whether it runs and how it failed, so the onboarding can show progress and offer
// a retry; the root view asks it whether the installation is usable.
//
// Main thread only. The Rosetta probe is the only work this model sends off the main thread; the
// other steps manage their own background work.
class FirstRunSetup : public QObject
{
    Q_OBJECT

public:
    // Steps compare by their order: an earlier step is a smaller value.
    enum class Step { rosetta = 0, engine = 1, environment = 2, steam = 3, done = 4 };
    Q_ENUM(Step)

private:
    // The step the set-up is on or failed at; done after a successful run or after deferSteam.
    Q_PROPERTY(Step currentStep READ currentStep NOTIFY currentStepChanged)
    // From the start of run until it returns.
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    // The German message of the last failed run, and the troubleshooting guide it named.
    Q_PROPERTY(std::optional<QString> failure READ failure NOTIFY failureChanged)
    Q_PROPERTY(std::optional<QString> failureGuideID READ failureGuideID NOTIFY failureChanged)
    // The user chose to go on without the Steam client. Stored as "setup.steamDeferred"; absent
    // or not a Bool counts as true, so a fresh installation runs no Steam step. Only an explicit
    // false in the store lets the Steam step run.
    Q_PROPERTY(bool steamDeferred READ steamDeferred NOTIFY steamDeferredChanged)

public:
    static FirstRunSetup& shared();

    // Every step in order, done last.
    static QList<Step> allSteps();
    // What the install page shows for a step.
    static QString title(Step step);
    static QString detail(Step step);

    Step currentStep() const { return m_currentStep; }
    bool isRunning() const { return m_isRunning; }
    const std::optional<QString>& failure() const { return m_failure; }
    const std::optional<QString>& failureGuideID() const { return m_failureGuideID; }
    bool steamDeferred() const { return m_steamDeferred; }

    // The installation is usable: both engines are installed, the program prefix has been created
    // (its system.reg exists), and the Steam step is deferred, switched off by the configuration,
    // or done (the client is installed). Tested in this order; later tests are skipped once one
    // fails. A plain read without side effects.
    bool isComplete() const;

    // The last run failed on the Steam step while the engines are ready: the user may go on
    // without Steam.
    bool steamStepFailed() const;

    // Runs the sequence: Rosetta (installed when missing, log "rosetta.log"); the engines, set up
    // when they are not ready or the game engine's wine does not start; the program prefix (with
    // the Steam client feature on, the play prefix is prepared beside it; its failure does not
    // stop the run and is met again by the main window); the Steam client when it is neither
    // deferred nor switched off. Every outcome is published: a
    // failure stops the run on its step with `failure` set (a QuillfernError's message and guide,
    // any other error's description), and nothing done before it is undone. A call while a run is
    // under way returns at once and changes nothing. Never throws.
    QCoro::Task<> run();

    // Gives up the Steam step for good: stores "setup.steamDeferred" as true, clears the failure,
    // moves to done and has the engine manager read the engines again, so the root view decides
    // on fresh facts. Offered after a failed run, when no run is under way.
    void deferSteam();

    // Tests: reads the store again and starts idle, as a new process would.
    void reloadForTesting();

signals:
    void currentStepChanged();
    void isRunningChanged();
    void failureChanged();
    void steamDeferredChanged();

private:
    FirstRunSetup();

    // The Steam client is wanted: not deferred, and the configuration does not switch it off.
    bool steamWanted() const;
    QCoro::Task<> performSteps();
    void setCurrentStep(Step step);
    void setRunning(bool running);
    void setFailure(std::optional<QString> message, std::optional<QString> guideID);

    Step m_currentStep = Step::rosetta;
    bool m_isRunning = false;
    std::optional<QString> m_failure;
    std::optional<QString> m_failureGuideID;
    bool m_steamDeferred = true;
};
