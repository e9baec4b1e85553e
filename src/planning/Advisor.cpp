/*
 * Turns measured sessions, settings and the machine's state into a sorted list of suggestions.
 * Each rule has its own function, which reads the shared stores and returns one suggestion or
 * none; the entry point runs them, drops the empty results and sorts the rest. The rules change no
 * setting themselves: that happens when a suggestion's `apply` is called, possibly much later, so
 * those lambdas hold copies of the game's ID and values, not references. The way back to a faster
 * configuration ends in restore(), which takes a configuration key apart and writes it into the
 * game's settings.
 */
#include "planning/Advisor.h"

#include "planning/AudioOutput.h"
#include "planning/BenchmarkStore.h"
#include "planning/FrameGovernor.h"
#include "planning/FrameLog.h"
#include "planning/GPUIdentity.h"
#include "planning/HardwareProfile.h"
#include "planning/PerfSettings.h"
#include "planning/PerformanceMonitor.h"
#include "planning/PowerMode.h"
#include "planning/PowerState.h"
#include "planning/RenderCost.h"
#include "planning/TranslationPlan.h"
#include "planning/TuningProfile.h"
#include "platform/Defaults.h"
#include "platform/Format.h"
#include "platform/Workspace.h"
#include "prefix/SteamGame.h"
#include "steam/GameFingerprint.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"
#include "steam/RenderAPI.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// "%.0f": whole numbers, rounded as C rounds.
QString whole(double value)
{
    return Format::fixed(value, 0);
}

// The game's own cap, written where the launch reads it.
void storeFrameCap(const QString& appID, int fps)
{
    Defaults::shared().setInteger(GamePreferences::key(appID, QStringLiteral("fps")), fps);
}

// The highest rung of the ladder not above `limit`.
std::optional<int> highestStepUpTo(const QList<int>& ladder, double limit)
{
    // Walks from the back and stops at the first rung that fits, which is the highest one only if
    // the ladder is in ascending order. With rungs 30, 40, 60 and 120 a limit of 61.2 gives 60,
    // and a limit of 25 gives none.
    for (auto step = ladder.crbegin(); step != ladder.crend(); ++step) {
        if (limit >= *step)
            return *step;
    }
    return std::nullopt;
}

// Whether the gap between two configurations is large enough to mention is decided by the store;
// any regression it reports becomes a suggestion here.
std::optional<Advice> fasterConfiguration(const QString& appID)
{
    const std::optional<BenchmarkStore::Regression> regression = BenchmarkStore::shared().regression(appID);
    if (!regression)
        return std::nullopt;
    const ConfigurationResult& current = regression->current;
    const ConfigurationResult& better = regression->better;
    // The gain is relative to the current median, not to the better one: 50 now against 60 before
    // makes 20 %.
    const double difference = (better.median - current.median) / current.median * 100.0;
    const QString configuration = better.configuration;
    // The strings go into one arg() call with several arguments, which fills the places in a
    // single pass. With chained calls, a label that contains "%2" itself would be filled in too.
    return Advice {QStringLiteral("config.") + configuration, QStringLiteral("Zurück auf die schnellere Einstellung"),
        QStringLiteral("„%1“ lief bei dir mit %2 Bildern/s, die aktuelle Einstellung („%3“) mit %4. Das sind %5 % "
                       "Unterschied, gemessen über %6 und %7 Sitzungen.")
            .arg(better.label, whole(better.median), current.label, whole(current.median), whole(difference),
                QString::number(better.sessions), QString::number(current.sessions)),
        current.label + QStringLiteral(" → ") + better.label, Advice::Weight::big,
        [configuration, appID] { Advisor::restore(configuration, appID); }};
}

