/*
 * Checks the section of a game's detail sheet that shows measured frame rates, self-tuning and
 * render-cost trials, by driving the real widget and reading back labels, bars and stored values.
 * A test first puts its state in place: record() writes plays to the measurements file and reloads
 * the shared store, while self-tuning and trial state goes into the shared defaults. planFor()
 * then turns a signature into a plan, and Shown builds and lays out the section for it. Both
 * stores outlive a single test, so init() resets them first. A few tests call the section's static
 * functions directly.
 */
#include "app/ViewTable.h"
#include "planning/BenchmarkStore.h"
#include "planning/PlayMeasurement.h"
#include "planning/SelfTuning.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/CheckToggle.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Section2.h"
#include "ui/design/StatusDot.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/gamedetail/MeasurementResultRow.h"
#include "ui/screens/gamedetail/MeasurementSection.h"
#include "ui/screens/common/NoteRow.h"
#include "ui/screens/gamedetail/RenderCostRow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

Q_DECLARE_METATYPE(StatusDot::State)

// The measurement section of the detail sheet over the real measurements store (measurements.json
// written by the test), the real self-tuning state and trial set in the defaults store, and the
// engine features of the real catalogue.
class TestMeasurementSection : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this pair around each test function and around each data row, so each row
    // begins from the state init() sets up.
    void init();
    void cleanup();

    void twoConfigurationsOfAnUnrealGame();
    void subtitleAndSessionLines_data();
    void subtitleAndSessionLines();
    void regressionWarning_data();
    void regressionWarning();
    void whatShowsWithoutAMeasurement_data();
    void whatShowsWithoutAMeasurement();
    void selfTuningSwitchWritesOnlyWhenChanged();
    void runningExperimentAndRestart_data();
    void runningExperimentAndRestart();
    void trialButtonWritesTheSortedTrialSet();
    void appliedFeatureBeingTriedKeepsItsCheckMark();
    void verdicts_data();
    void verdicts();
    void verdictOfATrialInTheSection();
    void zeroMediansGiveNoVerdictAndSaneBars();
    void signatureWithoutAConsoleVariable_data();
    void signatureWithoutAConsoleVariable();
    void aMeasuredSessionRedrawsTheSection();
    void screenshots();

private:
    // Measurements written to the store's file and loaded; each session a day apart, the newest
    // `daysAgo` days ago.
    struct Played {
        // The plan signature the play ran under. The section marks a row as active when this text
        // equals the signature of the plan it was given.
        QString configuration;
        QString label;
        double median;
        // This many entries are written, all with the same median and 20th percentile.
        int sessions;
        int daysAgo = 1;
        double percentile20 = -1; // -1: 80 % of the median
    };
    void record(const QString& appID, const QList<Played>& plays);
};

namespace {

const QString kGame = QStringLiteral("1086940");
// The game's configuration with Nanite switched off, as its plan's key reads for DirectX 12.
const QString kNanite = QStringLiteral("d3d12|d3dMetal|proven|cv:r.Nanite=0");
// The same key as kNanite with one more variable. Taking r.RayTracing=0 out of it gives kNanite
// again, which makes the two a pair that a raytracing verdict can compare.
const QString kNaniteRaytracing = QStringLiteral("d3d12|d3dMetal|proven|cv:r.Nanite=0,r.RayTracing=0");
const QString kEleven = QStringLiteral("d3d11|d3dMetal|proven");

// With `project` false the Unreal project name stays empty. The section then treats the game as
// one whose frame rate cannot be read: no self-tuning block, and no new trial can be started.
GameFingerprint unreal5(bool project = true)
{
    GameFingerprint f;
    f.engine = GameEngineKind::unreal5;
    f.availableAPIs = {RenderAPI::d3d12, RenderAPI::d3d11};
    f.defaultAPI = RenderAPI::d3d12;
    if (project)
        f.unrealProject = QStringLiteral("NightHarbor");
    return f;
}

// An engine and API for which the section has nothing to show as long as no play is recorded.
GameFingerprint unity()
{
    GameFingerprint f;
    f.engine = GameEngineKind::unity;
    f.availableAPIs = {RenderAPI::d3d11};
    f.defaultAPI = RenderAPI::d3d11;
    return f;
}

// A plan whose key is `signature`'s first pieces: API, backend and profile, with the console
// variables of the "cv:" piece as the engine's argument.
TranslationPlan planFor(const QString& signature)
{
    TranslationPlan plan;
    const QStringList pieces = signature.split(QLatin1Char('|'));
    // Both lookups are dereferenced directly, so the first two pieces must be raw values that the
    // enums know.
    plan.api = *RawValue::fromString<RenderAPI>(pieces.value(0));
    plan.backend = *RawValue::fromString<GraphicsBackend>(pieces.value(1));
    for (const QString& piece : pieces) {
        // mid(3) cuts off "cv:", so "cv:r.Nanite=0" becomes the console variable prefix followed
        // by "r.Nanite=0". Several variables stay together in one argument, still separated by
        // commas.
        if (piece.startsWith(QStringLiteral("cv:")))
            plan.arguments = QStringList {TranslationPlan::consoleVariablesPrefix + piece.mid(3)};
    }
    // The profile piece is not read from the text, so it has to be the one a default plan already
    // has. The assertion stops a debug build on any signature that does not survive the round
    // trip, for instance one with an extra piece that this helper does not carry over.
    Q_ASSERT(plan.signature() == signature);
    return plan;
}

// The section as a sheet would hold it, shown at a sheet's content width.
struct Shown {
    std::unique_ptr<MeasurementSection> section;

