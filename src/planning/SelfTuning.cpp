/*
 * Runs one settings trial per game at a time and decides from stored benchmark medians whether it
 * stays. prepare resumes or picks a step of the ladder before a start, stores its id as running
 * and applies it. evaluate later compares the most recently played configuration with the best
 * other one and either restores that one or keeps the trial. Both rebuild the ladder from the
 * fingerprint, so a stored id has meaning only while the ladder still yields it. The defaults
 * store carries the state between starts, and markFinished moves an id from running to done.
 */
#include "planning/SelfTuning.h"

#include "planning/Advisor.h"
#include "planning/BenchmarkStore.h"
#include "planning/FrameLog.h"
#include "planning/RenderCost.h"
#include "platform/Defaults.h"
#include "platform/Format.h"
#include "steam/GameFingerprint.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"

#include <algorithm>

namespace {

constexpr qsizetype kLoggedNotes = 8;
// Serves both as the baseline needed before the first trial and as the minimum for either side of
// the comparison in evaluate.
constexpr int kSessionsForVerdict = 2;
// An experiment that keeps less than this share of the best other configuration's frame rate is
// undone.
constexpr double kKeptShare = 0.98;

const QString enabledKey = QStringLiteral("selftuning.enabled");

// For appID "620" and name "done" the result is "selftuning.620.done". Changing the pattern would
// orphan the entries already stored.
QString key(const QString& appID, const char* name)
{
    return QStringLiteral("selftuning.") + appID + QLatin1Char('.') + QLatin1String(name);
}

// The texts of a stored list in stored order; other stored values are skipped.
QStringList readTexts(const QString& defaultsKey)
{
    QStringList texts;
    for (const QVariant& item : Defaults::shared().array(defaultsKey).value_or(QVariantList {})) {
        if (item.typeId() == QMetaType::QString)
            texts.append(item.toString());
    }
    return texts;
}

void writeTexts(const QString& defaultsKey, const QStringList& texts)
{
    QVariantList array;
    for (const QString& text : texts)
        array.append(text);
    Defaults::shared().setArray(defaultsKey, array);
}

// The lambda holds its own copy of raw, because the experiment outlives this call.
Experiment apiExperiment(RenderAPI api)
{
    const QString raw = RawValue::toString(api);
    return Experiment {QStringLiteral("api.") + raw, displayName(api),
        QStringLiteral("Welcher der beiden Wege schneller ist, hängt am Spiel und lässt sich nicht ableiten."),
        [raw](const QString& appID) { GamePreferences::setAPI(raw, appID); }};
}

Experiment costExperiment(const RenderCost& cost)
{
    const QString id = cost.id;
    return Experiment {QStringLiteral("cost.") + id, QStringLiteral("ohne ") + cost.displayName, cost.explanation,
        [id](const QString& appID) { GameSettings::setTrial(id, true, appID); }};
}

// The percentage applies to the edge length, so the share of pixels is its square. Integer
// division truncates: 85 gives 7225 / 100 = 72, 75 gives 5625 / 100 = 56.
Experiment renderExperiment(int percent)
{
    const QString p = QString::number(percent);
    return Experiment {QStringLiteral("render.") + p, p + QStringLiteral(" % Renderauflösung"),
        QStringLiteral("Kostet Schärfe, spart aber quadratisch: ") + p + QStringLiteral(" % Kantenlänge sind ")
            + QString::number(percent * percent / 100) + QStringLiteral(" % der Bildpunkte."),
        [percent](const QString& appID) { GameSettings::setRenderPercent(percent, appID); }};
}

// Returns a copy rather than a pointer, because callers pass a temporary ladder that is gone after
// the statement.
std::optional<Experiment> find(const QList<Experiment>& ladder, const QString& id)
{
    const auto it = std::find_if(ladder.cbegin(), ladder.cend(), [&](const Experiment& e) { return e.id == id; });
    if (it == ladder.cend())
        return std::nullopt;
    return *it;
}

std::optional<Experiment> nextExperiment(const QString& appID, const GameFingerprint& fingerprint)
{
    // Without one configuration measured often enough, evaluate would have nothing to compare a
    // trial with, so no trial begins.
    const QList<ConfigurationResult> results = BenchmarkStore::shared().results(appID);
    const bool baseline = std::any_of(results.cbegin(), results.cend(),
        [](const ConfigurationResult& result) { return result.sessions >= kSessionsForVerdict; });
    if (!baseline)
        return std::nullopt;
    const QSet<QString> done = SelfTuning::finished(appID);
    for (const Experiment& experiment : SelfTuning::ladder(fingerprint)) {
        if (!done.contains(experiment.id))
            return experiment;
    }
    return std::nullopt;
}

// The id enters the done list before the running entry goes. In the reverse order, an interruption
// in between would leave it in neither and the step would be tried again. Sorting gives the stored
// list a stable order, which a QSet does not have.
void markFinished(const QString& id, const QString& appID)
{
    QSet<QString> done = SelfTuning::finished(appID);
    done.insert(id);
    QStringList sorted(done.cbegin(), done.cend());
    sorted.sort();
    writeTexts(key(appID, "done"), sorted);
    Defaults::shared().remove(key(appID, "running"));
}

// Prepending keeps the newest note first, so cutting at kLoggedNotes drops the oldest: a ninth
// note pushes out the first one written.
void note(const QString& appID, const QString& text)
{
    QStringList notes = SelfTuning::log(appID);
    notes.prepend(text);
    writeTexts(key(appID, "log"), notes.mid(0, kLoggedNotes));
}

} // namespace