// Two checks in a fixed order: first whether the cap lies well below what the game reaches, then
// whether the rate swings so much that a lower, even rate is better. A raise that finds no higher
// rung falls through to the second check.
std::optional<Advice> frameCap(const QString& appID)
{
    const QList<ConfigurationResult> results = BenchmarkStore::shared().results(appID);
    // Looks at the first result only, and one session is too little to judge a cap by.
    if (results.isEmpty() || results.first().sessions < 2)
        return std::nullopt;
    const double median = results.first().median;
    const double percentile20 = results.first().percentile20;
    const std::optional<int> hz = HardwareProfile::maxDisplayRefreshHz();
    if (!hz)
        return std::nullopt;
    const QList<int> steps = FrameGovernor::harmonicLadder(hz);

    // The game's own value wins even when it is 0, so the general manual cap counts only for a
    // game that has none. 0 stands for no cap from here on.
    qint64 cap = 0;
    if (const std::optional<qint64> own = GamePreferences::fpsCap(appID))
        cap = *own;
    else if (const std::optional<int> manual = PerfSettings::manualFPSCap())
        cap = *manual;
    const bool capped = cap >= 1;

    // The margin of 15 % keeps small differences quiet: with a cap of 40, a median of 45 gives
    // 38.25 and no advice, while 60 gives 51 and goes on. The target may lie 2 % above the median,
    // so that a game measured at 59 still gets the 60 rung (59 × 1.02 = 60.18).
    if (capped && median * 0.85 > double(cap)) {
        const std::optional<int> target = highestStepUpTo(steps, median * 1.02);
        if (target && cap < *target) {
            const int t = *target;
            return Advice {QStringLiteral("cap.raise.%1").arg(t), QStringLiteral("Bildratendeckel anheben"),
                QStringLiteral("Gemessen liefert das Spiel %1 Bilder/s, gedeckelt ist es auf %2. Du verschenkst "
                               "gerade %3 Bilder.")
                    .arg(whole(median), QString::number(cap), whole(median - double(cap))),
                QStringLiteral("%1 → %2 Bilder/s").arg(cap).arg(t), Advice::Weight::medium,
                [appID, t] { storeFrameCap(appID, t); }};
        }
    }

    // Uneven means that the 20th percentile lies more than 18 % below the median. For 60 and 45
    // the gap of 15 exceeds 10.8; the limit becomes 45 × 1.05 = 47.25, and a ladder with 40 and 60
    // yields 40.
    if (median - percentile20 > median * 0.18) {
        const std::optional<int> steady = highestStepUpTo(steps, percentile20 * 1.05);
        // A cap already on that rung leaves nothing to change.
        if (!steady || *steady == cap)
            return std::nullopt;
        const int u = *steady;
        const QString from = capped ? QString::number(cap) : QStringLiteral("ohne Deckel");
        return Advice {QStringLiteral("cap.steady.%1").arg(u), QStringLiteral("Auf gleichmäßige Bilder deckeln"),
            QStringLiteral("Die Bildrate schwankt zwischen %1 und %2. Ein Deckel auf %3 — ein echter Teiler deiner %4 "
                           "Hz — zeigt jedes Bild gleich lang. Das wirkt ruhiger als die höhere, aber springende Zahl.")
                .arg(whole(percentile20), whole(median), QString::number(u), QString::number(*hz)),
            from + QStringLiteral(" → %1 Bilder/s").arg(u), Advice::Weight::medium,
            [appID, u] { storeFrameCap(appID, u); }};
    }
    return std::nullopt;
}