    Shown(const GameFingerprint& fingerprint, const TranslationPlan& plan, const QString& appID = kGame)
        : section(std::make_unique<MeasurementSection>(appID, fingerprint, plan))
    {
        // Tests read bar rectangles and mapped positions, which mean something only after layout,
        // so the section is rendered as part of construction.
        TestSupport::render(section.get(), QSize(596, 900));
    }

    MeasurementSection* operator->() const { return section.get(); }

    template <typename T> QList<T*> visible(const char* name = nullptr) const
    {
        QList<T*> found;
        // Without a name a null string is passed, which findChildren() takes as "any name".
        for (T* widget : section->findChildren<T*>(name ? QString::fromLatin1(name) : QString())) {
            // isVisibleTo() asks whether the child would be seen once the section is, so the
            // answer depends on what the section hides itself and not on the section being on
            // screen.
            if (widget->isVisibleTo(section.get()))
                found.append(widget);
        }
        return found;
    }
    QStringList texts(const char* name) const
    {
        QStringList shown;
        for (QLabel* label : visible<QLabel>(name))
            shown << label->text();
        return shown;
    }
    RenderCostRow* costRow(const QString& id) const
    {
        // Rows are found by the id of their cost. An id without a row gives null, so callers pass
        // ids that the fingerprint and plan are known to produce.
        for (RenderCostRow* row : section->costRows()) {
            if (row->cost().id == id)
                return row;
        }
        return nullptr;
    }
    void click(QAbstractButton* button) const
    {
        // On failure the macro reports and returns from this function, so a missing, hidden or
        // disabled button is never clicked.
        QVERIFY(button && button->isVisibleTo(section.get()) && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        // Updates queued by the click run here, before the caller looks at the widgets again.
        QCoreApplication::processEvents();
    }
};

// Reads the defaults directly and keeps the stored order, so that a test can check the sorting as
// well as the content. A key that was never written gives an empty list.
QStringList storedTrials(const QString& appID)
{
    QStringList ids;
    for (const QVariant& item :
        Defaults::shared().array(GamePreferences::key(appID, QStringLiteral("trials"))).value_or(QVariantList {}))
        ids << item.toString();
    return ids;
}

} // namespace

void TestMeasurementSection::record(const QString& appID, const QList<Played>& plays)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray array;
    // Entries already in the file are kept, so a second call in the same test adds to the first.
    // Empty content parses to an empty array, from which the first call after a reset starts.
    const auto stored = QJsonDocument::fromJson(TestSupport::readBytes(*BenchmarkStore::filePath())).array();
    for (const QJsonValue& value : stored)
        array.append(value);
    for (const Played& play : plays) {
        // For example, {kEleven, …, 60, 3, 5} writes plays from 5, 6 and 7 days ago, each with a
        // median of 60 and, as no percentile is given, 60 * 0.8 = 48 for the 20th percentile.
        for (int i = 0; i < play.sessions; ++i) {
            const double p20 = play.percentile20 < 0 ? play.median * 0.8 : play.percentile20;
            array.append(PlayMeasurement {QUuid::createUuid(), appID, now.addDays(-play.daysAgo - i),
                play.configuration, play.label, play.median, p20, 120, 30.0}
                             .toJson());
        }
    }
    // The file has to be written before the reload, because the store takes its results from it.
    // The reload also tells sections that are already showing that the results changed.
    TestSupport::writeFile(*BenchmarkStore::filePath(), QJsonDocument(array).toJson());
    BenchmarkStore::shared().reloadForTesting();
}

void TestMeasurementSection::init()
{
    // The home is reset before the store is reloaded; the other way round the store would keep the
    // plays of the test before.
    TestSupport::PrivateHome::reset();
    BenchmarkStore::shared().reloadForTesting();
    // A fixed scheme keeps colours the same whatever the system's appearance is; the badge check
    // below compares pixels with the palette.
    DesignSystem::setForcedScheme(Scheme::light);
    ViewTable::resetForTesting();
}

void TestMeasurementSection::cleanup()
{
    // Gives the scheme back to the system, so that the setting does not outlast the test.
    DesignSystem::setForcedScheme(std::nullopt);
    // Objects handed to deleteLater() are deleted now, while their own test is still current, and
    // not at some point during the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestMeasurementSection::twoConfigurationsOfAnUnrealGame()
{
    // Played with Nanite off on DirectX 12 (now active) and on DirectX 11 before, which was faster.
    record(kGame,
        {{kNanite, QStringLiteral("DirectX 12 · ohne Nanite"), 48, 2, 1, 41},
            {kEleven, QStringLiteral("DirectX 11"), 60, 3, 5}});
    Shown shown(unreal5(), planFor(kNanite));
    QCOMPARE(shown->section()->titleLabel()->text(), QStringLiteral("Gemessen auf diesem Mac"));
    QCOMPARE(shown->section()->subtitleLabel()->text(),
        QStringLiteral("5 Sitzungen ausgewertet, 2 Einstellungen verglichen"));

    // Best first; the active configuration alone carries the badge.
    const QList<MeasurementResultRow*> rows = shown->resultRows();
    // The order follows the median and not the date: DirectX 11 was last played 5 days ago and
    // still comes first with 60 against 48.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->result().configuration, kEleven);
    QVERIFY(!rows[0]->isActive());
    QCOMPARE(rows[0]->medianText(), QStringLiteral("60"));
    QCOMPARE(rows[1]->result().configuration, kNanite);
    QVERIFY(rows[1]->isActive());
    QCOMPARE(rows[1]->medianText(), QStringLiteral("48"));
    // 41 was given to record() explicitly, while the 48 of the other row is the default of 80 % of
    // 60.
    QCOMPARE(rows[1]->sessionsText(), QStringLiteral("2 Sitzungen · schlechtestes Fünftel 41 B/s"));
    QCOMPARE(rows[0]->sessionsText(), QStringLiteral("3 Sitzungen · schlechtestes Fünftel 48 B/s"));

    // The best bar fills its track; the other is its share of it.
    QVERIFY(rows[0]->trackRect().width() > 400);
    QCOMPARE(rows[0]->fillRect().width(), rows[0]->trackRect().width());
    // The widths are floating point, so multiplying by 48 and dividing by 60 gives exactly four
    // fifths of the track, with no rounding to whole pixels.
    QCOMPARE(rows[1]->fillRect().width(), rows[1]->trackRect().width() * 48 / 60);

    // The badge is drawn only on the active row: its pixels carry the accent tint.
    auto accentPixels = [](MeasurementResultRow* row) {
        const QImage image = row->grab().toImage();
        const QColor accent = Palette::accent.in(row);
        int count = 0;
        // Counting stops above the track, which keeps the bar's own colour out of the result and
        // leaves the text line, where the badge sits.
        for (int y = 0; y < int(row->trackRect().top()); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Each channel may differ by up to 29, so that blended edge pixels still count.
                // The comparison yields 0 or 1 and is added to the count.
                count += std::abs(c.red() - accent.red()) < 30 && std::abs(c.green() - accent.green()) < 30
                    && std::abs(c.blue() - accent.blue()) < 30;
            }
        }
        return count;
    };
    QVERIFY(accentPixels(rows[1]) > 10);
    QCOMPARE(accentPixels(rows[0]), 0);

    // The configuration played last is clearly slower than DirectX 11.
    QCOMPARE(shown.visible<NoteRow>("regressionWarning").size(), 1);
    QVERIFY(shown.visible<NoteRow>("noMeasurement").isEmpty());
}

