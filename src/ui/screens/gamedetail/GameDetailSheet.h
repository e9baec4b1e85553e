#pragma once

#include "planning/TranslationPlan.h"
#include "prefix/SteamGame.h"
#include "steam/GameFingerprint.h"
#include "ui/screens/gamedetail/GameOverrides.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class AdviceSection;
class DesignButton;
class GameArtworkView;
class LearnedSection;
class PlanSection;
class QVBoxLayout;
class TextLabel;

// The per-game sheet of the main window: how Quillfern will start one Steam game and what the user
// can change about that. It fingerprints the game, builds the launch plan exactly as a launch
// would, and shows advice, the plan, the measurements, what earlier sessions taught, the per-game
// overrides and the launch arguments. "Spielen" closes the sheet first and then calls `play` (the
// main window's play action for the game); "Fertig" and Return close it.
//
// When the sheet is first shown it reads the game's stored choices and rebuilds: the fingerprint
// (the cached one while it is current, else a fresh scan that the game library stores), then the
// plan. Until both are there the body says that the game is being examined. Every change is stored
// the moment it is made (nothing is saved on closing) and is followed by a rebuild, except the
// via-Steam switch, on which the plan does not depend. Rebuilds are neither serialised nor
// cancelled; the last one to finish is shown. A rebuild still running when the sheet closes writes
// nothing into it.
//
// Main thread only. The sheet owns no model; it writes nothing but the game's own keys.
class GameDetailSheet : public QDialog
{
    Q_OBJECT

public:
    GameDetailSheet(const SteamGame& game, std::function<void()> play, QWidget* parent = nullptr);

    const SteamGame& game() const { return m_game; }
    const std::optional<GameFingerprint>& fingerprint() const { return m_fingerprint; }
    const std::optional<TranslationPlan>& plan() const { return m_plan; }

    // Starts a rebuild in a task of its own and returns at once.
    void rebuild();
    // "Spielen": closes the sheet, then starts the game.
    void play();
    // "Eigene Einstellungen zurücksetzen": removes the game's own settings, puts every control back
    // to automatic and rebuilds.
    void resetOverrides();

    AdviceSection* adviceSection() const { return m_advice; }
    PlanSection* planSection() const { return m_planSection; }
    LearnedSection* learnedSection() const { return m_learned; }
    OverrideControls* overrideControls() const { return m_overrides; }
    ArgumentsSection* argumentsSection() const { return m_arguments; }

    void done(int result) override;

signals:
    // A rebuild has put its fingerprint and plan into the sheet.
    void rebuilt();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<> runRebuild(QPointer<GameDetailSheet> sheet, SteamGame game);
    void load();
    void showState();
    void buildBody();
    void updateBody();
    void updateHeader();
    void updateFooter();
    void updateMeasurements();

    SteamGame m_game;
    std::function<void()> m_play;
    bool m_loaded = false;
    bool m_closed = false;
    std::optional<GameFingerprint> m_fingerprint;
    std::optional<TranslationPlan> m_plan;
    // The stored choices as the load read them; the controls start from them.
    OverrideControls::Choices m_choices;
    QString m_extraArguments;

    GameArtworkView* m_artwork;
    TextLabel* m_summary;
    TextLabel* m_pipeline;
    DesignButton* m_reset;
    QVBoxLayout* m_body;
    QWidget* m_placeholder = nullptr;
    AdviceSection* m_advice = nullptr;
    PlanSection* m_planSection = nullptr;
    QVBoxLayout* m_measurementSlot = nullptr;
    QWidget* m_measurements = nullptr;
    LearnedSection* m_learned = nullptr;
    OverrideControls* m_overrides = nullptr;
    ArgumentsSection* m_arguments = nullptr;
};
