#pragma once

#include "app/FirstRunSetup.h"
#include "ui/screens/onboarding/SetupStepRow.h"

#include <QMap>
#include <QWidget>

class AnimatedValue;
class Card;
class DesignButton;
class EntranceEffect;
class IndeterminateBar;
class ProgressLine;
class TextLabel;

// The onboarding's fourth page: the first-run set-up as a list of its four steps (Rosetta, engine,
// environment, Steam; the Steam row always, also when that step is postponed or switched off),
// with a progress bar and a status line while it runs and, after a failure, the failure with a
// link to the matching help page. It starts nothing: the onboarding's footer does. Everything it
// shows follows the set-up, the engine manager and the Steam client model.
class InstallPage : public QWidget
{
    Q_OBJECT

public:
    explicit InstallPage(QWidget* parent = nullptr);

    // The line under the progress bar: the engine manager's status when it has one, else the
    // Steam client's activity when there is one (an empty one too), else the current step's
    // detail.
    static QString statusText();
    // A row's mark: done once the set-up is done and for every step before the current one;
    // the current step is active while the set-up runs; everything else is pending.
    static SetupStepRow::State stateFor(FirstRunSetup::Step step);
    // Opens the help page for the failure: its guide's page (the engine download's when the
    // failure names none), or the general help page when no such guide exists.
    static void openHelp();

    SetupStepRow* row(FirstRunSetup::Step step) const { return m_rows.value(step); }
    QString title() const;
    QString subtitle() const;
    // The running section (progress and status) and the failure card are shown.
    bool showsProgress() const;
    bool showsFailure() const;
    // The progress bar has a value (the engine download reports one).
    bool showsDeterminateProgress() const;
    QString shownStatus() const;
    QString shownFailure() const;
    bool showsSteamHint() const;

private:
    void refresh();
    void refreshStatus();

    TextLabel* m_title;
    TextLabel* m_subtitle;
    QMap<FirstRunSetup::Step, SetupStepRow*> m_rows;
    QWidget* m_running;
    AnimatedValue* m_runningPresence;
    EntranceEffect* m_runningEntrance;
    ProgressLine* m_progress;
    IndeterminateBar* m_indeterminate;
    TextLabel* m_status;
    AnimatedValue* m_statusFade;
    Card* m_failureCard;
    AnimatedValue* m_failurePresence;
    EntranceEffect* m_failureEntrance;
    TextLabel* m_failureText;
    TextLabel* m_steamHint;
};