// Speaks up only if the last known bottleneck was the GPU, since fewer pixels do not relieve a
// busy processor. What is offered then depends on whether the engine's resolution can be set from
// outside.
std::optional<Advice> renderResolution(const QString& appID, const GameFingerprint& fingerprint)
{
    const std::optional<HardwareProfile::DisplaySize> size = HardwareProfile::largestDisplaySize();
    if (!size || PerformanceMonitor::lastBottleneck(appID) != Bottleneck::gpu)
        return std::nullopt;
    const int w = size->width;
    const int h = size->height;
    // 75 % of each side, rounded down to an even number.
    const int w75 = (w * 75 / 200) * 2;
    // Dividing by 200 and doubling afterwards is what makes the result even: 1117 × 75 / 200 is
    // 418 in whole numbers, so the height becomes 836.
    const int h75 = (h * 75 / 200) * 2;
    // The closing 56 is the share of pixels left, 0.75 × 0.75 = 0.5625, and is the same for any
    // display. It has to change together with the 75 above and in the setting.
    const QString evidence
        = QStringLiteral("Beim Spielen lag die Grafikeinheit am Anschlag, der Prozessor hatte Luft — es fehlen also "
                         "Rechenwerke, nicht Kerne. Ein Upscaler würde das lösen, aber DLSS springt auf diesem Weg "
                         "nicht an: NGX meldet „supported SR=0“, in allen vierzehn geprüften Läufen, mit vorgegebener "
                         "Grafikkarten-Kennung wie ohne. Bleibt, weniger Bildpunkte zu rechnen — bei %1 × %2 statt "
                         "%3 × %4 sind es noch %5 %.")
              .arg(w75)
              .arg(h75)
              .arg(w)
              .arg(h)
              .arg(56);

    switch (fingerprint.engine) {
    case GameEngineKind::unreal4:
    case GameEngineKind::unreal5:
        // A game that already renders at some other percentage is left alone, which also keeps the
        // advice from overwriting a value the player chose.
        if (GameSettings::renderPercent(appID) != 100)
            return std::nullopt;
        return Advice {QStringLiteral("render.75"), QStringLiteral("Kleiner rendern"), evidence,
            QStringLiteral("Renderauflösung 75 % (%1 × %2) · Menüs und Anzeigen bleiben scharf").arg(w75).arg(h75),
            Advice::Weight::big, [appID] { GameSettings::setRenderPercent(75, appID); }};
    case GameEngineKind::unity:
        // The empty last field leaves `apply` unset, so a caller has to test it before calling;
        // this suggestion is text only.
        return Advice {QStringLiteral("render.unity.hint"), QStringLiteral("Auflösung im Spielmenü senken"),
            evidence
                + QStringLiteral(" Bei dieser Engine kann Quillfern das nicht von außen stellen: Das Spiel setzt seine "
                                 "Auflösung beim Start aus der eigenen Einstellung und überschreibt alles, was von "
                                 "außen kommt (nachgemessen)."),
            QStringLiteral("Im Spiel: Einstellungen → Grafik → Auflösung oder Renderskalierung senken"),
            Advice::Weight::medium, {}};
    default:
        return std::nullopt;
    }
}

// Proposes one feature at a time: the first candidate, in the order RenderCost lists them, that
// has no trial yet. Switching off several at once would not show which of them made the
// difference.
std::optional<Advice> untestedFeature(
    const QString& appID, const GameFingerprint& fingerprint, const TranslationPlan& plan)
{
    const QSet<QString> trials = GameSettings::trials(appID);
    const QList<RenderCost> candidates = RenderCost::worthTesting(fingerprint, plan.api);
    const auto untried = std::find_if(candidates.cbegin(), candidates.cend(),
        [&trials](const RenderCost& cost) { return !trials.contains(cost.id); });
    // Without a way to measure this game's frames a trial could never show a result, so none is
    // offered.
    if (untried == candidates.cend() || !FrameLog::canMeasure(fingerprint))
        return std::nullopt;
    const RenderCost feature = *untried;
    return Advice {QStringLiteral("trial.") + feature.id,
        feature.displayName + QStringLiteral(" einmal abschalten und messen"),
        feature.explanation
            + QStringLiteral(" Nachgemessen wurde das an diesem Spiel noch nicht — Quillfern tut es beim nächsten "
                             "Spielen von selbst und sagt dir danach, ob es etwas gebracht hat."),
        feature.displayName + QStringLiteral(" aus · ") + feature.visualCost, Advice::Weight::small,
        [id = feature.id, appID] { GameSettings::setTrial(id, true, appID); }};
}

// Reads the last known device so that building the list never waits for the sound server. Before
// its first answer the rule stays silent and can appear on a later call.
std::optional<Advice> bluetoothAudio()
{
    const std::optional<AudioOutput::Device> device = AudioOutput::lastKnown();
    if (!device || !device->isBluetooth || !PerformanceMonitor::shared().isRunning())
        return std::nullopt;
    return Advice {QStringLiteral("audio.bluetooth"), QStringLiteral("Ton läuft über Bluetooth"),
        QStringLiteral("„") + device->name
            + QStringLiteral("“ ist per Funk verbunden. Der Treiber arbeitet mit großen Puffern, und das Spiel wartet "
                             "auf sie — spürbar an unregelmäßigen Bildern trotz freier Reserven."),
        QStringLiteral("Tonausgabe in den Systemeinstellungen auf Kabel oder Lautsprecher stellen"),
        Advice::Weight::small, [] { Workspace::shared().openSoundSettings(); }};
}