void TestMeasurementSection::subtitleAndSessionLines_data()
{
    // One number per configuration: the first is the number of plays of kNanite, the second that
    // of kEleven.
    QTest::addColumn<QList<int>>("sessions");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("firstLine");
    // Without a measurement there is no result row, so the expected first line stays empty and is
    // not compared.
    QTest::newRow("nothing measured says what was switched off")
        << QList<int> {} << "Was Quillfern abgeschaltet hat — und woher es das weiß"
        << "";
    QTest::newRow("one result measured once is singular")
        << QList<int> {1} << "1 Sitzung ausgewertet, 1 Einstellung verglichen"
        << "1 Sitzung · schlechtestes Fünftel 40 B/s";
    QTest::newRow("one result measured twice") << QList<int> {2} << "2 Sitzungen ausgewertet, 1 Einstellung verglichen"
                                               << "2 Sitzungen · schlechtestes Fünftel 40 B/s";
    QTest::newRow("two results measured once each")
        << QList<int> {1, 1} << "2 Sitzungen ausgewertet, 2 Einstellungen verglichen"
        << "1 Sitzung · schlechtestes Fünftel 40 B/s";
}

void TestMeasurementSection::subtitleAndSessionLines()
{
    QFETCH(QList<int>, sessions);
    QFETCH(QString, subtitle);
    QFETCH(QString, firstLine);
    QList<Played> plays;
    // Medians fall from 50 to 49, so the first configuration stays the first row, and its 20th
    // percentile of 40 is the number in the expected line.
    for (qsizetype i = 0; i < sessions.size(); ++i)
        plays.append({i == 0 ? kNanite : kEleven, QStringLiteral("Einstellung"), 50.0 - i, sessions[i], 1, 40});
    record(kGame, plays);
    Shown shown(unreal5(), planFor(kNanite));
    QCOMPARE(shown->section()->subtitleLabel()->text(), subtitle);
    // The label and the static function must give the same text for the same results.
    QCOMPARE(MeasurementSection::subtitle(BenchmarkStore::shared().results(kGame)), subtitle);
    const QList<MeasurementResultRow*> rows = shown->resultRows();
    QCOMPARE(rows.size(), sessions.size());
    if (!rows.isEmpty())
        QCOMPARE(rows.first()->sessionsText(), firstLine);
}

void TestMeasurementSection::regressionWarning_data()
{
    QTest::addColumn<double>("better");
    QTest::addColumn<int>("betterSessions");
    QTest::addColumn<bool>("warns");
    // The current configuration runs at 40 in all rows, so 46.4 is 1.16 times as fast.
    QTest::newRow("best more than 1.15 times as fast warns") << 46.4 << 2 << true;
    // 46 / 40 is 1.15, and the limit itself does not count as a regression.
    QTest::newRow("exactly 1.15 times does not") << 46.0 << 2 << false;
    // Twice as fast, yet a single session of the better configuration is not enough to warn.
    QTest::newRow("best measured once does not") << 80.0 << 1 << false;
}

void TestMeasurementSection::regressionWarning()
{
    QFETCH(double, better);
    QFETCH(int, betterSessions);
    QFETCH(bool, warns);
    // DirectX 11 was faster before; the game now runs with Nanite off on DirectX 12.
    record(kGame,
        {{kNanite, QStringLiteral("DirectX 12 · ohne Nanite"), 40, 2, 1},
            {kEleven, QStringLiteral("DirectX 11"), better, betterSessions, 5}});
    Shown shown(unreal5(), planFor(kNanite));
    const QList<NoteRow*> warning = shown.visible<NoteRow>("regressionWarning");
    QCOMPARE(warning.size(), warns ? 1 : 0);
    // The wording is checked for the one row that warns; its numbers and labels are fixed in the
    // text below.
    if (!warns)
        return;
    QCOMPARE(warning[0]->kind(), NoteRow::Kind::warning);
    // The message takes the labels from the recorded plays and rounds the rates to whole frames,
    // so 46.4 reads as 46.
    QCOMPARE(warning[0]->shownText(),
        QStringLiteral("Die aktuelle Einstellung (DirectX 12 · ohne Nanite) läuft mit 40 Bildern/s — mit „DirectX "
                       "11“ waren es 46. Das ist ein Rückschritt, und er kommt von einer Änderung hier, nicht vom "
                       "Spiel."));
    // The warning comes before the list.
    QVERIFY(warning[0]->mapTo(shown.section.get(), QPoint()).y()
        < shown->resultRows().first()->mapTo(shown.section.get(), QPoint()).y());
}

