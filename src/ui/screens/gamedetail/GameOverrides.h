#pragma once

#include "planning/GPUIdentity.h"
#include "planning/TranslationPlan.h"
#include "planning/TuningProfile.h"
#include "steam/GameFingerprint.h"
#include "steam/RenderAPI.h"

#include <QString>
#include <QWidget>

#include <optional>

class AdvancedSection;
class CheckToggle;
class QComboBox;
class QVBoxLayout;
class TextField;

// The per-game choices of the detail sheet that change how one game starts: pickers for the
// graphics API, the graphics card the game is told about and the tuning profile, each with an
// automatic entry (none: the planner or the global setting decides), and the switch that starts
// the game through the Steam client. Every change is stored at once under the game's keys; a
// picker change then asks for a new plan (planChangeRequested), the switch does not (the plan does
// not depend on it). Nothing is applied to a running game: the next launch reads the same keys.
//
// A picker reacts to every change of its value after it is shown, also one made by the sheet (the
// reset), never to the value it starts with.
class OverrideControls : public QWidget
{
    Q_OBJECT

public:
    struct Choices {
        std::optional<RenderAPI> api;
        std::optional<GPUIdentity> identity;
        std::optional<TuningProfile> profile;
        bool viaSteam = true;
    };

    OverrideControls(const QString& appID, const Choices& choices, const TranslationPlan& plan,
        const GameFingerprint& fingerprint, QWidget* parent = nullptr);

    const Choices& choices() const { return m_choices; }
    // Sets the controls as the user would; each changed one stores its value (and asks for a plan).
    void setChoices(const Choices& choices);
    // The automatic entries name what the plan and the global settings decide now; the API picker
    // offers the fingerprint's APIs.
    void follow(const TranslationPlan& plan, const GameFingerprint& fingerprint);

    QComboBox* apiPicker() const { return m_api; }
    QComboBox* identityPicker() const { return m_identity; }
    QComboBox* profilePicker() const { return m_profile; }
    CheckToggle* viaSteamSwitch() const { return m_viaSteam; }

signals:
    void planChangeRequested();

private:
    QString m_appID;
    Choices m_choices;
    QList<RenderAPI> m_offeredAPIs;
    QComboBox* m_api;
    QComboBox* m_identity;
    QComboBox* m_profile;
    CheckToggle* m_viaSteam;
};

// The game's extra launch arguments in a collapsible section ("ui.expanded.gameargs"), with the
// game's executable and the state of its shader cache. The field's text is stored exactly as typed
// when the user submits it with Return (also the empty text), and then a new plan is asked for;
// typing alone stores nothing, though the closed section's summary already shows the text. The
// arguments reach the game as a list of words split at blanks, never through a shell.
class ArgumentsSection : public QWidget
{
    Q_OBJECT

public:
    ArgumentsSection(
        const QString& appID, const QString& arguments, const GameFingerprint& fingerprint, QWidget* parent = nullptr);

    QString text() const;
    // Shows a text without storing it (the sheet's reset empties the field).
    void setText(const QString& text);
    void follow(const GameFingerprint& fingerprint);

    AdvancedSection* section() const { return m_section; }
    TextField* field() const { return m_field; }

    // "Shader-Zwischenspeicher: 13 MB (leer)".
    static QString cacheLine(double megabytes, int level);
    static QString levelWord(int level);
    static QString levelExplanation(int level);

signals:
    void submitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void submit();
    void updateSummary();

    QString m_appID;
    AdvancedSection* m_section;
    TextField* m_field;
    QWidget* m_executable = nullptr;
    QVBoxLayout* m_content;
};