std::optional<Advice> savingOnMains(const QString& appID)
{
    const std::optional<QString> own = GameSettings::powerMode(appID);
    const std::optional<PowerMode> ownMode = own ? RawValue::fromString<PowerMode>(*own) : std::nullopt;
    // A missing or unrecognised per-game mode falls back to the general one. Any power source
    // other than the battery then counts as mains.
    const PowerMode mode = ownMode.value_or(PerfSettings::powerMode());
    if (mode != PowerMode::efficiency || PowerState::current().source == PowerState::Source::battery)
        return std::nullopt;
    // Writes the game's own mode even when the saving mode came from the general setting, which
    // therefore stays as it is for other games.
    return Advice {QStringLiteral("power.plugged"), QStringLiteral("Sparmodus am Netzteil"),
        QStringLiteral("Der Mac hängt am Strom, dieses Spiel läuft aber im Sparmodus. Der deckelt Bildrate und "
                       "Texturspeicher, um Akku zu sparen — den es gerade nicht zu sparen gibt."),
        QStringLiteral("Sparsam → Automatisch"), Advice::Weight::medium,
        [appID] { GameSettings::setPowerMode(RawValue::toString(PowerMode::automatic), appID); }};
}

} // namespace

namespace Advisor {

QList<Advice> advice(const SteamGame& game, const std::optional<GameFingerprint>& fingerprint,
    const std::optional<TranslationPlan>& plan)
{
    const QString& appID = game.appID;
    // The order of these calls is the order in which suggestions of equal weight appear.
    QList<std::optional<Advice>> rules {fasterConfiguration(appID), frameCap(appID)};
    if (fingerprint)
        rules.append(renderResolution(appID, *fingerprint));
    if (fingerprint && plan)
        rules.append(untestedFeature(appID, *fingerprint, *plan));
    rules.append(bluetoothAudio());
    rules.append(savingOnMains(appID));

    QList<Advice> list;
    for (const std::optional<Advice>& rule : std::as_const(rules)) {
        if (rule)
            list.append(*rule);
    }
    // Comparing the enum values works because Weight is declared from big to small; reordering its
    // cases would reorder the list.
    std::stable_sort(list.begin(), list.end(), [](const Advice& a, const Advice& b) { return a.weight < b.weight; });
    return list;
}

// Works in two steps: API, identity and profile are written as soon as their part is met, while
// the variables are only collected, because both the trials and the resolution need the whole
// list.
void restore(const QString& configuration, const QString& appID)
{
    static const QString identityPrefix = QStringLiteral("id:");
    static const QString variablesPrefix = QStringLiteral("cv:");
    // At most nine digits, so the number always fits an int. The whole variable must match:
    // "r.ScreenPercentage=75" gives 75, while "r.ScreenPercentage=75.5" is passed over.
    static const QRegularExpression renderPercent(QStringLiteral("^r\\.ScreenPercentage=([+-]?[0-9]{1,9})$"));

    QStringList variables;
    for (const QString& part : configuration.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        // A part is recognised by its content, not its position in the key; one that fits no
        // branch is skipped without an error.
        if (RawValue::fromString<RenderAPI>(part)) {
            GamePreferences::setAPI(part, appID);
        } else if (part.startsWith(identityPrefix)
            && RawValue::fromString<GPUIdentity>(QStringView(part).mid(identityPrefix.size()))) {
            GamePreferences::setIdentity(part.mid(identityPrefix.size()), appID);
        } else if (RawValue::fromString<TuningProfile>(part)) {
            GamePreferences::setProfile(part, appID);
        } else if (part.startsWith(variablesPrefix)) {
            variables = part.mid(variablesPrefix.size()).split(QLatin1Char(','), Qt::SkipEmptyParts);
        }
        // The backend and the variables of the key are no per-game settings.
    }
    // Runs over all known features, not just the named ones, so that trials left from another
    // configuration are switched off. A variable counts only if it equals the feature's `cvar`
    // exactly.
    for (const RenderCost& cost : RenderCost::all())
        GameSettings::setTrial(cost.id, variables.contains(cost.cvar), appID);

    int percent = 100; // the key names a resolution only below full resolution
    for (const QString& variable : std::as_const(variables)) {
        const QRegularExpressionMatch match = renderPercent.match(variable);
        if (match.hasMatch()) {
            percent = match.captured(1).toInt();
            break;
        }
    }
    // Written even if the key names no resolution; otherwise an earlier reduction to 75 % would
    // survive the way back to a configuration measured at 100 %.
    GameSettings::setRenderPercent(percent, appID);
}

} // namespace Advisor