void TestMeasurementSection::whatShowsWithoutAMeasurement_data()
{
    // The title list is compared whole, so it fixes which cost rows appear and also their order.
    // The note is compared as a beginning, which leaves the rest of its sentence free to change.
    QTest::addColumn<GameFingerprint>("fingerprint");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<bool>("shows");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("tuning");
    QTest::addColumn<QStringList>("costTitles");
    QTest::addColumn<bool>("trialEnabled");

    // The columns after `shows` are not read for a row that expects no section.
    QTest::newRow("nothing switched off nor worth a trial: no section at all")
        << unity() << QStringLiteral("d3d11|d3dMetal|proven") << false << "" << false << QStringList {} << false;
    QTest::newRow("Unreal 5 on DirectX 11 has no costly features there")
        << unreal5() << kEleven << false << "" << false << QStringList {} << false;
    // The same game as in the next row; the API in the signature alone takes the Nanite and
    // raytracing rows away, and with them the section.
    QTest::newRow("measurable Unreal 5 on DirectX 12: waiting note, self-tuning, both kinds of rows")
        << unreal5() << kNanite << true << "Noch keine Messung." << true
        << QStringList {"Nanite ist abgeschaltet", "Raytracing — ungeprüft"} << true;
    // The cost rows stay as they are, because they come from the engine and the plan. What needs a
    // measurable frame rate goes: the self-tuning block and the enabled trial button.
    QTest::newRow("without the project name the rate cannot be read")
        << unreal5(false) << kNanite << true << "Diese Engine schreibt keinen Bildzähler" << false
        << QStringList {"Nanite ist abgeschaltet", "Raytracing — ungeprüft"} << false;
}

void TestMeasurementSection::whatShowsWithoutAMeasurement()
{
    QFETCH(GameFingerprint, fingerprint);
    QFETCH(QString, signature);
    QFETCH(bool, shows);
    QFETCH(QString, note);
    QFETCH(bool, tuning);
    QFETCH(QStringList, costTitles);
    QFETCH(bool, trialEnabled);

    const TranslationPlan plan = planFor(signature);
    // The static check and the view table have to agree: where the check says there is nothing to
    // show, the table returns null and no empty widget.
    QCOMPARE(MeasurementSection::showsAnything(kGame, fingerprint, plan), shows);
    QWidget host;
    QWidget* made = ViewTable::shared().measurementSection(kGame, fingerprint, plan, &host);
    QCOMPARE(made != nullptr, shows);
    if (!shows)
        return;

    Shown shown(fingerprint, plan);
    QCOMPARE(shown->section()->subtitleLabel()->text(),
        QStringLiteral("Was Quillfern abgeschaltet hat — und woher es das weiß"));
    const QList<NoteRow*> notes = shown.visible<NoteRow>("noMeasurement");
    // The waiting note and the note about an unreadable rate share one object name, so exactly one
    // of them may be visible.
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes[0]->kind(), NoteRow::Kind::info);
    QVERIFY2(notes[0]->shownText().startsWith(note), qPrintable(notes[0]->shownText()));
    QVERIFY(shown->resultRows().isEmpty());
    QCOMPARE(shown.visible<QWidget>("selfTuning").size(), tuning ? 1 : 0);
    if (tuning) {
        // The self-tuning block follows the note.
        QVERIFY(notes[0]->mapTo(shown.section.get(), QPoint()).y()
            < shown.visible<QWidget>("selfTuning")[0]->mapTo(shown.section.get(), QPoint()).y());
    }

    QStringList titles;
    for (RenderCostRow* row : shown->costRows())
        titles << row->title();
    // Nanite reads as switched off because r.Nanite=0 is in the plan's signature. Raytracing reads
    // as untested because its variable is not there. Both rows are known to exist from here on, so
    // costRow() cannot return null below.
    QCOMPARE(titles, costTitles);
    // The reasoned feature: a question mark, no visible cost yet, and the trial button.
    RenderCostRow* raytracing = shown.costRow(QStringLiteral("ue.raytracing"));
    QCOMPARE(raytracing->symbolName(), QStringLiteral("questionmark.circle"));
    // What the user would see change is shown once a feature is off or being tried; an untested
    // one hides it.
    QVERIFY(!raytracing->findChild<QWidget*>(QStringLiteral("renderCostVisible"))->isVisibleTo(raytracing));
    QVERIFY(raytracing->trialButton()->isVisibleTo(raytracing));
    QCOMPARE(raytracing->trialButton()->text(), QStringLiteral("Ausprobieren"));
    QCOMPARE(raytracing->trialButton()->isEnabled(), trialEnabled);
    QCOMPARE(raytracing->trialButton()->toolTip(),
        trialEnabled ? QStringLiteral("Schaltet das Verfahren ab dem nächsten Start ab und misst mit.")
                     : QStringLiteral("Bei dieser Engine kann Quillfern die Bildrate nicht messen."));
    QCOMPARE(raytracing->findChild<QLabel*>(QStringLiteral("renderCostEvidence"))->text(),
        QStringLiteral("begründet, aber ungemessen — ") + raytracing->cost().evidence.asReasoned()->reason);
    // The measured one: its evidence, what it costs to see, and no button.
    RenderCostRow* nanite = shown.costRow(QStringLiteral("ue5.nanite"));
    QCOMPARE(nanite->symbolName(), QStringLiteral("checkmark.circle.fill"));
    QVERIFY(!nanite->trialButton());
    // The factor is worked out from the two rates: 48.8 / 3.4 = 14.35, shown as 14.4.
    QCOMPARE(nanite->findChild<QLabel*>(QStringLiteral("renderCostEvidence"))->text(),
        QStringLiteral("gemessen an Satisfactory: 3.4 → 48.8 Bilder/s (14.4×)"));
    QVERIFY(nanite->findChild<QWidget*>(QStringLiteral("renderCostVisible"))->isVisibleTo(nanite));
}

