#pragma once

#include "steam/GameEngineKind.h"
#include "steam/RenderAPI.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

struct GameFingerprint;

// An engine feature that costs far more under the translation to Metal than on a Windows graphics
// card, with the console variable that switches it off and the evidence for its cost. The
// catalogue is fixed; the planner switches off what measurements proved expensive, self-tuning and
// advice offer trials of what nobody has measured yet.
struct RenderCost {
    // The gain at which a measured feature is switched off without asking.
    static constexpr double automaticGain = 1.2;

    // Why the cost is believed: frame rates with the feature on and off on a named game, or only a
    // reason.
    struct Evidence {
        struct Measured {
            double before = 0; // frames per second with the feature on
            double after = 0; // … and off
            QString game;
            bool operator==(const Measured&) const = default;
        };
        struct Reasoned {
            QString reason;
            bool operator==(const Reasoned&) const = default;
        };

        std::variant<Measured, Reasoned> value;

        static Evidence measured(double before, double after, QString game);
        static Evidence reasoned(QString reason);

        const Measured* asMeasured() const { return std::get_if<Measured>(&value); }
        const Reasoned* asReasoned() const { return std::get_if<Reasoned>(&value); }

        // "gemessen an Satisfactory: 3.4 → 48.8 Bilder/s (14.4×)" with a decimal point whatever
        // the locale, or "begründet, aber ungemessen — <reason>".
        QString summary() const;
        // Measured with a positive frame rate before, and at least `automaticGain` times that after.
        bool showsLargeGain() const;

        bool operator==(const Evidence&) const = default;
    };

    QString id; // stable; also names trials and experiments
    GameEngineKind engine = GameEngineKind::unknown;
    QString displayName;
    QString explanation;
    QString visualCost; // what the picture loses without the feature
    QString cvar; // the console-variable assignment that switches it off
    std::optional<RenderAPI> requiresAPI; // none: every API
    Evidence evidence;

    bool operator==(const RenderCost&) const = default;

    // The catalogue, in its fixed order.
    static const QList<RenderCost>& all();
    // The entries of the fingerprint's engine that exist with `api`, in catalogue order.
    static QList<RenderCost> candidates(const GameFingerprint& fingerprint, RenderAPI api);
    // The candidates whose cost is only reasoned.
    static QList<RenderCost> worthTesting(const GameFingerprint& fingerprint, RenderAPI api);
    // The candidates measured to gain at least 1.2 times the frame rate when switched off.
    static QList<RenderCost> automaticallyDisabled(const GameFingerprint& fingerprint, RenderAPI api);
};
