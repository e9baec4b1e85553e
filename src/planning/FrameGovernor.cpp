/*
 * Chooses the frame cap of a launch and the German sentence that explains it. target takes the
 * wanted cap from the manual setting or else from power tuning and a learned ceiling, passes it
 * through harmonic, and reports whether the result divides the refresh rate. harmonic and
 * neighbours both work on the rungs of harmonicLadder and rely on their ascending order.
 */
#include "planning/FrameGovernor.h"

#include "planning/PowerTuning.h"
#include "planning/TranslationPlanner.h"

#include <cstdlib>

namespace {

// The tests before the modulo rule out a missing rate and a division by zero; an unknown rate
// therefore counts as not dividing.
bool divides(int fps, std::optional<int> hz)
{
    return fps >= 1 && hz && *hz >= 1 && *hz % fps == 0;
}

QString manualReason(int chosen, int wanted, bool snapped, std::optional<int> hz)
{
    // harmonic snaps only when a refresh rate is known, so hz holds a value in this branch.
    if (snapped)
        return QStringLiteral("Auf %1 Bilder/s gerastet — ein Teiler der %2 Hz deines Bildschirms und deshalb "
                              "gleichmäßiger als %3.")
            .arg(chosen)
            .arg(*hz)
            .arg(wanted);
    if (hz && !divides(chosen, hz)) {
        const FrameGovernor::Neighbours around = FrameGovernor::neighbours(chosen, hz);
        QStringList rungs;
        if (around.below)
            rungs.append(QString::number(*around.below));
        if (around.above)
            rungs.append(QString::number(*around.above));
        if (!rungs.isEmpty())
            return QStringLiteral("Deckel auf %1 Bilder/s, wie eingestellt. Hinweis: %1 geht in %2 Hz nicht glatt auf, "
                                  "deshalb werden manche Bilder länger gezeigt als andere. Gleichmäßig wäre %3.")
                .arg(chosen)
                .arg(*hz)
                .arg(rungs.join(QStringLiteral(" oder ")));
    }
    return QStringLiteral("Deckel auf %1 Bilder/s, wie eingestellt.").arg(chosen);
}

} // namespace

namespace FrameGovernor {

QList<int> harmonicLadder(std::optional<int> hz)
{
    if (!hz || *hz <= 0)
        return defaultLadder;
    QList<int> ladder;
    // Counting the divisor down makes the caps ascend. At 60 Hz only 2 and 1 give more than 23, so
    // the ladder is 30, 60.
    for (int i = 10; i >= 1; --i) {
        if (*hz % i == 0 && *hz / i > 23)
            ladder.append(*hz / i);
    }
    return ladder;
}

Harmonic harmonic(int fps, std::optional<int> hz)
{
    if (fps < 1 || !hz || *hz < 1)
        return {fps, false};
    const QList<int> ladder = harmonicLadder(hz);
    if (ladder.isEmpty())
        return {fps, false};
    int nearest = ladder.first();
    for (int rung : ladder) {
        // Ascending order: a later rung wins only when strictly nearer, so ties keep the lower.
        if (std::abs(rung - fps) < std::abs(nearest - fps))
            nearest = rung;
    }
    // Measured against the wanted cap. At 120 Hz, 55 is 5 away from 60, about 9 %, and snaps; 50
    // ties between 40 and 60, takes 40, is 20 % off and stays 50.
    if (double(std::abs(nearest - fps)) / double(fps) > 0.12)
        return {fps, false};
    return {nearest, nearest != fps};
}

Neighbours neighbours(int fps, std::optional<int> hz)
{
    Neighbours result;
    // below is overwritten until the last rung under fps, while above keeps the first one over it:
    // 50 at 120 Hz gives 40 and 60.
    for (int rung : harmonicLadder(hz)) {
        if (rung < fps)
            result.below = rung;
        else if (rung > fps && !result.above)
            result.above = rung;
    }
    return result;
}

FrameTarget target(const TranslationPlanner::Context& context)
{
    const std::optional<int> hz = context.displayHz;
    if (context.manualFPSCap) {
        const int wanted = *context.manualFPSCap;
        if (wanted < 1)
            return FrameTarget {0, QStringLiteral("Ohne Bildratendeckel, wie eingestellt."), false};
        const Harmonic chosen = harmonic(wanted, hz);
        return FrameTarget {chosen.fps, manualReason(chosen.fps, wanted, chosen.snapped, hz), divides(chosen.fps, hz)};
    }

    const PowerTuning tuning = PowerTuning::resolve(context.powerMode, context.power, hz, context.texturePoolPercent);
    // Without a cap from power tuning the learned ceiling is not consulted.
    if (tuning.fpsCap < 1)
        return FrameTarget {0, tuning.reason, false};
    const std::optional<int> ceiling = context.learnedCeiling;
    // The ceiling can only lower the cap. With a tuned cap of 120 and a ceiling of 65 at 120 Hz,
    // 65 is wanted and snaps to 60.
    const bool useCeiling = ceiling && *ceiling >= 25 && *ceiling < tuning.fpsCap;
    const int wanted = useCeiling ? *ceiling : tuning.fpsCap;
    const Harmonic chosen = harmonic(wanted, hz);
    QString reason;
    if (useCeiling)
        reason = QStringLiteral("Deckel auf %1 Bilder/s — Quillfern hat in früheren Sitzungen gemessen, dass dieses "
                                "Spiel bei mehr als %2 Bildern/s in die Grafikgrenze läuft.")
                     .arg(chosen.fps)
                     .arg(*ceiling);
    else if (chosen.snapped)
        reason = tuning.reason
            + QStringLiteral(" · auf %1 gerastet (Teiler von %2 Hz)")
                  .arg(QString::number(chosen.fps), QString::number(*hz));
    else
        reason = tuning.reason;
    // Tested on the final cap, because one that already was a rung divides the rate without having
    // been snapped.
    return FrameTarget {chosen.fps, reason, divides(chosen.fps, hz)};
}

} // namespace FrameGovernor