void TestMeasurementSection::selfTuningSwitchWritesOnlyWhenChanged()
{
    const QString enabled = QStringLiteral("selftuning.enabled");
    Shown shown(unreal5(), planFor(kNanite));
    // Showing the section stores nothing; absent counts as on.
    QVERIFY(!Defaults::shared().contains(enabled));
    CheckToggle* toggle = shown->tuningSwitch();
    QVERIFY(toggle->isChecked());
    QCOMPARE(shown->tuningDot()->state(), StatusDot::State::ok);
    auto explanation = [&shown] { return shown.texts("selfTuningText").value(0); };
    QVERIFY(explanation().startsWith(QStringLiteral("Quillfern probiert nach jeder Sitzung")));

    shown.click(toggle);
    QCOMPARE(Defaults::shared().boolValue(enabled), std::optional<bool>(false));
    QVERIFY(!SelfTuning::isEnabled());
    QCOMPARE(shown->tuningDot()->state(), StatusDot::State::idle);
    QCOMPARE(explanation(), QStringLiteral("Abgeschaltet. Quillfern misst weiter mit, ändert aber nichts von allein."));

    // Back on while an experiment runs: busy.
    Defaults::shared().setString(
        QStringLiteral("selftuning.") + kGame + QStringLiteral(".running"), QStringLiteral("cost.ue.raytracing"));
    // The second click stores true and does not remove the key, so after one use the setting is
    // explicit.
    shown.click(toggle);
    QCOMPARE(Defaults::shared().boolValue(enabled), std::optional<bool>(true));
    QCOMPARE(shown->tuningDot()->state(), StatusDot::State::busy);

    // A section made while self-tuning is off starts switched off.
    Defaults::shared().setBool(enabled, false);
    Shown off(unreal5(), planFor(kNanite));
    QVERIFY(!off->tuningSwitch()->isChecked());
    QCOMPARE(off->tuningDot()->state(), StatusDot::State::idle);
}

void TestMeasurementSection::runningExperimentAndRestart_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("runningLine");
    QTest::addColumn<bool>("restart");
    // The stored step is "cost." followed by the id of a render cost; the line shown takes its
    // name from that cost.
    QTest::newRow("a step of the ladder names itself")
        << "cost.ue.raytracing" << QStringList {} << "Läuft gerade: ohne Raytracing" << true;
    // The stored value has no matching step, so there is no name to show. It still counts as
    // something to reset, which is why the button stays.
    QTest::newRow("an id the ladder does not know: no line, but the button")
        << "cost.gone" << QStringList {} << "" << true;
    QTest::newRow("only notes") << "" << QStringList {"DirectX 11 bleibt: 12 % schneller.", "Zweite Notiz."} << ""
                                << true;
    QTest::newRow("nothing ran yet: no button") << "" << QStringList {} << "" << false;
}

void TestMeasurementSection::runningExperimentAndRestart()
{
    QFETCH(QString, running);
    QFETCH(QStringList, log);
    QFETCH(QString, runningLine);
    QFETCH(bool, restart);
    const QString prefix = QStringLiteral("selftuning.") + kGame;
    Defaults& defaults = Defaults::shared();
    if (!running.isEmpty())
        defaults.setString(prefix + QStringLiteral(".running"), running);
    // A finished step is stored for each data row, the last one included. That row expects no
    // button, so a finished step alone does not bring it up.
    defaults.setArray(prefix + QStringLiteral(".done"), QVariantList {QStringLiteral("api.d3d11")});
    QVariantList notes;
    for (const QString& note : log)
        notes << note;
    defaults.setArray(prefix + QStringLiteral(".log"), notes);

    Shown shown(unreal5(), planFor(kNanite));
    QCOMPARE(shown.visible<QWidget>("runningExperiment").size(), runningLine.isEmpty() ? 0 : 1);
    if (!runningLine.isEmpty()) {
        QCOMPARE(shown.visible<QWidget>("runningExperiment")[0]->findChild<QLabel*>()->text(), runningLine);
        QCOMPARE(shown->tuningDot()->state(), StatusDot::State::busy);
    }
    // Notes appear one label each, in the order in which they are stored.
    QCOMPARE(shown.texts("tuningNoteText"), log);
    QList<DesignButton*> button = shown.visible<DesignButton>("restartTuning");
    QCOMPARE(button.size(), restart ? 1 : 0);
    if (!restart)
        return;

    // The reset forgets the running and finished steps, keeps the notes, and shows that at once.
    shown.click(button[0]);
    // Checked through SelfTuning and then through the widgets, so both the stored state and the
    // redraw after the click are covered.
    QVERIFY(!SelfTuning::runningExperiment(kGame));
    QVERIFY(SelfTuning::finished(kGame).isEmpty());
    QCOMPARE(SelfTuning::log(kGame), log);
    QVERIFY(shown.visible<QWidget>("runningExperiment").isEmpty());
    QCOMPARE(shown->tuningDot()->state(), StatusDot::State::ok);
    QCOMPARE(shown.texts("tuningNoteText"), log);
    // With the running step gone, only the notes are left as a reason for the button: it stays in
    // the row with two notes and disappears in the rows without any.
    QCOMPARE(shown.visible<DesignButton>("restartTuning").size(), log.isEmpty() ? 0 : 1);
}

