#pragma once

#include "planning/Advice.h"
#include "planning/TranslationPlan.h"
#include "prefix/SteamGame.h"
#include "steam/GameFingerprint.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// What could be improved for one game, drawn from the advisor: one card per piece of advice with
// its evidence, the proposed change and, where Quillfern can make the change itself, an
// "Übernehmen" button. A pressed button makes the change at once, replaces the card with a
// confirmation row and calls `changed` (the detail sheet rebuilds its plan).
//
// Which advice was applied is remembered only while the section lives: reopening the sheet offers
// an advice again whose condition still holds. The advice is computed afresh whenever the inputs
// change and whenever the measurements store records a session. Takes no room while there is
// neither advice nor an applied one.
class AdviceSection : public QWidget
{
    Q_OBJECT

public:
    AdviceSection(const SteamGame& game, const std::optional<GameFingerprint>& fingerprint,
        const std::optional<TranslationPlan>& plan, std::function<void()> changed, QWidget* parent = nullptr);

    void setInputs(const std::optional<GameFingerprint>& fingerprint, const std::optional<TranslationPlan>& plan);

    // The advisor's advice without the applied ones, in its order.
    QList<Advice> advice() const;
    // Advice id → its change text, for every advice applied here.
    const QMap<QString, QString>& applied() const { return m_applied; }

    // What "Übernehmen" on the advice does: apply it, record it, tell the host.
    void apply(const Advice& advice);

private:
    void refresh();
    QWidget* card(const Advice& advice, QWidget* parent);
    QWidget* doneRow(const QString& change, QWidget* parent);

    SteamGame m_game;
    std::optional<GameFingerprint> m_fingerprint;
    std::optional<TranslationPlan> m_plan;
    std::function<void()> m_changed;
    QMap<QString, QString> m_applied;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    // The ids shown at the last drawing; a card not among them comes in with its transition.
    std::optional<QSet<QString>> m_shownIDs;
    QSet<QString> m_shownDone;
    QMap<QString, QPointer<QWidget>> m_cards;
    bool m_leaving = false;
};
