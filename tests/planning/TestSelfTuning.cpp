/*
 * Drives SelfTuning through its stored state instead of real play: a test writes a measurement
 * history, seeds the running and finished steps, calls prepare, evaluate or reset, and reads the
 * game's settings back. prepare picks a step from the ladder and applies it, evaluate turns the
 * measured sessions into a verdict, and an undone step goes back to the better configuration. The
 * restore test covers that last part alone, through Advisor. The measurement store and the
 * defaults are shared objects, so init gives each test and each row a fresh home, and changed
 * measurements need a reload.
 */
#include "planning/Advisor.h"
#include "planning/BenchmarkStore.h"
#include "planning/RenderCost.h"
#include "planning/SelfTuning.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "steam/GameFingerprint.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>

// Self-tuning waits for a baseline, then carries one experiment at a time into the game's
// settings, judges it once its configuration is measured twice, undoes it when it is more than
// 2 % slower than the best other configuration, and notes each verdict. Restoring a configuration
// key writes its parts back into the per-game settings.
class TestSelfTuning : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void ladder_data();
    void ladder();
    void renderStepTexts();
    void prepareWaitsForABaseline();
    void prepareAppliesTheNextStepOnce();
    void prepareGivesNothing_data();
    void prepareGivesNothing();
    void aStaleRunningIdIsReplaced();
    void evaluate_data();
    void evaluate();
    void evaluateWaitsOrStops_data();
    void evaluateWaitsOrStops();
    void theLogKeepsTheNewestEight();
    void resetKeepsTheLog();
    void restore_data();
    void restore();
};

namespace {

const QString appID = QStringLiteral("526870");
// A configuration key joins API, backend and profile with bars; the restore rows below add further
// parts. The two keys differ in the API alone.
const QString d3d12Key = QStringLiteral("d3d12|d3dMetal|proven");
const QString d3d11Key = QStringLiteral("d3d11|d3dMetal|proven");

// (configuration, median) of measured sessions, oldest first.
using Sessions = QList<std::pair<QString, double>>;

// The defaults describe a game for which the full ladder exists, so a row need only name what it
// takes away. DirectX 12 stands first here, yet the ladder starts with 11: the order of this list
// does not matter to it.
GameFingerprint fingerprint(GameEngineKind engine = GameEngineKind::unreal5,
    QList<RenderAPI> apis = {RenderAPI::d3d12, RenderAPI::d3d11},
    std::optional<QString> project = QStringLiteral("FactoryGame"))
{
    GameFingerprint fingerprint;
    fingerprint.engine = engine;
    fingerprint.availableAPIs = apis;
    fingerprint.unrealProject = project;
    return fingerprint;
}

QStringList ids(const QList<Experiment>& experiments)
{
    QStringList list;
    for (const Experiment& e : experiments)
        list.append(e.id);
    return list;
}

// Measurements of the game, one day apart.
void useMeasurements(const Sessions& sessions)
{
    // Starting as many days back as there are sessions keeps them all in the past: three sessions
    // lie three, two and one days ago. The last pair in the list is therefore the newest session.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-sessions.size());
    QJsonArray array;
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        // The same key and the same median each fill two fields, so it makes no difference to a
        // test which of the two is read.
        array.append(PlayMeasurement {QUuid::createUuid(), appID, start.addDays(i), sessions[i].first,
            sessions[i].first, sessions[i].second, sessions[i].second, 60, 10}
                         .toJson());
    }
    // A call describes the whole history rather than adding to the one before;
    // prepareWaitsForABaseline therefore repeats its first two sessions.
    TestSupport::writeFile(*BenchmarkStore::filePath(), QJsonDocument(array).toJson());
    // The shared store was loaded earlier and would otherwise go on with the old measurements.
    BenchmarkStore::shared().reloadForTesting();
}

// Writes the stored id directly, without going through prepare. Nothing is applied to the game's
// settings this way, so a test that needs the API switched has to set it itself.
void setRunning(const QString& id)
{
    Defaults::shared().setString(QStringLiteral("selftuning.%1.running").arg(appID), id);
}

} // namespace

