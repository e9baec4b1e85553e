#pragma once

#include "planning/BenchmarkStore.h"
#include "planning/PlayMeasurement.h"
#include "planning/RenderCost.h"
#include "planning/TranslationPlan.h"
#include "steam/GameFingerprint.h"

#include <QMap>
#include <QSet>
#include <QWidget>

#include <optional>

class CheckToggle;
class DesignButton;
class MeasurementResultRow;
class NoteRow;
class QVBoxLayout;
class RenderCostRow;
class Section2;
class StatusDot;
class TextLabel;

// What was measured of one game on this machine, in its detail sheet: the median frame rate of
// every configuration played, a warning when the one played last is clearly slower than the best,
// self-tuning with its switch and its notes, and the costly engine features of the game — those
// switched off by themselves and those worth a trial, with the trial button and its verdict.
//
// It reads the measurements store, self-tuning and the game's trial set. It writes only
// "selftuning.enabled" (its switch), the game's self-tuning state ("Von vorn ausprobieren") and
// the game's trial set. It redraws when the store records a session, reads the trial set again
// each time it comes on screen, and takes no room while there is nothing to show.
//
// Main thread only.
class MeasurementSection : public QWidget
{
    Q_OBJECT

public:
    MeasurementSection(const QString& appID, const GameFingerprint& fingerprint, const TranslationPlan& plan,
        QWidget* parent = nullptr);

    // False when the game has no measurement, nothing switched off and nothing worth a trial.
    static bool showsAnything(const QString& appID, const GameFingerprint& fingerprint, const TranslationPlan& plan);

    // Reads the store, self-tuning and the trial set again and redraws.
    void refresh();

    const QSet<QString>& trials() const { return m_trials; }
    bool tuningEnabled() const { return m_tuningEnabled; }
    bool isMeasurable() const { return m_measurable; }

    // "Ausprobieren" / "Nicht mehr" on a feature: adds it to the game's trial set or takes it out.
    void toggleTrial(const RenderCost& cost);
    // "Von vorn ausprobieren".
    void restartTuning();

    Section2* section() const { return m_section; }
    CheckToggle* tuningSwitch() const { return m_switch; }
    StatusDot* tuningDot() const { return m_dot; }
    QList<MeasurementResultRow*> resultRows() const;
    QList<RenderCostRow*> costRows() const { return m_costRows; }

    // "3 Sitzungen ausgewertet, 2 Einstellungen verglichen", or the line about what was switched
    // off when nothing was measured yet.
    static QString subtitle(const QList<ConfigurationResult>& results);
    static QString regressionText(const BenchmarkStore::Regression& regression);
    // The best median of the results; 1 when there is none or none above 0, so that the bars
    // keep a scale.
    static double peak(const QList<ConfigurationResult>& results);

    // What a trial of the feature brought: the configuration `signature` (which must carry the
    // feature's console variable) against the same one without it, each measured at least twice.
    // None while either side is missing, and none when the side without the feature ran at 0
    // frames per second or less, where no gain can be told.
    static std::optional<QString> verdict(
        const RenderCost& cost, const QString& signature, const QList<ConfigurationResult>& results);
    std::optional<QString> verdict(const RenderCost& cost) const;

    // The configuration key without one console variable: the "cv:" piece loses every entry equal
    // to `cvar` and goes away when none is left; empty pieces are dropped, the rest stays in order.
    static QString signature(const QString& signature, const QString& cvar);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showResults(const QList<ConfigurationResult>& results);
    void showTuning();
    void showTuningSwitch();
    void showCostRows();

    QString m_appID;
    GameFingerprint m_fingerprint;
    TranslationPlan m_plan;
    QList<RenderCost> m_disabled;
    QList<RenderCost> m_testing;
    bool m_measurable;
    QSet<QString> m_trials;
    bool m_tuningEnabled;
    // Hidden by refresh because there was nothing to show.
    bool m_hiddenEmpty = false;

    Section2* m_section;
    NoteRow* m_regression = nullptr;
    QVBoxLayout* m_regressionSlot;
    QWidget* m_comparison;
    QVBoxLayout* m_comparisonLayout;
    QMap<QString, MeasurementResultRow*> m_rows;
    NoteRow* m_noMeasurement;
    QWidget* m_tuning = nullptr;
    StatusDot* m_dot = nullptr;
    CheckToggle* m_switch = nullptr;
    TextLabel* m_tuningText = nullptr;
    QVBoxLayout* m_tuningNotes = nullptr;
    QWidget* m_tuningNotesContent = nullptr;
    DesignButton* m_restart = nullptr;
    QList<RenderCostRow*> m_costRows;
};