void TestMeasurementSection::trialButtonWritesTheSortedTrialSet()
{
    // Stored in reverse alphabetical order and under ids that have no cost row, so the click has
    // to sort the set and leave entries it does not know alone.
    GameSettings::setTrial(QStringLiteral("zz.later"), true, kGame);
    GameSettings::setTrial(QStringLiteral("aa.earlier"), true, kGame);
    Shown shown(unreal5(), planFor(kNanite));
    RenderCostRow* row = shown.costRow(QStringLiteral("ue.raytracing"));
    QVERIFY(!row->isTrying());

    shown.click(row->trialButton());
    // The new id lands between the two others, which appending it would not do.
    QCOMPARE(storedTrials(kGame), (QStringList {"aa.earlier", "ue.raytracing", "zz.later"}));
    QVERIFY(shown->trials().contains(QStringLiteral("ue.raytracing")));
    // At once: the hourglass, the visible cost and what the trial waits for.
    QVERIFY(row->isTrying());
    QCOMPARE(row->symbolName(), QStringLiteral("hourglass"));
    QCOMPARE(row->title(), QStringLiteral("Raytracing wird gerade ausprobiert"));
    QCOMPARE(row->trialButton()->text(), QStringLiteral("Nicht mehr"));
    QCOMPARE(row->findChild<QLabel*>(QStringLiteral("renderCostVisible"))->text(),
        QStringLiteral("Sichtbar: Reflexionen und Schatten werden ungenauer."));
    QVERIFY(row->findChild<QWidget*>(QStringLiteral("renderCostVisible"))->isVisibleTo(row));
    QVERIFY(row->findChild<QWidget*>(QStringLiteral("trialWaiting"))->isVisibleTo(row));
    QVERIFY(!row->findChild<QWidget*>(QStringLiteral("trialVerdict"))->isVisibleTo(row));

    // The same button ends the trial. Its own id alone leaves the set, and the row returns to its
    // untested title without being rebuilt.
    shown.click(row->trialButton());
    QCOMPARE(storedTrials(kGame), (QStringList {"aa.earlier", "zz.later"}));
    QCOMPARE(row->title(), QStringLiteral("Raytracing — ungeprüft"));

    // A trial running for a game whose rate cannot be read can still be ended.
    GameSettings::setTrial(QStringLiteral("ue.raytracing"), true, kGame);
    // The project name is missing, so a trial could not be started here; the button is enabled
    // just because one is already running.
    Shown blind(unreal5(false), planFor(kNanite));
    RenderCostRow* running = blind.costRow(QStringLiteral("ue.raytracing"));
    QVERIFY(running->trialButton()->isEnabled());
    blind.click(running->trialButton());
    // Once ended, the trial cannot be started again for this game, so the button goes disabled
    // with the same click.
    QVERIFY(!running->trialButton()->isEnabled());
    QCOMPARE(storedTrials(kGame), (QStringList {"aa.earlier", "zz.later"}));
}

void TestMeasurementSection::appliedFeatureBeingTriedKeepsItsCheckMark()
{
    // Nanite is both switched off by the plan and in the trial set, so the row is applied and
    // tried at once.
    GameSettings::setTrial(QStringLiteral("ue5.nanite"), true, kGame);
    Shown shown(unreal5(), planFor(kNanite));
    RenderCostRow* row = shown.costRow(QStringLiteral("ue5.nanite"));
    QVERIFY(row->isApplied() && row->isTrying());
    // Being applied wins for symbol, title and the missing button, while being tried still adds
    // the waiting line.
    QCOMPARE(row->symbolName(), QStringLiteral("checkmark.circle.fill"));
    QCOMPARE(row->title(), QStringLiteral("Nanite ist abgeschaltet"));
    QVERIFY(!row->trialButton());
    QVERIFY(row->findChild<QWidget*>(QStringLiteral("renderCostVisible"))->isVisibleTo(row));
    QVERIFY(row->findChild<QWidget*>(QStringLiteral("trialWaiting"))->isVisibleTo(row));
}

void TestMeasurementSection::verdicts_data()
{
    // "With" means with the variable that switches the feature off. `with` is therefore the rate
    // without raytracing, and `without` the rate while raytracing still runs.
    QTest::addColumn<double>("with");
    QTest::addColumn<int>("withSessions");
    QTest::addColumn<double>("without");
    QTest::addColumn<int>("withoutSessions");
    QTest::addColumn<QString>("verdict"); // empty: none

    QTest::newRow("20 % more") << 60.0 << 2 << 50.0 << 2 << "Bringt 20 % (60 statt 50 Bilder/s). Das lohnt sich.";
    // 115 / 100 is the limit for a gain, and the limit counts.
    QTest::newRow("exactly 15 % more is worth it")
        << 115.0 << 2 << 100.0 << 3 << "Bringt 15 % (115 statt 100 Bilder/s). Das lohnt sich.";
    // 90 / 100 is the limit for a loss, and it counts too.
    QTest::newRow("exactly 10 % less costs")
        << 90.0 << 3 << 100.0 << 2 << "Kostet 10 % (90 statt 100 Bilder/s). Besser wieder anschalten.";
    // Judged on the exact 114.9, which misses the limit, although the text rounds it to 115.
    QTest::newRow("14.9 % more is no difference")
        << 114.9 << 2 << 100.0 << 2
        << "Kein messbarer Unterschied (115 gegen 100 Bilder/s). Dann lieber die bessere Bildqualität behalten.";
    QTest::newRow("9.9 % less is no difference")
        << 90.1 << 2 << 100.0 << 2
        << "Kein messbarer Unterschied (90 gegen 100 Bilder/s). Dann lieber die bessere Bildqualität behalten.";
    // Each side needs at least two sessions before a verdict is given.
    QTest::newRow("one play with the feature off: none") << 60.0 << 1 << 50.0 << 2 << "";
    QTest::newRow("one play with it on: none") << 60.0 << 2 << 50.0 << 1 << "";
    // Dividing by a median of 0 would give infinity, or not a number when both are 0, so no
    // verdict is given.
    QTest::newRow("no rate without it: none rather than inf") << 60.0 << 2 << 0.0 << 2 << "";
    QTest::newRow("both at 0: none rather than nan") << 0.0 << 2 << 0.0 << 2 << "";
}