// Qt Test runs this before every test function and every data row. The home is emptied first and
// the store reloaded after it; the other way round it would keep the previous row's sessions.
void TestSelfTuning::init()
{
    TestSupport::PrivateHome::reset();
    BenchmarkStore::shared().reloadForTesting();
}

void TestSelfTuning::ladder_data()
{
    QTest::addColumn<GameFingerprint>("game");
    QTest::addColumn<QStringList>("steps");

    // The order is part of the expectation, as prepare takes the first unfinished step: first the
    // API, then features worth testing, and the loss of sharpness last, mild before strong.
    QTest::newRow("Unreal 5 with DirectX 11 and 12")
        << fingerprint() << QStringList {"api.d3d11", "api.d3d12", "cost.ue.raytracing", "render.85", "render.75"};
    QTest::newRow("DirectX 11 only: no API steps") << fingerprint(GameEngineKind::unreal5, {RenderAPI::d3d11})
                                                   << QStringList {"cost.ue.raytracing", "render.85", "render.75"};
    // Two APIs alone are not enough; the steps exist to compare DirectX 11 with 12 and need both.
    QTest::newRow("DirectX 12 and Vulkan: no API steps") << fingerprint(GameEngineKind::unreal5,
        {RenderAPI::d3d12, RenderAPI::vulkan}) << QStringList {"cost.ue.raytracing", "render.85", "render.75"};
    QTest::newRow("Unreal 4 has no reasoned costs in the catalogue")
        << fingerprint(GameEngineKind::unreal4) << QStringList {"api.d3d11", "api.d3d12", "render.85", "render.75"};
    // The ladder itself does not ask for Unreal. prepare does, as the row "not Unreal" further
    // down shows.
    QTest::newRow("Unity without a project still has render steps")
        << fingerprint(GameEngineKind::unity, {}, std::nullopt) << QStringList {"render.85", "render.75"};
}

void TestSelfTuning::ladder()
{
    QFETCH(GameFingerprint, game);
    QFETCH(QStringList, steps);
    QCOMPARE(ids(SelfTuning::ladder(game)), steps);
}

void TestSelfTuning::renderStepTexts()
{
    // The positions used below follow the full ladder: 0 and 1 are the APIs, 2 is the feature, 3
    // and 4 are the render steps.
    const QList<Experiment> steps = SelfTuning::ladder(fingerprint());
    QCOMPARE(steps[0].label, QStringLiteral("DirectX 11"));
    QCOMPARE(steps[1].label, QStringLiteral("DirectX 12"));
    QCOMPARE(steps[0].rationale,
        QStringLiteral("Welcher der beiden Wege schneller ist, hängt am Spiel und lässt sich nicht ableiten."));
    QCOMPARE(steps[2].label, QStringLiteral("ohne Raytracing"));
    QCOMPARE(steps[3].label, QStringLiteral("85 % Renderauflösung"));
    // The share of pixels is the square of the edge length: 0.85² = 0.7225, shown as 72 %, and
    // 0.75² = 0.5625, shown as 56 %.
    QCOMPARE(steps[3].rationale,
        QStringLiteral("Kostet Schärfe, spart aber quadratisch: 85 % Kantenlänge sind 72 % der Bildpunkte."));
    QCOMPARE(steps[4].rationale,
        QStringLiteral("Kostet Schärfe, spart aber quadratisch: 75 % Kantenlänge sind 56 % der Bildpunkte."));
}

void TestSelfTuning::prepareWaitsForABaseline()
{
    // Two sessions, but of two different configurations: a baseline needs the same one twice.
    useMeasurements({{d3d12Key, 50}, {d3d11Key, 40}});
    QCOMPARE(SelfTuning::prepare(appID, fingerprint()), std::nullopt);
    QCOMPARE(SelfTuning::runningExperiment(appID), std::nullopt);

    // The third session gives DirectX 12 its second measurement, and now the first step may start.
    // That DirectX 11 was measured once before does not make prepare skip it.
    useMeasurements({{d3d12Key, 50}, {d3d11Key, 40}, {d3d12Key, 52}});
    const auto experiment = SelfTuning::prepare(appID, fingerprint());
    QVERIFY(experiment);
    QCOMPARE(experiment->id, QStringLiteral("api.d3d11"));
    QCOMPARE(SelfTuning::runningExperiment(appID), QStringLiteral("api.d3d11"));
    // prepare does more than name the step: it has already written the API into the game's
    // preferences.
    QCOMPARE(GamePreferences::api(appID), QStringLiteral("d3d11"));
}