namespace SelfTuning {

bool isEnabled()
{
    return Defaults::shared().boolValue(enabledKey).value_or(true);
}

QList<Experiment> ladder(const GameFingerprint& fingerprint)
{
    QList<Experiment> steps;
    const bool offersD3D11 = fingerprint.availableAPIs.contains(RenderAPI::d3d11);
    const bool offersD3D12 = fingerprint.availableAPIs.contains(RenderAPI::d3d12);
    // Each API is a step with its own id, so the two are tried and finished separately.
    if (offersD3D11 && offersD3D12) {
        steps.append(apiExperiment(RenderAPI::d3d11));
        steps.append(apiExperiment(RenderAPI::d3d12));
    }
    for (const RenderCost& cost : RenderCost::all()) {
        if (cost.engine == fingerprint.engine && cost.evidence.asReasoned())
            steps.append(costExperiment(cost));
    }
    // These two steps do not depend on the fingerprint, so the ladder is never empty.
    steps.append(renderExperiment(85));
    steps.append(renderExperiment(75));
    return steps;
}

// Returns the stored id unchecked; prepare and evaluate look it up in the current ladder before
// relying on it.
std::optional<QString> runningExperiment(const QString& appID)
{
    return Defaults::shared().string(key(appID, "running"));
}

QSet<QString> finished(const QString& appID)
{
    const QStringList done = readTexts(key(appID, "done"));
    return QSet<QString>(done.cbegin(), done.cend());
}

QStringList log(const QString& appID)
{
    return readTexts(key(appID, "log"));
}

std::optional<Experiment> prepare(const QString& appID, const GameFingerprint& fingerprint)
{
    if (!isEnabled() || !FrameLog::canMeasure(fingerprint))
        return std::nullopt;
    if (const auto running = runningExperiment(appID)) {
        if (auto experiment = find(ladder(fingerprint), *running))
            return experiment; // already in the settings
    }
    // A running id the ladder no longer holds (the fingerprint changed) stays until replaced here.
    auto next = nextExperiment(appID, fingerprint);
    if (!next)
        return std::nullopt;
    // evaluate finds the trial through this id; without it the applied settings would never be
    // judged.
    Defaults::shared().setString(key(appID, "running"), next->id);
    next->apply(appID);
    return next;
}

void evaluate(const QString& appID, const GameFingerprint& fingerprint)
{
    if (!isEnabled())
        return;
    const auto running = runningExperiment(appID);
    if (!running)
        return;
    const auto experiment = find(ladder(fingerprint), *running);
    if (!experiment)
        return;
    const QList<ConfigurationResult> results = BenchmarkStore::shared().results(appID);
    if (results.isEmpty())
        return;

    // The list is not empty here, and the pointers stay valid because results is not changed
    // before the function ends. On equal times the earlier entry wins.
    const ConfigurationResult* current = &results.first();
    for (const ConfigurationResult& result : results) {
        if (result.lastPlayed > current->lastPlayed)
            current = &result;
    }
    if (current->sessions < kSessionsForVerdict)
        return; // measured once so far: the experiment runs on
    // The current configuration is left out by its key, since compared with itself it would always
    // pass.
    const ConfigurationResult* best = nullptr;
    for (const ConfigurationResult& result : results) {
        if (result.configuration == current->configuration || result.sessions < kSessionsForVerdict)
            continue;
        if (!best || result.median > best->median)
            best = &result;
    }

    // Done before looking at best, so a trial without a rival also ends and the next start can
    // move on.
    markFinished(experiment->id, appID);
    if (!best)
        return; // nothing to compare with: the experiment's settings stay
    const QString now = Format::fixed(current->median, 0);
    const QString before = Format::fixed(best->median, 0);
    // With a best median of 60 the limit is 58.8: 58 is undone, 59 stays. The medians themselves
    // are compared; the formatted texts serve only the note.
    if (current->median < best->median * kKeptShare) {
        // This goes back to the fastest other configuration, which need not be the one in use just
        // before the trial.
        Advisor::restore(best->configuration, appID);
        note(appID,
            QStringLiteral("„%1“ war langsamer (%2 statt %3 Bilder/s) — zurückgenommen.")
                .arg(experiment->label, now, before));
    } else {
        note(appID, QStringLiteral("„%1“ bleibt: %2 statt %3 Bilder/s.").arg(experiment->label, now, before));
    }
}

// Only the bookkeeping goes: settings a running trial has applied are not touched here, and
// evaluate no longer judges them once the running id is gone.
void reset(const QString& appID)
{
    Defaults::shared().remove(key(appID, "running"));
    Defaults::shared().remove(key(appID, "done"));
}

} // namespace SelfTuning