void TestMeasurementSection::verdicts()
{
    QFETCH(double, with);
    QFETCH(int, withSessions);
    QFETCH(double, without);
    QFETCH(int, withoutSessions);
    QFETCH(QString, verdict);
    const RenderCost raytracing = RenderCost::all().at(3);
    // The cost is picked by its position in the catalogue; this check fails first if the order
    // changes, before the verdicts are compared with the wrong feature.
    QCOMPARE(raytracing.cvar, QStringLiteral("r.RayTracing=0"));
    const QList<ConfigurationResult> results {
        {kNanite, QStringLiteral("ohne"), without, without, withoutSessions, {}},
        {kNaniteRaytracing, QStringLiteral("mit"), with, with, withSessions, {}},
    };
    // The counterpart is found by taking the feature's variable out of the signature:
    // kNaniteRaytracing without r.RayTracing=0 is kNanite, whose result is the other side of the
    // comparison.
    const std::optional<QString> given = MeasurementSection::verdict(raytracing, kNaniteRaytracing, results);
    // No verdict turns into an empty string here, which is what the rows without one expect.
    QCOMPARE(given.value_or(QString()), verdict);
    // A configuration without the feature's variable is no trial of it.
    QVERIFY(!MeasurementSection::verdict(raytracing, kNanite, results));
}

void TestMeasurementSection::verdictOfATrialInTheSection()
{
    // Two plays on each side; the game now starts with raytracing off.
    record(kGame,
        {{kNaniteRaytracing, QStringLiteral("DirectX 12 · ohne Nanite, Raytracing"), 60, 2, 1},
            {kNanite, QStringLiteral("DirectX 12 · ohne Nanite"), 50, 2, 3}});
    GameSettings::setTrial(QStringLiteral("ue.raytracing"), true, kGame);
    // The plan itself carries the raytracing variable now, so the active configuration is the one
    // under trial.
    Shown shown(unreal5(), planFor(kNaniteRaytracing));
    RenderCostRow* row = shown.costRow(QStringLiteral("ue.raytracing"));
    QCOMPARE(shown.texts("trialVerdict"), QStringList {"Bringt 20 % (60 statt 50 Bilder/s). Das lohnt sich."});
    // The verdict takes the place of the waiting line; the two are not shown together.
    QVERIFY(!row->findChild<QWidget*>(QStringLiteral("trialWaiting"))->isVisibleTo(row));
    QCOMPARE(shown->resultRows().first()->result().configuration, kNaniteRaytracing);
    QVERIFY(shown->resultRows().first()->isActive());
}

void TestMeasurementSection::zeroMediansGiveNoVerdictAndSaneBars()
{
    record(kGame,
        {{kNaniteRaytracing, QStringLiteral("DirectX 12 · ohne Nanite, Raytracing"), 0, 2, 1},
            {kNanite, QStringLiteral("DirectX 12 · ohne Nanite"), 0, 2, 3}});
    GameSettings::setTrial(QStringLiteral("ue.raytracing"), true, kGame);
    // With all medians at 0 the peak falls back to 1, so the bars have a scale that is not zero.
    QCOMPARE(MeasurementSection::peak(BenchmarkStore::shared().results(kGame)), 1.0);
    Shown shown(unreal5(), planFor(kNaniteRaytracing));
    const QList<MeasurementResultRow*> rows = shown->resultRows();
    QCOMPARE(rows.size(), 2);
    for (MeasurementResultRow* row : rows) {
        // The shortest bar, not a full one.
        QCOMPARE(row->fillRect().width(), 3.0);
        QCOMPARE(row->medianText(), QStringLiteral("0"));
    }
    QVERIFY(shown.texts("trialVerdict").isEmpty());
    // isVisible() also needs all parents on show, so it asks for more than the isVisibleTo() used
    // elsewhere.
    QVERIFY(shown.costRow(QStringLiteral("ue.raytracing"))
                ->findChild<QWidget*>(QStringLiteral("trialWaiting"))
                ->isVisible());
    // The share of the peak: 0 when the peak is 0, 30 / 60 = 0.5, and 70 / 60 cut to 1 so that a
    // bar cannot outgrow its track.
    QCOMPARE(MeasurementResultRow::fraction(0, 0), 0.0);
    QCOMPARE(MeasurementResultRow::fraction(30, 60), 0.5);
    QCOMPARE(MeasurementResultRow::fraction(70, 60), 1.0);
}