void TestSelfTuning::prepareAppliesTheNextStepOnce()
{
    useMeasurements({{d3d12Key, 50}, {d3d12Key, 50}});
    // Marking both API steps as finished moves the ladder on to the feature trial without playing
    // through two verdicts.
    Defaults::shared().setArray(QStringLiteral("selftuning.%1.done").arg(appID),
        QVariantList {QStringLiteral("api.d3d11"), QStringLiteral("api.d3d12")});

    const auto first = SelfTuning::prepare(appID, fingerprint());
    QVERIFY(first);
    QCOMPARE(first->id, QStringLiteral("cost.ue.raytracing"));
    QCOMPARE(GameSettings::trials(appID), QSet<QString> {QStringLiteral("ue.raytracing")});

    // The user switched the trial off in between: the running experiment is carried, not applied
    // again.
    GameSettings::setTrial(QStringLiteral("ue.raytracing"), false, appID);
    const auto again = SelfTuning::prepare(appID, fingerprint());
    QVERIFY(again);
    QCOMPARE(again->id, QStringLiteral("cost.ue.raytracing"));
    QVERIFY(GameSettings::trials(appID).isEmpty());

    // The trial is added to the finished steps and the running id removed, as evaluate would leave
    // them. With the id still in place prepare would go on carrying that experiment, as just
    // shown.
    Defaults::shared().setArray(QStringLiteral("selftuning.%1.done").arg(appID),
        QVariantList {QStringLiteral("api.d3d11"), QStringLiteral("api.d3d12"), QStringLiteral("cost.ue.raytracing")});
    Defaults::shared().remove(QStringLiteral("selftuning.%1.running").arg(appID));
    const auto render = SelfTuning::prepare(appID, fingerprint());
    QVERIFY(render);
    QCOMPARE(render->id, QStringLiteral("render.85"));
    QCOMPARE(GameSettings::renderPercent(appID), 85);
}

void TestSelfTuning::prepareGivesNothing_data()
{
    QTest::addColumn<GameFingerprint>("game");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QVariantList>("done");

    QTest::newRow("switched off") << fingerprint() << true << QVariantList {};
    QTest::newRow("not Unreal") << fingerprint(GameEngineKind::unity) << false << QVariantList {};
    // With DirectX 11 alone the ladder still holds three steps, so it is the missing project that
    // stops prepare.
    QTest::newRow("no Unreal project") << fingerprint(GameEngineKind::unreal5, {RenderAPI::d3d11}, std::nullopt)
                                       << false << QVariantList {};
    // This game's ladder is just render.85 and render.75. The finished list names them in the
    // opposite order, so membership is what counts.
    QTest::newRow("every step finished") << fingerprint(GameEngineKind::unreal4, {RenderAPI::d3d11}) << false
                                         << QVariantList {QStringLiteral("render.75"), QStringLiteral("render.85")};
}

void TestSelfTuning::prepareGivesNothing()
{
    QFETCH(GameFingerprint, game);
    QFETCH(bool, disabled);
    QFETCH(QVariantList, done);

    // The baseline is in place, so a row that gets nothing owes it to its own condition and not to
    // missing measurements.
    useMeasurements({{d3d12Key, 50}, {d3d12Key, 50}});
    if (disabled)
        Defaults::shared().setBool(QStringLiteral("selftuning.enabled"), false);
    Defaults::shared().setArray(QStringLiteral("selftuning.%1.done").arg(appID), done);
    QCOMPARE(SelfTuning::prepare(appID, game), std::nullopt);
    QCOMPARE(SelfTuning::runningExperiment(appID), std::nullopt);
    // An unset API and 100 % are the untouched state: a refused prepare must not leave half a step
    // behind in the settings.
    QCOMPARE(GamePreferences::api(appID), std::nullopt);
    QCOMPARE(GameSettings::renderPercent(appID), 100);

    if (disabled) {
        // Nothing is finished in this row, so as soon as the switch counts as on, a step is due.
        Defaults::shared().setString(QStringLiteral("selftuning.enabled"), QStringLiteral("no"));
        QVERIFY2(SelfTuning::prepare(appID, game), "a value that is no Bool counts as on");
    }
}

