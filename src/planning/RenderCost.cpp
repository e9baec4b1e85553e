/*
 * Holds a fixed catalogue of costly engine features and filters it for one game and graphics API.
 * Evidence is either a pair of measured frame rates or a bare reason, and that difference steers
 * the selection: a first filter matches engine and API, then one list keeps the reasoned entries
 * and another the measured ones with a large gain. An entry measured without a large gain
 * therefore shows up among the candidates but in neither narrower list.
 */
#include "planning/RenderCost.h"

#include "platform/Format.h"
#include "steam/GameFingerprint.h"

// The order of the two rates carries the meaning: first with the feature on, then with it off.
// Swapped, a gain would read as a loss and the feature would stay on.
RenderCost::Evidence RenderCost::Evidence::measured(double before, double after, QString game)
{
    return Evidence {Measured {before, after, std::move(game)}};
}

RenderCost::Evidence RenderCost::Evidence::reasoned(QString reason)
{
    return Evidence {Reasoned {std::move(reason)}};
}

QString RenderCost::Evidence::summary() const
{
    if (const Measured* m = asMeasured()) {
        // A rate of zero before would make the division meaningless, so the factor is then shown
        // as 0.0.
        const double factor = m->before > 0 ? m->after / m->before : 0;
        // The arg overload with several strings fills all places in one pass, so a game name that
        // itself contains a marker such as %2 is not substituted again.
        return QStringLiteral("gemessen an %1: %2 → %3 Bilder/s (%4×)")
            .arg(m->game, Format::fixed(m->before, 1), Format::fixed(m->after, 1), Format::fixed(factor, 1));
    }
    // The variant has just two alternatives, so when the measured one is not held the reasoned one
    // is, and the pointer can be dereferenced.
    return QStringLiteral("begründet, aber ungemessen — ") + asReasoned()->reason;
}

bool RenderCost::Evidence::showsLargeGain() const
{
    const Measured* m = asMeasured();
    // The checks run left to right, so neither a null pointer nor a zero rate reaches the
    // division. 48.8 / 3.4 is about 14.4 and passes the threshold of 1.2; 46.5 / 48.8 is about
    // 0.95 and does not.
    return m && m->before > 0 && m->after / m->before >= automaticGain;
}

const QList<RenderCost>& RenderCost::all()
{
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid. The evidence of an entry is what decides its treatment: replacing a reason with
    // rates that reach the threshold moves the feature from the trials to those switched off
    // without asking.
    static const QList<RenderCost> catalogue = {
        RenderCost {
            QStringLiteral("ue5.nanite"),
            GameEngineKind::unreal5,
            QStringLiteral("Nanite"),
            QStringLiteral(
                "Unreals Geometriesystem berechnet die Sichtbarkeit einzelner Dreiecke in Compute-Shadern, "
                "mit atomaren Operationen auf sehr großen Puffern. Genau diese Art Arbeit kostet über Apples "
                "Übersetzung ein Vielfaches dessen, was sie auf einer Grafikkarte kostet — der mit Abstand "
                "teuerste Posten, der hier gemessen wurde."),
            QStringLiteral("Objektkanten in der Ferne werden etwas gröber. Im Spiel kaum zu bemerken, solange man "
                           "nicht danach sucht."),
            QStringLiteral("r.Nanite=0"),
            RenderAPI::d3d12,
            Evidence::measured(3.4, 48.8, QStringLiteral("Satisfactory")),
        },
        RenderCost {
            QStringLiteral("ue5.vsm"),
            GameEngineKind::unreal5,
            QStringLiteral("Virtuelle Schattenkarten"),
            QStringLiteral("Schatten in mehreren Auflösungsstufen, ebenfalls compute-lastig. Naheliegender Verdacht "
                           "nach dem Nanite-Fund — in der Messung aber ohne Wirkung: zusammen mit Lumen abgeschaltet "
                           "ergab 46,5 Bilder/s gegenüber 48,8 nur mit Nanite aus. Das ist keine Verbesserung, sondern "
                           "Streuung."),
            QStringLiteral("Weichere, ungenauere Schatten."),
            QStringLiteral("r.Shadow.Virtual.Enable=0"),
            RenderAPI::d3d12,
            Evidence::measured(48.8, 46.5, QStringLiteral("Satisfactory")),
        },
        RenderCost {
            QStringLiteral("ue5.lumen"),
            GameEngineKind::unreal5,
            QStringLiteral("Lumen (dynamische Beleuchtung)"),
            QStringLiteral("Unreals Verfahren für indirektes Licht und Reflexionen. Steht hier, weil es der zweite "
                           "naheliegende Verdacht war — und weil die Messung ihn entlastet hat: Lumen zusätzlich "
                           "abzuschalten brachte nichts. Es darf anbleiben."),
            QStringLiteral("Flachere Beleuchtung, Reflexionen nur noch über den Bildschirminhalt."),
            QStringLiteral("r.DynamicGlobalIlluminationMethod=0"),
            RenderAPI::d3d12,
            Evidence::measured(48.8, 46.5, QStringLiteral("Satisfactory")),
        },
        RenderCost {
            QStringLiteral("ue.raytracing"),
            GameEngineKind::unreal5,
            QStringLiteral("Raytracing"),
            QStringLiteral("Hardware-Raytracing gibt es auf Apple Silicon erst ab M3, und D3DMetal bildet es auf "
                           "Metals Beschleunigungsstrukturen ab. Auf M1 und M2 fällt es auf einen Software-Pfad "
                           "zurück, der sehr teuer ist."),
            QStringLiteral("Reflexionen und Schatten werden ungenauer."),
            QStringLiteral("r.RayTracing=0"),
            RenderAPI::d3d12,
            Evidence::reasoned(QStringLiteral("auf diesem Gerät nicht nachgemessen, weil ein M3 Max "
                                              "Hardware-Raytracing hat. Auf M1/M2 wäre der Gewinn vermutlich groß.")),
        },
    };
    return catalogue;
}

QList<RenderCost> RenderCost::candidates(const GameFingerprint& fingerprint, RenderAPI api)
{
    QList<RenderCost> found;
    for (const RenderCost& cost : all()) {
        // An entry without a required API passes for every API. As the catalogue stands, each
        // entry asks for Unreal 5 and Direct3D 12, so any other combination yields an empty list.
        if (cost.engine == fingerprint.engine && (!cost.requiresAPI || *cost.requiresAPI == api))
            found.append(cost);
    }
    return found;
}

QList<RenderCost> RenderCost::worthTesting(const GameFingerprint& fingerprint, RenderAPI api)
{
    QList<RenderCost> found;
    for (const RenderCost& cost : candidates(fingerprint, api)) {
        // Measured entries are left out whatever their result, which for Unreal 5 on Direct3D 12
        // leaves only the raytracing entry.
        if (cost.evidence.asReasoned())
            found.append(cost);
    }
    return found;
}

QList<RenderCost> RenderCost::automaticallyDisabled(const GameFingerprint& fingerprint, RenderAPI api)
{
    QList<RenderCost> found;
    for (const RenderCost& cost : candidates(fingerprint, api)) {
        // For Unreal 5 on Direct3D 12 this keeps only Nanite; the shadow map and Lumen entries
        // were measured too, but at a factor below 1.
        if (cost.evidence.showsLargeGain())
            found.append(cost);
    }
    return found;
}