void TestMeasurementSection::signatureWithoutAConsoleVariable_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("cvar");
    QTest::addColumn<QString>("expected");
    // The "cv:" piece is split at its commas, the entry is dropped and the rest joined again.
    QTest::newRow("A goes, B stays") << "d3d12|d3dMetal|proven|cv:A,B"
                                     << "A"
                                     << "d3d12|d3dMetal|proven|cv:B";
    // No variable is left, so the whole piece goes and no bare "cv:" stays behind. The result has
    // to equal the signature of a plan without variables.
    QTest::newRow("the last one takes the piece along") << "d3d12|d3dMetal|proven|cv:B"
                                                        << "B"
                                                        << "d3d12|d3dMetal|proven";
    QTest::newRow("pieces after the variables keep their place")
        << "d3d12|d3dMetal|experimental|id:geForceRTX|cv:r.Nanite=0,r.RayTracing=0|D3DM_MTL4=1"
        << "r.Nanite=0"
        << "d3d12|d3dMetal|experimental|id:geForceRTX|cv:r.RayTracing=0|D3DM_MTL4=1";
    // Splitting gives empty pieces in the middle and at the end, and both are dropped even though
    // there is no variable to remove.
    QTest::newRow("without a cv piece only empty pieces go") << "d3d11||d3dMetal|proven|"
                                                             << "A"
                                                             << "d3d11|d3dMetal|proven";
    // Entries are compared as a whole, so r.Nanite=01 survives although it begins with the text to
    // remove. The empty entry between the two commas goes as well.
    QTest::newRow("only whole entries match") << "d3d12|cv:r.Nanite=0,,r.Nanite=01"
                                              << "r.Nanite=0"
                                              << "d3d12|cv:r.Nanite=01";
}

void TestMeasurementSection::signatureWithoutAConsoleVariable()
{
    QFETCH(QString, signature);
    QFETCH(QString, cvar);
    QFETCH(QString, expected);
    QCOMPARE(MeasurementSection::signature(signature, cvar), expected);
}

void TestMeasurementSection::aMeasuredSessionRedrawsTheSection()
{
    record(kGame, {{kEleven, QStringLiteral("DirectX 11"), 40, 2, 4}});
    Shown shown(unreal5(), planFor(kNanite));
    QCOMPARE(shown->resultRows().size(), 1);
    // Held as a pointer so that the check below can tell a reused row from a new one with the same
    // content.
    MeasurementResultRow* kept = shown->resultRows().first();

    // The store publishes; the section follows one turn of the event loop later, keeping the row
    // of the configuration it already showed.
    record(kGame, {{kNanite, QStringLiteral("DirectX 12 · ohne Nanite"), 80, 1, 0}});
    // The update is queued, so the comparison is repeated while the event loop runs; a plain
    // comparison would still see one row.
    QTRY_COMPARE(shown->resultRows().size(), 2);
    QCOMPARE(shown->resultRows()[0]->result().configuration, kNanite);
    QCOMPARE(shown->resultRows()[1], kept);
    // The new best is 80, so the kept row with 40 has to shrink from a full bar to half of its
    // track.
    QCOMPARE(kept->fillRect().width(), kept->trackRect().width() / 2);
    QCOMPARE(shown->section()->subtitleLabel()->text(),
        QStringLiteral("3 Sitzungen ausgewertet, 2 Einstellungen verglichen"));
}

void TestMeasurementSection::screenshots()
{
    // Night Harbor: DirectX 11 was faster than the Nanite configuration played now, self-tuning is
    // trying raytracing off and has a note, and raytracing is being tried.
    record(kGame,
        {{kEleven, QStringLiteral("DirectX 11"), 62, 3, 6},
            {kNanite, QStringLiteral("DirectX 12 · ohne Nanite"), 48, 2, 1},
            {kNaniteRaytracing, QStringLiteral("DirectX 12 · ohne Nanite, Raytracing"), 0, 1, 9}});
    // The note fits the plays above: 62 / 48 = 1.29, which is 29 % faster.
    const QString prefix = QStringLiteral("selftuning.") + kGame;
    Defaults::shared().setString(prefix + QStringLiteral(".running"), QStringLiteral("cost.ue.raytracing"));
    Defaults::shared().setArray(prefix + QStringLiteral(".log"),
        QVariantList {QStringLiteral("DirectX 11 behalten: 29 % schneller als DirectX 12.")});
    GameSettings::setTrial(QStringLiteral("ue.raytracing"), true, kGame);

    // Fingerprint and plan are captured by value, so the builder can make a section whenever it is
    // called, independent of the caller's objects.
    auto save = [](const QString& name, GameFingerprint fingerprint, TranslationPlan plan, int height) {
        const auto [light, dark] = TestSupport::saveScreenshots(
            name,
            [fingerprint, plan] {
                auto* section = new MeasurementSection(kGame, fingerprint, plan);
                // 640 minus a margin of 22 on each side leaves 596, the same content width that
                // Shown uses.
                section->setContentsMargins(22, 22, 22, 22);
                return section;
            },
            QSize(640, height));
        QVERIFY(!light.isNull() && !dark.isNull());
        // Equal pictures would mean that the scheme does not reach the section's colours.
        QVERIFY(light != dark);
    };
    save(QStringLiteral("measurement-section"), unreal5(), planFor(kNanite), 720);

    // A game played once, nothing else: the list and the waiting self-tuning.
    TestSupport::PrivateHome::reset();
    // No separate reload is needed after the reset, because record() reloads the store itself.
    record(kGame, {{kNanite, QStringLiteral("DirectX 12 · ohne Nanite"), 44, 1, 1}});
    save(QStringLiteral("measurement-section-first"), unreal5(), planFor(kNanite), 460);
    // Not measurable: the note instead of numbers, the trial button disabled.
    TestSupport::PrivateHome::reset();
    // Nothing is recorded for this picture, so the store has to be reloaded by hand, or it would
    // still hold the play of the picture before.
    BenchmarkStore::shared().reloadForTesting();
    save(QStringLiteral("measurement-section-unmeasurable"), unreal5(false), planFor(kNanite), 400);
}

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code is
// included at the end, where the class is already known.
QUILLFERN_TEST_MAIN(TestMeasurementSection)
#include "TestMeasurementSection.moc"