void TestSelfTuning::aStaleRunningIdIsReplaced()
{
    useMeasurements({{d3d12Key, 50}, {d3d12Key, 50}});
    setRunning(QStringLiteral("api.d3d11"));
    // Without DirectX 11 the ladder has no API steps, so the stored id matches none of its
    // entries. That can happen when a game's available APIs change while an experiment is running.
    const GameFingerprint onlyD3D12 = fingerprint(GameEngineKind::unreal4, {RenderAPI::d3d12});
    const auto experiment = SelfTuning::prepare(appID, onlyD3D12);
    QVERIFY(experiment);
    QCOMPARE(experiment->id, QStringLiteral("render.85"));
    QCOMPARE(SelfTuning::runningExperiment(appID), QStringLiteral("render.85"));

    // Nothing left to try: the stale id stays.
    setRunning(QStringLiteral("api.d3d11"));
    Defaults::shared().setArray(QStringLiteral("selftuning.%1.done").arg(appID),
        QVariantList {QStringLiteral("render.75"), QStringLiteral("render.85")});
    QCOMPARE(SelfTuning::prepare(appID, onlyD3D12), std::nullopt);
    QCOMPARE(SelfTuning::runningExperiment(appID), QStringLiteral("api.d3d11"));
}

void TestSelfTuning::evaluate_data()
{
    QTest::addColumn<double>("experiment"); // median of both sessions of the experiment
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QString>("note");

    // The limit is 49 × 0.98 = 48.02. 48.0 lies below it and is undone, while 48.1 in the next row
    // stays, although both notes round to the same 48.
    QTest::newRow("48.0 against 49.0 is undone")
        << 48.0 << true << "„DirectX 11“ war langsamer (48 statt 49 Bilder/s) — zurückgenommen.";
    QTest::newRow("48.1 against 49.0 stays") << 48.1 << false << "„DirectX 11“ bleibt: 48 statt 49 Bilder/s.";
    // 58.5 appears as 58: the note rounds a half to the even number, unlike the battery percent,
    // which rounds it up.
    QTest::newRow("faster stays") << 58.5 << false << "„DirectX 11“ bleibt: 58 statt 49 Bilder/s.";
}

void TestSelfTuning::evaluate()
{
    QFETCH(double, experiment);
    QFETCH(bool, restored);
    QFETCH(QString, note);

    // DirectX 12 is the best other configuration at 49. Both sides have two sessions, the least a
    // verdict needs.
    useMeasurements({{d3d12Key, 49}, {d3d12Key, 49}, {d3d11Key, experiment}, {d3d11Key, experiment}});
    setRunning(QStringLiteral("api.d3d11"));
    GamePreferences::setAPI(QStringLiteral("d3d11"), appID);
    // Not part of the experiment: it shows that undoing restores the whole configuration. The
    // DirectX 12 key names no resolution, so 85 must go back to 100, whereas a kept experiment
    // leaves it alone.
    GameSettings::setRenderPercent(85, appID);

    SelfTuning::evaluate(appID, fingerprint());
    // A verdict in either direction ends the experiment, marks the step as finished and adds one
    // note, so prepare moves on instead of trying it again.
    QCOMPARE(SelfTuning::runningExperiment(appID), std::nullopt);
    QCOMPARE(SelfTuning::finished(appID), QSet<QString> {QStringLiteral("api.d3d11")});
    QCOMPARE(SelfTuning::log(appID), QStringList {note});
    QCOMPARE(GamePreferences::api(appID), restored ? QStringLiteral("d3d12") : QStringLiteral("d3d11"));
    QCOMPARE(GameSettings::renderPercent(appID), restored ? 100 : 85);
}

void TestSelfTuning::evaluateWaitsOrStops_data()
{
    QTest::addColumn<Sessions>("sessions");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("finished");

    // 30 against 49 looks clear, but a single session is not judged.
    QTest::newRow("the experiment measured once runs on")
        << Sessions {{d3d12Key, 49}, {d3d12Key, 49}, {d3d11Key, 30}} << "api.d3d11" << false << false;
    QTest::newRow("switched off: nothing is judged")
        << Sessions {{d3d12Key, 49}, {d3d12Key, 49}, {d3d11Key, 30}, {d3d11Key, 30}} << "api.d3d11" << true << false;
    // Nanite is switched off automatically rather than offered for testing, so the ladder has no
    // such step. The id is left in place without a verdict.
    QTest::newRow("a running id the ladder does not hold") << Sessions {{d3d12Key, 49}, {d3d12Key, 49}, {d3d11Key, 30},
        {d3d11Key, 30}} << "cost.ue5.nanite" << false << false;
    // DirectX 12 has just one session, so there is nothing to compare with. The step still ends,
    // as waiting on would block the ladder.
    QTest::newRow("no other configuration measured twice: finished, kept, no note")
        << Sessions {{d3d12Key, 49}, {d3d11Key, 30}, {d3d11Key, 30}} << "api.d3d11" << false << true;
}

void TestSelfTuning::evaluateWaitsOrStops()
{
    QFETCH(Sessions, sessions);
    QFETCH(QString, running);
    QFETCH(bool, disabled);
    QFETCH(bool, finished);

    useMeasurements(sessions);
    setRunning(running);
    if (disabled)
        Defaults::shared().setBool(QStringLiteral("selftuning.enabled"), false);
    // Set by hand so the last comparison can tell whether the experiment was undone; in none of
    // these rows may it be.
    GamePreferences::setAPI(QStringLiteral("d3d11"), appID);

    SelfTuning::evaluate(appID, fingerprint());
    QCOMPARE(SelfTuning::runningExperiment(appID), finished ? std::nullopt : std::optional(running));
    QCOMPARE(SelfTuning::finished(appID), finished ? QSet<QString> {running} : QSet<QString> {});
    QVERIFY(SelfTuning::log(appID).isEmpty());
    QCOMPARE(GamePreferences::api(appID), QStringLiteral("d3d11"));
}

void TestSelfTuning::theLogKeepsTheNewestEight()
{
    const QList<Experiment> steps = SelfTuning::ladder(fingerprint());
    // Nine verdicts: each time the experiment's configuration has its second session.
    for (int round = 1; round <= 9; ++round) {
        // The round number doubles as the experiment's median, so each note can be recognised by
        // its figure. 1 to 9 against 60 is a clear loss every time.
        useMeasurements({{d3d12Key, 60}, {d3d12Key, 60}, {d3d11Key, double(round)}, {d3d11Key, double(round)}});
        // Five steps serve nine rounds, so rounds six to nine judge steps that are already
        // finished. The sessions are the same kind whichever step is running: the newest
        // configuration is judged, not one derived from the id.
        setRunning(steps[(round - 1) % steps.size()].id);
        SelfTuning::evaluate(appID, fingerprint());
    }
    const QStringList log = SelfTuning::log(appID);
    QCOMPARE(log.size(), 8);
    // The newest note comes first. Round 1 has dropped out, so the oldest one left is from round
    // 2.
    QVERIFY2(log.first().contains(QStringLiteral("(9 statt 60")), qPrintable(log.first()));
    QVERIFY2(log.last().contains(QStringLiteral("(2 statt 60")), qPrintable(log.last()));
    // The list is stored sorted, render.75 before render.85, unlike the ladder, and a step judged
    // twice appears once.
    QCOMPARE(Defaults::shared().array(QStringLiteral("selftuning.%1.done").arg(appID)),
        (QVariantList {"api.d3d11", "api.d3d12", "cost.ue.raytracing", "render.75", "render.85"}));
}

void TestSelfTuning::resetKeepsTheLog()
{
    useMeasurements({{d3d12Key, 60}, {d3d12Key, 60}, {d3d11Key, 30}, {d3d11Key, 30}});
    setRunning(QStringLiteral("api.d3d11"));
    SelfTuning::evaluate(appID, fingerprint());
    // evaluate has cleared the running id, so a new one is set to give reset something to remove.
    setRunning(QStringLiteral("api.d3d12"));
    QCOMPARE(SelfTuning::log(appID).size(), 1);

    SelfTuning::reset(appID);
    QCOMPARE(SelfTuning::runningExperiment(appID), std::nullopt);
    QVERIFY(SelfTuning::finished(appID).isEmpty());
    QCOMPARE(SelfTuning::log(appID).size(), 1);
    // The measurements survive the reset too, so the baseline is still there and the ladder starts
    // again at its first step, even though the log already holds a verdict on it.
    const auto first = SelfTuning::prepare(appID, fingerprint());
    QVERIFY(first);
    QCOMPARE(first->id, QStringLiteral("api.d3d11"));
}

void TestSelfTuning::restore_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QSet<QString>>("trials");
    QTest::addColumn<int>("renderPercent");

    // Before each row: API vulkan, identity radeon, profile experimental, every trial on, 60 %.
    QTest::newRow("API, backend and profile only") << "d3d11|d3dMetal|proven"
                                                   << "d3d11"
                                                   << "radeon"
                                                   << "proven" << QSet<QString> {} << 100;
    // Each variable leads back to the feature it belongs to, r.Nanite=0 to ue5.nanite. Trials the
    // key does not name are switched off, since all were on before. The trailing environment part
    // changes none of the checked settings.
    QTest::newRow("console variables switch their trials and set the resolution")
        << "d3d12|d3dMetal|experimental|cv:r.Nanite=0,r.ScreenPercentage=85|D3DM_MTL4=1"
        << "d3d12"
        << "radeon"
        << "experimental" << QSet<QString> {"ue5.nanite"} << 85;
    // The variables name no resolution, so it returns to 100 instead of keeping the earlier 60.
    QTest::newRow("the identity part") << "d3d12|d3dMetal|proven|id:geForceRTX|cv:r.RayTracing=0,r.Nanite=0"
                                       << "d3d12"
                                       << "geForceRTX"
                                       << "proven" << QSet<QString> {"ue5.nanite", "ue.raytracing"} << 100;
    // The first part is dropped entirely, so Nanite ends up off the list. The doubled comma leaves
    // an empty entry, which is skipped. With no API or profile in the key, those two keep their
    // values.
    QTest::newRow("a later cv part replaces an earlier one")
        << "cv:r.Nanite=0|cv:r.Shadow.Virtual.Enable=0,,r.ScreenPercentage=70"
        << "vulkan"
        << "radeon"
        << "experimental" << QSet<QString> {"ue5.vsm"} << 70;
    // Two kinds of setting show here: API, identity and profile change only when the key names a
    // known value, while trials and resolution are rewritten regardless, to none and 100.
    QTest::newRow("unknown parts and an unknown identity are ignored") << "d3d13|id:matrox|fast|KEY=value"
                                                                       << "vulkan"
                                                                       << "radeon"
                                                                       << "experimental" << QSet<QString> {} << 100;
    // 85.5 is neither rounded nor cut to 85; the resolution falls back to 100.
    QTest::newRow("a render percentage that is no whole number is ignored")
        << "d3d11|cv:r.ScreenPercentage=85.5"
        << "d3d11"
        << "radeon"
        << "experimental" << QSet<QString> {} << 100;
}

void TestSelfTuning::restore()
{
    QFETCH(QString, key);
    QFETCH(QString, api);
    QFETCH(QString, identity);
    QFETCH(QString, profile);
    QFETCH(QSet<QString>, trials);
    QFETCH(int, renderPercent);

    GamePreferences::setAPI(QStringLiteral("vulkan"), appID);
    GamePreferences::setIdentity(QStringLiteral("radeon"), appID);
    GamePreferences::setProfile(QStringLiteral("experimental"), appID);
    // All trials start switched on, so a restore that merely adds the named ones would be caught.
    // The 60 % below does the same for the resolution.
    for (const RenderCost& cost : RenderCost::all())
        GameSettings::setTrial(cost.id, true, appID);
    GameSettings::setRenderPercent(60, appID);

    Advisor::restore(key, appID);
    QCOMPARE(GamePreferences::api(appID), api);
    QCOMPARE(GamePreferences::identity(appID), identity);
    QCOMPARE(GamePreferences::profile(appID), profile);
    QCOMPARE(GameSettings::trials(appID), trials);
    QCOMPARE(GameSettings::renderPercent(appID), renderPercent);
}

QUILLFERN_TEST_MAIN(TestSelfTuning)
#include "TestSelfTuning.moc"
