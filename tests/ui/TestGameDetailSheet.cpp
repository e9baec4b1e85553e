/*
 * Drives the game detail sheet through its widgets and checks what the user sees, what is stored,
 * and how often the sheet rebuilds. Three fixture games are written to games.json once, before the
 * shared library reads it; later tests reuse them from the library's memory while init() resets
 * the home, display and colour scheme. Most tests store settings first, open a Sheet, act on a
 * control found by object name, and compare the stored key, the plan and the rebuild count. Games
 * the library does not know take a second path, in which a background scan must finish before
 * there is a plan. Some tests build a single section directly, to feed it plans or fingerprints
 * that no fixture has.
 */
#include "app/MainWindow.h"
#include "app/ViewTable.h"
#include "planning/BenchmarkStore.h"
#include "planning/CrashSentry.h"
#include "planning/FramePolicy.h"
#include "planning/PlayMeasurement.h"
#include "platform/Defaults.h"
#include "platform/Displays.h"
#include "platform/Paths.h"
#include "prefix/ShaderCache.h"
#include "steam/GameLibrary.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"
#include "support/Files.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/AdvancedSection.h"
#include "ui/design/CheckToggle.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Hairline.h"
#include "ui/design/Section2.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextField.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/gamedetail/AdviceSection.h"
#include "ui/screens/gamedetail/AntiCheatSheet.h"
#include "ui/screens/gamedetail/GameDetailSheet.h"
#include "ui/screens/gamedetail/GameOverrides.h"
#include "ui/screens/gamedetail/LearnedSection.h"
#include "ui/screens/gamedetail/MeasurementResultRow.h"
#include "ui/screens/gamedetail/MeasurementSection.h"
#include "ui/screens/common/NoteRow.h"
#include "ui/screens/gamedetail/PlanSection.h"

#include <QComboBox>
#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

// The detail sheet with the real defaults store, the real game library (fingerprints written to
// games.json before the library first reads it), the real planner and advisor, and a 120 Hz
// display set for the test.
class TestGameDetailSheet : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before the tests, and init() and cleanup() around each
    // test function, including each data row. State kept in singletons therefore has to be put
    // back in init() or cleanup(), not at the end of a test, which a failed check would skip.
    void initTestCase();
    void init();
    void cleanup();

    void planSectionShowsThePlannersNotesForAnUnreal5Game();
    // Qt Test pairs a slot with its table by name: planRows_data() fills the rows and planRows()
    // runs once for each. Renaming one without the other leaves the test without its data, and
    // QFETCH then fails.
    void planRows_data();
    void planRows();
    void noteRowsByKind_data();
    void noteRowsByKind();
    void overrideWritesItsKeyAndThePlanRedraws();
    void viaSteamSwitchIsStoredWithoutANewPlan();
    void argumentsRoundTrip();
    void executableAndShaderCacheLines();
    void resetPutsEveryControlBackToAutomatic();
    void adviceRowsForACappedGame();
    void adviceWithoutApplyAsksTheUserAndNoAdviceTakesNoRoom();
    void learnedSection_data();
    void learnedSection();
    void learnedSectionActionsRebuild();
    void actionsKeepTheViewWhereTheUserWas_data();
    void actionsKeepTheViewWhereTheUserWas();
    void theWheelScrollsPastPickersWithoutChangingThem_data();
    void theWheelScrollsPastPickersWithoutChangingThem();
    void unscannedGameIsExaminedFirst();
    void rebuildAfterClosingLeavesTheSheetAlone();
    void measurementSectionIsMadeForEveryPlan();
    void measurementSectionComesWithTheFirstMeasuredSession();
    void playClosesTheSheetFirstAndVanguardShowsTheAntiCheatSheet();
    void returnIsFertigWhereverTheFocusRests_data();
    void returnIsFertigWhereverTheFocusRests();
    void screenshots();

private:
    // What a test needs to know of a game: the entry passed to the sheet and the fingerprint
    // expected from the library. addGame() makes a fixture but does not tell the library about it;
    // initTestCase() does that for the three members below.
    struct Fixture {
        SteamGame game;
        GameFingerprint fingerprint;
    };
    Fixture addGame(const QString& appID, const QString& name, const QString& executable, GameFingerprint fingerprint);
    void measure(const QString& appID, double median, double percentile20, int sessions);

    // Holds the game folders with their dummy executables. It is a member, not a local, because
    // the directory is removed when the object is destroyed and the fixtures keep paths into it
    // through the whole run.
    QTemporaryDir m_games;
    Fixture m_unreal; // Night Harbor: Unreal Engine 5, DirectX 12 and 11, DLSS with frame generation
    Fixture m_unity; // Lanterns: Unity, DirectX 11
    Fixture m_vanguard; // Beta Arena: Unreal Engine 4 with Riot Vanguard
};

namespace {

// The sheet, shown, with its play calls counted; a rebuild of a cached game ends before show returns.
struct Sheet {
    // Counts how often the sheet asks for the game to be started. The counter is reached through a
    // captured this, so a Sheet has to stay where it was constructed.
    int plays = 0;
    std::unique_ptr<GameDetailSheet> sheet;
    // Declared after the sheet, so it is destroyed before the object it listens to.
    std::unique_ptr<QSignalSpy> rebuilt;

    // The order matters: the spy is attached between construction and render(), so the first
    // rebuild, which happens while the sheet is being shown, is already counted. That is why tests
    // start from a count of 1 and not 0.
    explicit Sheet(const SteamGame& game)
    {
        sheet = std::make_unique<GameDetailSheet>(game, [this] { ++plays; });
        rebuilt = std::make_unique<QSignalSpy>(sheet.get(), &GameDetailSheet::rebuilt);
        TestSupport::render(sheet.get());
    }

    // Lets a test write sheet->plan() for the dialog's own methods and sheet.rebuilt for the
    // helpers of this struct.
    GameDetailSheet* operator->() const { return sheet.get(); }

    // Finds descendants by type and, if given, by object name, and drops those not on screen.
    // isVisible() is false as well when a parent is hidden, so the contents of a collapsed or
    // hidden section do not count as shown.
    template <typename T> QList<T*> shown(const char* name = nullptr) const
    {
        QList<T*> found;
        // Without a name the search must use the overload that takes none, since an empty name is
        // not the same request as no name.
        const QList<T*> all = name ? sheet->findChildren<T*>(QString::fromLatin1(name)) : sheet->findChildren<T*>();
        for (T* widget : all) {
            if (widget->isVisible())
                found.append(widget);
        }
        return found;
    }

    // Title → value of every plan row shown, in order.
    QList<QPair<QString, QString>> planRows() const
    {
        // The rows carry their title and value as dynamic properties, so the test reads them
        // without depending on the labels inside a row.
        QList<QPair<QString, QString>> rows;
        for (QWidget* row : shown<QWidget>("planRow"))
            rows.append({row->property("title").toString(), row->property("value").toString()});
        return rows;
    }

    // Gives the value of the first row with this title. A missing row yields "<no row>", which
    // differs from a row whose value is empty and makes a failed comparison tell the two apart.
    QString planValue(const QString& title) const
    {
        for (const auto& [t, v] : planRows()) {
            if (t == title)
                return v;
        }
        return QStringLiteral("<no row>");
    }

    // Looks through hidden widgets too and returns null when there is no such picker, unlike
    // shown(), which filters by visibility.
    QComboBox* picker(const char* name) const { return sheet->findChild<QComboBox*>(QString::fromLatin1(name)); }
    // Selects an entry by its exact text, so the sheet reacts as it does to a change by the user.
    // The QVERIFY2 here marks the test as failed but returns from this helper alone; the caller
    // goes on with its next statement.
    void choose(const char* name, const QString& entry) const
    {
        QComboBox* box = picker(name);
        const int index = box->findText(entry);
        QVERIFY2(index >= 0, qPrintable(entry));
        box->setCurrentIndex(index);
        // Runs pending events, so that rows replaced by the rebuild are laid out and visible
        // before the test looks for them.
        QCoreApplication::processEvents();
    }
    // Clicks the shown button of that name and lets the widgets it brings come on screen.
    void click(const char* name) const
    {
        // value(0) gives null for an empty list instead of asserting, so a missing or hidden
        // button ends in the readable failure on the next line.
        QAbstractButton* button = shown<QAbstractButton>(name).value(0);
        QVERIFY2(button, name);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The reset button is dereferenced without a check: it has to exist in a built sheet even
    // while there is nothing to reset, and only its visibility changes.
    bool resetShown() const { return sheet->findChild<QWidget*>(QStringLiteral("resetOverrides"))->isVisible(); }
};

// Builds the stored key through GamePreferences itself, so the tests follow its naming and need
// not spell it out.
QString key(const QString& appID, const char* name)
{
    return GamePreferences::key(appID, QLatin1String(name));
}

// Describes a game as a finished scan would. The first API in the list becomes the default one, so
// the order of the argument matters: for {d3d12, d3d11} the default is DirectX 12 even where the
// plan later picks DirectX 11.
GameFingerprint fingerprintOf(GameEngineKind engine, QList<RenderAPI> apis, QList<Upscaler> upscalers = {})
{
    GameFingerprint f;
    f.engine = engine;
    f.availableAPIs = apis;
    f.defaultAPI = apis.value(0);
    f.upscalers = upscalers;
    // Stamped with the current scan version, like a result the library has just made. The tests
    // count on the fixtures being used as they are, without a new scan.
    f.scanVersion = GameFingerprint::currentScanVersion;
    // games.json keeps whole seconds.
    f.takenAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600, Qt::UTC);
    return f;
}

} // namespace

// Creates an executable of 4096 bytes on disk and returns the game with a fingerprint that names
// that file and that size. Nothing is handed to the library, which is what the tests for games not
// yet scanned rely on. The executable may contain subfolders, as the one of Night Harbor does.
TestGameDetailSheet::Fixture TestGameDetailSheet::addGame(
    const QString& appID, const QString& name, const QString& executable, GameFingerprint fingerprint)
{
    const QString folder = m_games.filePath(name);
    const QString exe = folder + QLatin1Char('/') + executable;
    TestSupport::writeFile(exe, QByteArray(4096, 'x'));
    fingerprint.executablePath = exe;
    // Has to equal the number of bytes written above, so that the fingerprint and the file on disk
    // agree.
    fingerprint.executableSize = 4096;
    return Fixture {SteamGame {appID, name, folder}, fingerprint};
}

// Replaces the stored measurements with the given number of sessions for one game, all with the
// same median and 20th percentile. The file is written whole, so a second call drops what the
// first one stored.
void TestGameDetailSheet::measure(const QString& appID, double median, double percentile20, int sessions)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray array;
    // Each session gets its own id and its own day: two sessions lie one and two days back.
    // Neither lies in the future nor shares its time with another.
    for (int i = 0; i < sessions; ++i)
        array.append(
            PlayMeasurement {QUuid::createUuid(), appID, now.addDays(-i - 1), QStringLiteral("d3d11|wined3d|proven"),
                QStringLiteral("DirectX 11 · Bewährt"), median, percentile20, 120, 30.0}
                .toJson());
    TestSupport::writeFile(*Paths::dataRoot() + QStringLiteral("/measurements.json"), QJsonDocument(array).toJson());
    // The store is a singleton that may already have read an earlier file, so it has to be told to
    // read again. An open sheet learns of new measurements the same way.
    BenchmarkStore::shared().reloadForTesting();
}

// Makes the three games and brings them into the library by way of games.json. The fingerprints
// must be complete before the file is written, which is why unrealProject and anticheat are set
// right after addGame().
void TestGameDetailSheet::initTestCase()
{
    QVERIFY(m_games.isValid());
    m_unreal = addGame(QStringLiteral("1086940"), QStringLiteral("Night Harbor"),
        QStringLiteral("NightHarbor/Binaries/Win64/NightHarbor-Win64-Shipping.exe"),
        fingerprintOf(GameEngineKind::unreal5, {RenderAPI::d3d12, RenderAPI::d3d11},
            {Upscaler::dlss, Upscaler::dlssFrameGeneration}));
    m_unreal.fingerprint.unrealProject = QStringLiteral("NightHarbor");
    m_unity = addGame(QStringLiteral("620"), QStringLiteral("Lanterns"), QStringLiteral("Lanterns.exe"),
        fingerprintOf(GameEngineKind::unity, {RenderAPI::d3d11}));
    m_vanguard = addGame(QStringLiteral("2694490"), QStringLiteral("Beta Arena"), QStringLiteral("BetaArena.exe"),
        fingerprintOf(GameEngineKind::unreal4, {RenderAPI::d3d11}));
    m_vanguard.fingerprint.anticheat = QStringLiteral("vanguard");

    // The library reads games.json once, on first use.
    QJsonObject stored;
    // The file is one JSON object that maps each app ID to its fingerprint, so app IDs have to
    // differ between fixtures; a repeated one would replace the earlier entry.
    for (const Fixture& fixture : {m_unreal, m_unity, m_vanguard})
        stored.insert(fixture.game.appID, fixture.fingerprint.toJson());
    TestSupport::writeFile(*Paths::dataRoot() + QStringLiteral("/games.json"), QJsonDocument(stored).toJson());
    // Besides counting the entries, this call makes the library read the file now, before init()
    // resets the home for the first test. Moved to a later point, the read could come after that
    // reset.
    QCOMPARE(GameLibrary::shared().fingerprints().size(), 3);
}

// Gives each test the same starting point. Many tests check that a key is not stored or that a
// section is hidden, which holds only if nothing from an earlier test remains.
void TestGameDetailSheet::init()
{
    TestSupport::PrivateHome::reset();
    // The store keeps measurements in memory, so it has to be reloaded after the home was reset;
    // otherwise sessions from measure() in an earlier test would still produce advice.
    BenchmarkStore::shared().reloadForTesting();
    // The refresh rate feeds the frame rate advice, so it must not depend on the machine's own
    // display. With 120 Hz, caps of 30, 40 and 60 divide it evenly.
    Displays::setForTesting(QList<Displays::Mode> {Displays::Mode {120.0, 3024, 1964}});
    DesignSystem::setForcedScheme(Scheme::light);
    ViewTable::resetForTesting();
}

// Takes back the overrides of the process-wide settings, also when a test stopped at a failed
// check.
void TestGameDetailSheet::cleanup()
{
    DesignSystem::setForcedScheme(std::nullopt);
    Displays::setForTesting(std::nullopt);
    // Needed above all after measurementSectionIsMadeForEveryPlan(), whose hook refers to a local
    // variable of the test and must not be called once that test has returned.
    ViewTable::resetForTesting();
    // Carries out pending deleteLater() calls for all objects, so that widgets replaced during a
    // test are gone before the next one begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestGameDetailSheet::planSectionShowsThePlannersNotesForAnUnreal5Game()
{
    Sheet sheet(m_unreal.game);
    // One rebuild for the opening, done by the time the constructor of Sheet returns; the checks
    // below can therefore run without waiting.
    QCOMPARE(sheet.rebuilt->size(), 1);
    QVERIFY(sheet->fingerprint() && sheet->plan());
    // Compares the library's copy, which went through JSON, with the one made in memory. Equality
    // needs values that survive that trip, such as the whole-second time set in fingerprintOf().
    QCOMPARE(*sheet->fingerprint(), m_unreal.fingerprint);
    const TranslationPlan& plan = *sheet->plan();
    // Unreal 5 without FSR frame generation runs faster on DirectX 11.
    QCOMPARE(plan.api, RenderAPI::d3d11);

    // The header names the game, what it is and how its pictures travel.
    QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("gameSummary"))->text(),
        QStringLiteral("Unreal Engine 5 · DirectX 12 · Upscaling möglich"));
    // The expected text is taken from the plan, so this checks that the header shows the plan's
    // pipeline and not how the pipeline is worded.
    QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("gamePipeline"))->text(), plan.pipelineDescription());

    // One note row per note of the plan, in its order, with its kind; the emphasis marks become type.
    const QList<NoteRow*> notes = sheet.shown<NoteRow>();
    QCOMPARE(notes.size(), plan.notes.size());
    // Guards the loop below: with no notes at all it would pass without having compared anything.
    QVERIFY(plan.notes.size() >= 3);
    for (qsizetype i = 0; i < notes.size(); ++i) {
        QCOMPARE(notes[i]->kind(), plan.notes[i].kind);
        QCOMPARE(notes[i]->text(), plan.notes[i].text);
        QVERIFY(!notes[i]->shownText().contains(QStringLiteral("**")));
    }
    // The plain wording is compared here once, because the loop compares against the plan and
    // would accept any wording.
    QCOMPARE(notes[0]->shownText(), QStringLiteral("Unreal Engine 5 erkannt · ") + plan.pipelineDescription());
    bool eleven = false;
    for (const NoteRow* note : notes)
        eleven = eleven
            || (note->kind() == NoteRow::Kind::win
                && note->shownText().startsWith(QStringLiteral("DirectX 11 statt 12 — hier die schnellere Wahl.")));
    QVERIFY(eleven);
    // DLSS frame generation brings the drawing of the bridge.
    QCOMPARE(sheet.shown<QWidget>("planIllustration").size(), 1);

    // The titled sections in their order; advice and what was learned take no room while there is
    // nothing to say.
    QStringList titles;
    for (const Section2* section : sheet.shown<Section2>())
        titles << section->titleLabel()->text();
    QCOMPARE(titles, (QStringList {"So startet Quillfern dieses Spiel", "Nur für dieses Spiel"}));
    // isHidden() asks whether the section itself was hidden. It says more than a negated
    // isVisible(), which is also true when just a parent is off screen.
    QVERIFY(sheet->adviceSection()->isHidden());
    QVERIFY(sheet->learnedSection()->isHidden());
    QVERIFY(sheet.shown<QWidget>("examining").isEmpty());
    QVERIFY(!sheet.resetShown());
}

// Feeds PlanSection hand-made plans, so that combinations the planner need not produce for a
// fixture are covered too. A field left unset keeps the default of TranslationPlan, which is why
// rows without an api still expect "DirectX 11".
void TestGameDetailSheet::planRows_data()
{
    QTest::addColumn<TranslationPlan>("plan");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("api");
    QTest::addColumn<bool>("apiAccent");
    QTest::addColumn<QString>("frameRate");
    QTest::addColumn<bool>("frameRateAccent");
    QTest::addColumn<QString>("extra"); // the value of the card or arguments row, when there is one

    // The rows expected when no card is reported and there are no arguments. The other tables add
    // their row before "Profil", which stays last.
    const QStringList five {"Engine", "Grafik-API", "Übersetzung", "Bildrate", "Profil"};
    TranslationPlan plain;
    plain.api = RenderAPI::d3d11;
    QTest::newRow("native card, no arguments: exactly five rows")
        << plain << five << "DirectX 11" << false << "ohne Deckel" << false << "";

    TranslationPlan capped;
    capped.api = RenderAPI::d3d12;
    // The last value marks the target as harmonic. It is what adds "(gleichmäßig)" and the accent;
    // the 45 in a later row has false there and gets neither.
    capped.frameTarget = FrameTarget {60, QStringLiteral("weil"), true};
    QTest::newRow("DirectX 12 and a steady 60 are accented")
        << capped << five << "DirectX 12" << true << "60 Bilder/s (gleichmäßig)" << true << "";

    TranslationPlan uneven;
    uneven.frameTarget = FrameTarget {45, QString(), false};
    uneven.identity = GPUIdentity::radeon;
    QTest::newRow("a reported Radeon brings its row")
        << uneven << QStringList {"Engine", "Grafik-API", "Übersetzung", "Bildrate", "Gemeldete Grafikkarte", "Profil"}
        << "DirectX 11" << false << "45 Bilder/s" << false << "AMD Radeon RX 7900 XT";

    // Both optional rows at once. The extra column holds a single value, so for this plan it is
    // the arguments and not the card's name; planRows() chooses between them by whether the plan
    // has arguments.
    TranslationPlan arguments;
    arguments.identity = GPUIdentity::geForceRTX;
    arguments.arguments = QStringList {"-dx11", "-dpcvars=r.Nanite=0,r.Lumen.Reflections=0,r.Shadow.Virtual.Enable=0"};
    QTest::newRow("arguments follow the card")
        << arguments
        << QStringList {"Engine", "Grafik-API", "Übersetzung", "Bildrate", "Gemeldete Grafikkarte", "Startargumente",
               "Profil"}
        << "DirectX 11" << false << "ohne Deckel" << false
        << "-dx11 -dpcvars=r.Nanite=0,r.Lumen.Reflections=0,r.Shadow.Virtual.Enable=0";

    TranslationPlan harmonicZero;
    // A target of 0 stands for no cap, so the text is "ohne Deckel" while the harmonic mark still
    // gives the accent. Text and accent are thus decided separately.
    harmonicZero.frameTarget = FrameTarget {0, QString(), true};
    harmonicZero.profile = TuningProfile::experimental;
    QTest::newRow("a harmonic target is accented also without a cap")
        << harmonicZero << five << "DirectX 11" << false << "ohne Deckel" << true << "";
}

// Builds the section alone, without a sheet, at a width of 560. The engine row comes from the
// fingerprint of Lanterns and the rest from the plan of the data row.
void TestGameDetailSheet::planRows()
{
    QFETCH(TranslationPlan, plan);
    QFETCH(QStringList, titles);
    QFETCH(QString, api);
    QFETCH(bool, apiAccent);
    QFETCH(QString, frameRate);
    QFETCH(bool, frameRateAccent);
    QFETCH(QString, extra);

    PlanSection section(plan, m_unity.fingerprint);
    TestSupport::render(&section, QSize(560, 400));
    QStringList shownTitles;
    // Rows are collected twice: the list keeps their order for the title check, and the map finds
    // them by title for the value checks.
    QMap<QString, QWidget*> rows;
    for (QWidget* row : section.findChildren<QWidget*>(QStringLiteral("planRow"))) {
        shownTitles << row->property("title").toString();
        rows.insert(row->property("title").toString(), row);
    }
    QCOMPARE(shownTitles, titles);
    // One divider between every two rows.
    QCOMPARE(
        section.findChild<QWidget*>(QStringLiteral("planCard"))->findChildren<Hairline*>().size(), titles.size() - 1);
    QCOMPARE(rows["Engine"]->property("value").toString(), QStringLiteral("Unity"));
    QCOMPARE(rows["Grafik-API"]->property("value").toString(), api);
    QCOMPARE(rows["Grafik-API"]->property("accent").toBool(), apiAccent);
    // The symbol has to follow the accent as well, not just the property. Colours are compared by
    // name, that is by their hex value.
    QCOMPARE(rows["Grafik-API"]->findChild<SymbolView*>()->color().name(),
        (apiAccent ? Palette::accent : Foreground::secondary).name());
    QCOMPARE(rows["Bildrate"]->property("value").toString(), frameRate);
    QCOMPARE(rows["Bildrate"]->property("accent").toBool(), frameRateAccent);
    QCOMPARE(rows["Übersetzung"]->property("value").toString(), QStringLiteral("Standard (sofort einsatzbereit)"));
    QCOMPARE(rows["Profil"]->property("value").toString(),
        plan.profile == TuningProfile::experimental ? QStringLiteral("Experimentell") : QStringLiteral("Bewährt"));
    // Looks at the extra value only when the plan brings an additional row. With arguments present
    // it belongs to "Startargumente", otherwise to the card. In the plans with five rows the
    // column is empty and not compared.
    if (rows.contains(QStringLiteral("Gemeldete Grafikkarte")) && !plan.arguments.isEmpty())
        QCOMPARE(rows["Startargumente"]->property("value").toString(), extra);
    else if (rows.contains(QStringLiteral("Gemeldete Grafikkarte")))
        QCOMPARE(rows["Gemeldete Grafikkarte"]->property("value").toString(), extra);
    if (!plan.arguments.isEmpty()) {
        // A long argument list wraps inside its column instead of widening the card.
        QWidget* value = rows["Startargumente"]->findChild<QWidget*>(QStringLiteral("planRowValue"));
        // The section was rendered 560 wide, so a value column at least that wide would mean the
        // text had pushed the card apart. The height check then shows that the text takes more
        // than one line, with 2 pixels of allowance for rounding or margins.
        QVERIFY(value->width() < 560);
        QVERIFY(value->height() > QFontMetrics(value->font()).height() + 2);
    }
    // A plan without notes has no second card; a game without frame generation no drawing.
    QVERIFY(!section.findChild<QWidget*>(QStringLiteral("planNotes")));
    QVERIFY(!section.findChild<QWidget*>(QStringLiteral("planIllustration")));
}

// Each kind has its own symbol and colour. The colours are passed as names, so that they can be
// compared as plain strings.
void TestGameDetailSheet::noteRowsByKind_data()
{
    QTest::addColumn<NoteRow::Kind>("kind");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("symbolColour");
    QTest::newRow("win") << NoteRow::Kind::win << "arrow.up.forward.circle.fill" << Palette::ok.name();
    QTest::newRow("info reads quieter") << NoteRow::Kind::info << "info.circle" << Foreground::secondary.name();
    QTest::newRow("warning") << NoteRow::Kind::warning << "exclamationmark.triangle.fill" << Palette::warn.name();
}

void TestGameDetailSheet::noteRowsByKind()
{
    QFETCH(NoteRow::Kind, kind);
    QFETCH(QString, symbol);
    QFETCH(QString, symbolColour);
    // The text is long and the row just 260 wide, so it has to wrap. The leading emphasis checks
    // at the same time that the marks are gone from the shown text.
    NoteRow row(kind,
        QStringLiteral("**Fett** und dann eine lange Erklärung, die über mehrere Zeilen läuft und "
                       "unter sich selbst weiterläuft, während das Zeichen neben der ersten bleibt."));
    TestSupport::render(&row, QSize(260, 80));
    auto* mark = row.findChild<SymbolView*>(QStringLiteral("noteSymbol"));
    QCOMPARE(mark->symbolName(), symbol);
    QCOMPARE(mark->color().name(), symbolColour);
    // The symbol has to sit at the top, next to the first line; centred against a text of several
    // lines it would lie further down.
    QVERIFY(mark->y() <= 2);
    auto* text = row.findChild<QLabel*>(QStringLiteral("noteText"));
    // Info notes use the secondary colour for their text, the other two kinds the primary one.
    // in(text) resolves the colour for this label, since it depends on the scheme in force.
    QCOMPARE(text->palette().color(QPalette::WindowText),
        (kind == NoteRow::Kind::info ? Foreground::secondary : Foreground::primary).in(text));
    QVERIFY(row.shownText().startsWith(QStringLiteral("Fett und dann")));
    // More than two lines high, which proves that the label got the height its wrapped text needs
    // and is not cut off after the first line.
    QVERIFY(text->height() > 2 * QFontMetrics(text->font()).height());

    // An empty text still shows the symbol.
    NoteRow empty(kind, QString());
    TestSupport::render(&empty);
    QVERIFY(empty.findChild<SymbolView*>()->isVisible());
}

// Walks through the three pickers on one sheet. Each choice has to store its key, or remove it for
// the automatic entry, and cause exactly one rebuild: one for opening, two for the API and its way
// back, one for the card and one for the profile make the 5 checked further down.
void TestGameDetailSheet::overrideWritesItsKeyAndThePlanRedraws()
{
    const QString id = m_unreal.game.appID;
    Sheet sheet(m_unreal.game);
    QCOMPARE(sheet.planValue(QStringLiteral("Grafik-API")), QStringLiteral("DirectX 11"));
    QComboBox* api = sheet.picker("apiPicker");
    QStringList entries;
    for (int i = 0; i < api->count(); ++i)
        entries << api->itemText(i);
    // The automatic entry comes first and names what the plan uses. The APIs of the fingerprint
    // follow in its order, DirectX 12 before DirectX 11.
    QCOMPARE(entries, (QStringList {"Automatisch (DirectX 11)", "DirectX 12", "DirectX 11"}));

    sheet.choose("apiPicker", QStringLiteral("DirectX 12"));
    QCOMPARE(Defaults::shared().string(key(id, "api")), QStringLiteral("d3d12"));
    QCOMPARE(sheet.rebuilt->size(), 2);
    QCOMPARE(sheet->plan()->api, RenderAPI::d3d12);
    QCOMPARE(sheet.planValue(QStringLiteral("Grafik-API")), QStringLiteral("DirectX 12"));
    // Index 1 is the "Grafik-API" row, the second one after "Engine". DirectX 12 is accented
    // there, DirectX 11 is not.
    QVERIFY(sheet.shown<QWidget>("planRow").value(1)->property("accent").toBool());
    // The automatic entry names the API of the plan now shown.
    QCOMPARE(api->itemText(0), QStringLiteral("Automatisch (DirectX 12)"));
    QCOMPARE(api->currentText(), QStringLiteral("DirectX 12"));
    // The notes are the new plan's: under DirectX 12 Nanite goes.
    bool nanite = false;
    for (const NoteRow* note : sheet.shown<NoteRow>())
        nanite = nanite || note->shownText().startsWith(QStringLiteral("Nanite ist abgeschaltet — der größte Hebel"));
    QVERIFY(nanite);
    // The reset button appears with the first stored override and goes again when the key is
    // removed, as checked after the next choice.
    QVERIFY(sheet.resetShown());

    // The entry has to be looked up by its new name. After the rebuild the old text "Automatisch
    // (DirectX 11)" is no longer in the list, and choose() would fail on it.
    sheet.choose("apiPicker", QStringLiteral("Automatisch (DirectX 12)"));
    // Automatic means that no key is stored, not that a value for "automatic" is. contains() tells
    // the two apart.
    QVERIFY(!Defaults::shared().contains(key(id, "api")));
    QCOMPARE(sheet->plan()->api, RenderAPI::d3d11);
    QCOMPARE(sheet.planValue(QStringLiteral("Grafik-API")), QStringLiteral("DirectX 11"));
    QVERIFY(!sheet.resetShown());

    sheet.choose("identityPicker", QStringLiteral("GeForce RTX — schaltet DLSS frei"));
    QCOMPARE(Defaults::shared().string(key(id, "identity")), QStringLiteral("geForceRTX"));
    QCOMPARE(sheet.planValue(QStringLiteral("Gemeldete Grafikkarte")), QStringLiteral("NVIDIA GeForce RTX 4080"));

    // The profile has no automatic entry of its own: its first entry follows the global setting
    // and shows it in brackets.
    QCOMPARE(sheet.picker("profilePicker")->itemText(0), QStringLiteral("Wie global (Bewährt)"));
    sheet.choose("profilePicker", QStringLiteral("Experimentell"));
    QCOMPARE(Defaults::shared().string(key(id, "profile")), QStringLiteral("experimental"));
    QCOMPARE(sheet.planValue(QStringLiteral("Profil")), QStringLiteral("Experimentell"));
    // No choice may cause a second rebuild. An extra one would point to a picker that reacts to
    // its own entries being renewed.
    QCOMPARE(sheet.rebuilt->size(), 5);

    // A game whose fingerprint lists no API offers only the automatic entry.
    GameFingerprint none = m_unity.fingerprint;
    none.availableAPIs.clear();
    OverrideControls bare(QStringLiteral("1"), {}, TranslationPlan {}, none);
    QCOMPARE(bare.apiPicker()->count(), 1);
    QCOMPARE(bare.apiPicker()->itemText(0), QStringLiteral("Automatisch (DirectX 11)"));
}

// The way a game is started does not enter into the plan, so the switch stores its key at once but
// must not cause a rebuild.
void TestGameDetailSheet::viaSteamSwitchIsStoredWithoutANewPlan()
{
    const QString id = m_unity.game.appID;
    Sheet sheet(m_unity.game);
    CheckToggle* viaSteam = sheet->overrideControls()->viaSteamSwitch();
    QVERIFY(viaSteam->isChecked());
    // A copy and not a reference, because a rebuild would replace the plan inside the sheet and
    // the comparison would then be of the new plan with itself.
    const TranslationPlan before = *sheet->plan();
    QTest::mouseClick(viaSteam, Qt::LeftButton);
    // Turning the switch off stores an explicit false. The switch was on with no key stored, so an
    // absent key and a stored false have to stay distinguishable.
    QCOMPARE(Defaults::shared().boolValue(key(id, "viaSteam")), std::optional(false));
    QVERIFY(!GameSettings::launchViaSteam(id));
    QCOMPARE(sheet.rebuilt->size(), 1);
    QCOMPARE(sheet->plan()->signature(), before.signature());
    // The flag alone is no per-game setting.
    QVERIFY(!sheet.resetShown());

    // The next sheet starts from what was stored.
    Sheet again(m_unity.game);
    QVERIFY(!again->overrideControls()->viaSteamSwitch()->isChecked());
}

// Follows the launch arguments from typing through storing and splitting to a reopened sheet, and
// then to an emptied field. The two blocks each have their own Sheet, so the second starts from
// storage alone.
void TestGameDetailSheet::argumentsRoundTrip()
{
    const QString id = m_unity.game.appID;
    // Text that a shell would act on is stored and split like any other: it never reaches a shell.
    const QString typed = QStringLiteral("-windowed  -dx11 $(touch /tmp/pwned); \"x y\"");
    {
        Sheet sheet(m_unity.game);
        ArgumentsSection* section = sheet->argumentsSection();
        QCOMPARE(section->section()->summary(), std::optional(QStringLiteral("keine")));
        // The section starts collapsed; it has to be opened and laid out before its field can take
        // the focus and the key strokes.
        section->section()->setExpanded(true);
        QCoreApplication::processEvents();
        TextField* field = section->field();
        field->setFocus();
        QTest::keyClicks(field, typed);
        // Typing alone stores nothing, but the summary already shows the text.
        QVERIFY(!Defaults::shared().contains(key(id, "args")));
        QCOMPARE(section->section()->summary(), std::optional(typed));
        QCOMPARE(sheet.rebuilt->size(), 1);

        QTest::keyClick(field, Qt::Key_Return);
        // What is stored is the text exactly as typed, with its two blanks after "-windowed". The
        // words are separated later, in extraArguments().
        QCOMPARE(Defaults::shared().string(key(id, "args")), typed);
        QCOMPARE(sheet.rebuilt->size(), 2);
        // Return submitted the field and did not close the sheet.
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet.resetShown());
        // Splitting goes by blanks and gives quotes no meaning: \"x y\" becomes the two words
        // "\"x" and "y\"". The double blank does not leave an empty word, so there are six in all.
        QCOMPARE(GameSettings::extraArguments(id),
            (QStringList {"-windowed", "-dx11", "$(touch", "/tmp/pwned);", "\"x", "y\""}));
        // The plan keeps its own arguments; the launch appends these after them.
        QVERIFY(!sheet->plan()->arguments.contains(QStringLiteral("-windowed")));
        // Opening the section is remembered in the defaults under its own key. The next block
        // depends on this, as it expects the section to be open from the start.
        QVERIFY(Defaults::shared().boolValue(AdvancedSection::defaultsKey(QStringLiteral("gameargs"))).value_or(false));
    }
    {
        // Reopened, the field shows the stored words joined by single blanks.
        Sheet sheet(m_unity.game);
        QCOMPARE(sheet->argumentsSection()->text(), QStringLiteral("-windowed -dx11 $(touch /tmp/pwned); \"x y\""));
        QVERIFY(sheet->argumentsSection()->section()->isExpanded());

        // Submitting an empty field stores the empty text: the game still counts as having its own.
        TextField* field = sheet->argumentsSection()->field();
        field->clear();
        QTest::keyClick(field, Qt::Key_Return);
        // An empty text that is stored differs from no key. It gives no arguments, yet
        // hasOverrides() still reports the game and the reset button stays, while the summary
        // reads "keine" as it does for a game without a key.
        QCOMPARE(Defaults::shared().string(key(id, "args")), QString(""));
        QVERIFY(GameSettings::extraArguments(id).isEmpty());
        QVERIFY(GamePreferences::hasOverrides(id));
        QVERIFY(sheet.resetShown());
        QCOMPARE(sheet->argumentsSection()->section()->summary(), std::optional(QStringLiteral("keine")));
    }
}

void TestGameDetailSheet::executableAndShaderCacheLines()
{
    // 12.6 MB of D3DMetal's cache for the game's executable: "13 MB (leer)".
    const QString exe = QStringLiteral("NightHarbor-Win64-Shipping.exe");
    const std::optional<QString> root = ShaderCache::root();
    QVERIFY(root);
    // The cache folder is found by the bare file name of the executable, not by its path below the
    // game folder.
    QFile cache(*root + QLatin1Char('/') + exe + QStringLiteral("/shaders.bin"));
    QVERIFY(QDir().mkpath(QFileInfo(cache).absolutePath()));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    // 12.6 × 1048576 is 13212057.6, cut to 13212057 bytes. Shown in whole megabytes that rounds up
    // to 13. resize() gives the file its size without any content having to be written.
    QVERIFY(cache.resize(qint64(12.6 * 1048576)));
    cache.close();

    Sheet sheet(m_unreal.game);
    QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("executableName"))->text(), exe);
    QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("shaderCacheLine"))->text(),
        QStringLiteral("Shader-Zwischenspeicher: 13 MB (leer)"));
    // The two helpers can be called without a sheet, which covers the levels a file on disk does
    // not reach here: 1 is "im Aufbau" and 2 is "aufgewärmt".
    QCOMPARE(ArgumentsSection::cacheLine(300, 2), QStringLiteral("Shader-Zwischenspeicher: 300 MB (aufgewärmt)"));
    QCOMPARE(ArgumentsSection::levelWord(1), QStringLiteral("im Aufbau"));

    // An executable without a cache folder shows its name only; a game without one, neither.
    Sheet lanterns(m_unity.game);
    QCOMPARE(lanterns->findChild<QLabel*>(QStringLiteral("executableName"))->text(), QStringLiteral("Lanterns.exe"));
    QVERIFY(!lanterns->findChild<QLabel*>(QStringLiteral("shaderCacheLine")));
    GameFingerprint withoutExecutable = m_unity.fingerprint;
    // With no executable path there is nothing to name, so the whole information block is left
    // out, not just its cache line.
    withoutExecutable.executablePath.reset();
    ArgumentsSection bare(QStringLiteral("1"), QString(), withoutExecutable);
    QVERIFY(!bare.findChild<QWidget*>(QStringLiteral("executableInfo")));
}

// Stores a value for every control before the sheet opens, checks that the sheet took them over,
// and then presses reset. Both the stored keys and the widgets have to return, since a control
// that kept its old value would store it again at the next change.
void TestGameDetailSheet::resetPutsEveryControlBackToAutomatic()
{
    const QString id = m_unreal.game.appID;
    GamePreferences::setAPI(QStringLiteral("d3d12"), id);
    GamePreferences::setIdentity(QStringLiteral("radeon"), id);
    GamePreferences::setProfile(QStringLiteral("experimental"), id);
    GameSettings::setExtraArguments(QStringLiteral("-windowed"), id);
    Defaults::shared().setBool(key(id, "viaSteam"), false);
    // Kept in the same per-game settings but not undone by reset; its value is compared again
    // after the click.
    GameSettings::setRenderPercent(75, id);

    Sheet sheet(m_unreal.game);
    QCOMPARE(sheet->plan()->api, RenderAPI::d3d12);
    QCOMPARE(sheet.picker("apiPicker")->currentText(), QStringLiteral("DirectX 12"));
    QCOMPARE(sheet.picker("identityPicker")->currentText(), QStringLiteral("Radeon — schaltet FSR frei"));
    QCOMPARE(sheet->argumentsSection()->text(), QStringLiteral("-windowed"));
    QVERIFY(sheet.resetShown());

    QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("resetOverrides")), Qt::LeftButton);
    // The override keys must be gone and not hold an empty or default value, because a present key
    // counts as an override and would keep the reset button visible.
    for (const char* name : {"api", "identity", "profile", "args", "fps", "power"})
        QVERIFY2(!Defaults::shared().contains(key(id, name)), name);
    QCOMPARE(sheet.picker("apiPicker")->currentIndex(), 0);
    QCOMPARE(sheet.picker("identityPicker")->currentText(), QStringLiteral("Automatisch"));
    QCOMPARE(sheet.picker("profilePicker")->currentIndex(), 0);
    // The switch is put back as well, although its key alone does not make the reset button
    // appear, as viaSteamSwitchIsStoredWithoutANewPlan() shows.
    QVERIFY(sheet->overrideControls()->viaSteamSwitch()->isChecked());
    QVERIFY(GameSettings::launchViaSteam(id));
    QCOMPARE(sheet->argumentsSection()->text(), QString());
    // The render resolution is no override and stays.
    QCOMPARE(GameSettings::renderPercent(id), 75);
    // The plan has been made anew from the cleared settings by the time the click returns, so
    // there is no need to wait here.
    QCOMPARE(sheet->plan()->api, RenderAPI::d3d11);
    QCOMPARE(sheet->plan()->identity, GPUIdentity::native);
    QCOMPARE(sheet->plan()->profile, TuningProfile::proven);
    QVERIFY(!sheet.resetShown());
}

// Takes one advice card from the measurement to the stored cap. 120 / 3 = 40 lies below the
// measured 58, while the next even step, 120 / 2 = 60, lies above it.
void TestGameDetailSheet::adviceRowsForACappedGame()
{
    // Lanterns is capped at 30 and reaches 58 on a 120 Hz display: raise the cap to 40.
    const QString id = m_unity.game.appID;
    // Cap and measurements have to be in place before the sheet is made, because the advice is
    // worked out as it builds.
    Defaults::shared().setInteger(key(id, "fps"), 30);
    measure(id, 58, 55, 2);

    Sheet sheet(m_unity.game);
    QCOMPARE(sheet.planValue(QStringLiteral("Bildrate")), QStringLiteral("30 Bilder/s (gleichmäßig)"));
    AdviceSection* advice = sheet->adviceSection();
    QVERIFY(advice->isVisible());
    auto* section = advice->findChild<Section2*>();
    QCOMPARE(section->titleLabel()->text(), QStringLiteral("Was sich verbessern lässt"));
    QCOMPARE(section->subtitleLabel()->text(), QStringLiteral("Aus dem, was beim Spielen gemessen wurde"));
    const QList<QWidget*> cards = sheet.shown<QWidget>("adviceCard");
    QCOMPARE(cards.size(), 1);
    // The id carries the new cap. It is also the key under which applied() remembers the change
    // further down.
    QCOMPARE(cards[0]->property("adviceID").toString(), QStringLiteral("cap.raise.40"));
    QCOMPARE(
        cards[0]->findChild<QLabel*>(QStringLiteral("adviceTitle"))->text(), QStringLiteral("Bildratendeckel anheben"));
    QCOMPARE(
        cards[0]->findChild<QLabel*>(QStringLiteral("adviceChangeText"))->text(), QStringLiteral("30 → 40 Bilder/s"));
    QVERIFY(cards[0]
                ->findChild<QLabel*>(QStringLiteral("adviceEvidence"))
                ->text()
                .startsWith(QStringLiteral("Gemessen liefert das Spiel 58 Bilder/s, gedeckelt ist es auf 30.")));
    QCOMPARE(cards[0]->findChild<SymbolView*>()->symbolName(), QStringLiteral("wand.and.stars"));

    QTest::mouseClick(cards[0]->findChild<QAbstractButton*>(QStringLiteral("applyAdvice")), Qt::LeftButton);
    QCoreApplication::processEvents();
    // Applying writes the same "fps" key that set the cap of 30 above, so the planner picks up the
    // new value by its usual route.
    QCOMPARE(Defaults::shared().integer(key(id, "fps")), std::optional<qint64>(40));
    QCOMPARE(advice->applied(), (QMap<QString, QString> {{"cap.raise.40", "30 → 40 Bilder/s"}}));
    QCOMPARE(sheet.rebuilt->size(), 2);
    // The card gives way to a line that says what was changed. That line comes from applied(),
    // since the advisor itself no longer offers the advice once the cap is 40.
    QVERIFY(sheet.shown<QWidget>("adviceCard").isEmpty());
    const QList<QWidget*> done = sheet.shown<QWidget>("adviceDone");
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0]->findChild<QLabel*>(QStringLiteral("adviceDoneTitle"))->text(),
        QStringLiteral("Geändert: 30 → 40 Bilder/s"));
    // The advice section is the first titled section in the sheet. It stays visible after its last
    // card is gone, so that the result can be read.
    QCOMPARE(sheet.shown<Section2>().value(0)->subtitleLabel()->text(), QStringLiteral("Alles umgesetzt"));
    // The new cap is in the plan the sheet shows now.
    QCOMPARE(sheet.planValue(QStringLiteral("Bildrate")), QStringLiteral("40 Bilder/s (gleichmäßig)"));

    // Reopened, nothing is remembered: the advice whose condition still holds would be offered
    // again; here the cap now matches and there is nothing left to advise.
    Sheet again(m_unity.game);
    QVERIFY(!again->adviceSection()->isVisible());
}

// Covers the two ends of the section: nothing to advise, and an advice the program cannot carry
// out by itself.
void TestGameDetailSheet::adviceWithoutApplyAsksTheUserAndNoAdviceTakesNoRoom()
{
    // Nothing measured: no section at all.
    Sheet quiet(m_unity.game);
    QVERIFY(quiet->adviceSection()->isHidden());
    // The section is not merely hidden: its titled block has not been made at all while there is
    // nothing to put in it.
    QVERIFY(!quiet->adviceSection()->findChild<Section2*>());

    // A Unity game held back by its GPU: the hint it must act on itself, without a button.
    const QString id = m_unity.game.appID;
    // Stored after the first sheet was built, so that one is not affected by it; the second sheet
    // reads it when it opens.
    Defaults::shared().setString(QStringLiteral("bottleneck.") + id, QStringLiteral("gpu"));
    Sheet sheet(m_unity.game);
    const QList<QWidget*> cards = sheet.shown<QWidget>("adviceCard");
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards[0]->property("adviceID").toString(), QStringLiteral("render.unity.hint"));
    QVERIFY(!cards[0]->findChild<QAbstractButton*>(QStringLiteral("applyAdvice")));
    QCOMPARE(cards[0]->findChild<QLabel*>(QStringLiteral("adviceManual"))->text(),
        QStringLiteral("Das musst du im Spiel selbst umstellen — Quillfern kann es hier nicht."));
}

// Each row gives the defaults to store and what the section should show for them. The game "77" is
// not in the library, as LearnedSection is given just an app ID and reads the defaults by itself.
void TestGameDetailSheet::learnedSection_data()
{
    QTest::addColumn<QVariantMap>("stored"); // key suffix → value, for the game "77"
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<bool>("unblock");
    QTest::addColumn<bool>("forget");

    // When shown is false the remaining columns are placeholders: learnedSection() returns before
    // it compares them.
    QTest::newRow("nothing learned: no section") << QVariantMap {} << false << "" << QStringList {} << false << false;
    // A ceiling needs at least one observed session, or a block beside it, before the section
    // appears.
    QTest::newRow("a ceiling alone does not show it")
        << QVariantMap {{"policy.77.ceiling", 45}} << false << "" << QStringList {} << false << false;
    // Exactly one session takes the singular form of the subtitle. The launch time is stored as a
    // real number and shown with one decimal and a point.
    QTest::newRow("played once: singular, with the forget button")
        << QVariantMap {{"policy.77.sessions", 1}, {"launch.77.seconds", 4.2}} << true << "Aus 1 beobachteter Sitzung"
        << QStringList {"Letzter Start: 4.2 s vom Knopf bis zum laufenden Prozess."} << false << true;
    // A block is enough to show the section, even with no session. There is then nothing learned
    // to forget, so the forget button is missing while the unblock button is there.
    QTest::newRow("never played, one block: count 0, warning and unblock")
        << QVariantMap {{"sentry.77.blocked", QVariantList {"metal4"}}} << true << "Aus 0 beobachteten Sitzungen"
        << QStringList {QStringLiteral("„") + CrashSentry::title(QStringLiteral("metal4"))
               + "“ ist für dieses Spiel abgeschaltet, weil es damit zweimal nicht startete."}
        << true << false;
    // The blocks are stored as zz.custom, barriers, api.d3d12 and expected as api.d3d12, barriers,
    // zz.custom, which is their order by key and not by title. A key without a title of its own
    // appears as it is stored.
    QTest::newRow("blocks by key, an unknown key as it is; a ceiling without reason")
        << QVariantMap {{"policy.77.sessions", 3}, {"policy.77.ceiling", 45},
               {"sentry.77.blocked", QVariantList {"zz.custom", "barriers", "api.d3d12"}}}
        << true << "Aus 3 beobachteten Sitzungen"
        << QStringList {"Gelernter Bildratendeckel: 45 Bilder/s.",
               QStringLiteral("„") + CrashSentry::title(QStringLiteral("api.d3d12"))
                   + "“ ist für dieses Spiel abgeschaltet, weil es damit zweimal nicht startete.",
               QStringLiteral("„") + CrashSentry::title(QStringLiteral("barriers"))
                   + "“ ist für dieses Spiel abgeschaltet, weil es damit zweimal nicht startete.",
               "„zz.custom“ ist für dieses Spiel abgeschaltet, weil es damit zweimal nicht startete."}
        << true << true;
    QTest::newRow("a ceiling with its reason")
        << QVariantMap {{"policy.77.sessions", 2}, {"policy.77.ceiling", 40}, {"policy.77.reason", "GPU am Anschlag"}}
        << true << "Aus 2 beobachteten Sitzungen"
        << QStringList {"Gelernter Bildratendeckel: 40 Bilder/s — GPU am Anschlag."} << false << true;
}

// Writes the row's defaults, shows a LearnedSection inside a host widget and compares its
// subtitle, notes and buttons.
void TestGameDetailSheet::learnedSection()
{
    QFETCH(QVariantMap, stored);
    QFETCH(bool, shown);
    QFETCH(QString, subtitle);
    QFETCH(QStringList, notes);
    QFETCH(bool, unblock);
    QFETCH(bool, forget);
    Defaults& defaults = Defaults::shared();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        // The store has a setter for each type, so the type of the variant decides which is used:
        // 45 is stored as an integer, 4.2 as a real number and a list as an array. Texts take the
        // default branch.
        switch (it->typeId()) {
        case QMetaType::QVariantList:
            defaults.setArray(it.key(), it->toList());
            break;
        case QMetaType::Double:
            defaults.setReal(it.key(), it->toDouble());
            break;
        case QMetaType::Int:
            defaults.setInteger(it.key(), it->toInt());
            break;
        default:
            defaults.setString(it.key(), it->toString());
        }
    }

    int changes = 0;
    // The section hides itself when it has nothing to say. It needs a shown parent for that to be
    // visible to the test, because rendering the section itself would mean showing it.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* learned = new LearnedSection(QStringLiteral("77"), [&changes] { ++changes; });
    // Adding it to the layout makes the host its parent, so the host deletes it at the end of the
    // test.
    layout->addWidget(learned);
    LearnedSection& section = *learned;
    TestSupport::render(&host, QSize(560, 300));
    QCOMPARE(section.isVisible(), shown);
    if (!shown)
        return;
    auto* block = section.findChild<Section2*>();
    QCOMPARE(block->titleLabel()->text(), QStringLiteral("Was Quillfern gelernt hat"));
    QCOMPARE(block->subtitleLabel()->text(), subtitle);
    QStringList texts;
    for (const NoteRow* row : section.findChildren<NoteRow*>())
        texts << row->text();
    QCOMPARE(texts, notes);
    QCOMPARE(section.findChild<QWidget*>(QStringLiteral("unblockAll")) != nullptr, unblock);
    QCOMPARE(section.findChild<QWidget*>(QStringLiteral("forgetLearned")) != nullptr, forget);
    // Building and showing the section must not report a change. In the sheet a report leads to a
    // rebuild, which would build the section again.
    QCOMPARE(changes, 0);
}

// Checks the two buttons inside a real sheet, where each action has to change the defaults and
// cause one rebuild. The sections are removed step by step: first the block, then the sessions.
void TestGameDetailSheet::learnedSectionActionsRebuild()
{
    const QString id = m_unity.game.appID;
    Defaults::shared().setInteger(QStringLiteral("policy.") + id + QStringLiteral(".sessions"), 2);
    Defaults::shared().setArray(QStringLiteral("sentry.") + id + QStringLiteral(".blocked"), QVariantList {"spoof"});
    Sheet sheet(m_unity.game);
    LearnedSection* learned = sheet->learnedSection();
    QVERIFY(learned->isVisible());
    QCOMPARE(sheet.shown<QWidget>("unblockAll").size(), 1);

    sheet.click("unblockAll");
    QVERIFY(CrashSentry::blocked(id).isEmpty());
    QCOMPARE(sheet.rebuilt->size(), 2);
    QVERIFY(sheet.shown<QWidget>("unblockAll").isEmpty());
    // The section stays after unblocking because two sessions are still stored; once these are
    // forgotten too, it has nothing left and hides.
    QVERIFY(learned->isVisible());

    sheet.click("forgetLearned");
    QCOMPARE(FramePolicy::sessions(id), 0);
    QCOMPARE(sheet.rebuilt->size(), 3);
    QVERIFY(!learned->isVisible());

    // A block the crash guard sets while the sheet is open shows at once.
    Defaults::shared().setArray(QStringLiteral("sentry.") + id + QStringLiteral(".blocked"), QVariantList {"metal4"});
    // "spoof" is no longer blocked here, so this call takes nothing away from the list, which now
    // holds metal4. It goes through CrashSentry and so gives the open sheet a reason to look
    // again; the line above wrote to the defaults directly.
    CrashSentry::unblock(QStringLiteral("spoof"), id);
    QCoreApplication::processEvents();
    QVERIFY(learned->isVisible());
    QCOMPARE(sheet.shown<QWidget>("unblockAll").size(), 1);
}

void TestGameDetailSheet::actionsKeepTheViewWhereTheUserWas_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Übernehmen of an advice card") << QStringLiteral("applyAdvice");
    QTest::newRow("Sperren aufheben") << QStringLiteral("unblockAll");
}

// A rebuild replaces sections above and around the pressed button, which could move the scroll
// position. The test presses a button in the middle of the view and expects the scroll bar to keep
// its value.
void TestGameDetailSheet::actionsKeepTheViewWhereTheUserWas()
{
    QFETCH(QString, button);
    // Lanterns is capped below what it reaches (advice to raise the cap), has been played and
    // has a blocked switch.
    const QString id = m_unity.game.appID;
    Defaults::shared().setInteger(key(id, "fps"), 30);
    measure(id, 58, 55, 2);
    Defaults::shared().setInteger(QStringLiteral("policy.") + id + QStringLiteral(".sessions"), 2);
    Defaults::shared().setArray(QStringLiteral("sentry.") + id + QStringLiteral(".blocked"), QVariantList {"spoof"});
    Sheet sheet(m_unity.game);
    auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("detailScroll"));
    // The button is looked up among the shown ones, and the row's name for it is an object name,
    // not its label.
    QAbstractButton* pressed = sheet.shown<QAbstractButton>(qPrintable(button)).value(0);
    QVERIFY(pressed);
    // The user has scrolled the button to the middle of the view.
    const int middle = pressed->mapTo(scroll->widget(), QPoint()).y() - scroll->viewport()->height() / 2;
    scroll->verticalScrollBar()->setValue(middle);
    // Read back and not taken from the computed value, because the scroll bar limits what it is
    // given to its range.
    const int position = scroll->verticalScrollBar()->value();
    QVERIFY(scroll->viewport()->rect().contains(pressed->mapTo(scroll->viewport(), QPoint())));

    QTest::mouseClick(pressed, Qt::LeftButton);
    QCOMPARE(sheet.rebuilt->size(), 2);
    // Layout changes and scroll corrections may be posted in several steps, each one causing the
    // next. Several rounds of events let them settle before the position is compared.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(scroll->verticalScrollBar()->value(), position);
}

void TestGameDetailSheet::theWheelScrollsPastPickersWithoutChangingThem_data()
{
    QTest::addColumn<QString>("picker");
    QTest::newRow("graphics API") << QStringLiteral("apiPicker");
    QTest::newRow("reported graphics card") << QStringLiteral("identityPicker");
    QTest::newRow("profile") << QStringLiteral("profilePicker");
}

// An unfocused picker has to pass the wheel on to the page; otherwise scrolling past it would
// change a setting unnoticed. A picker that has the focus takes the wheel itself.
void TestGameDetailSheet::theWheelScrollsPastPickersWithoutChangingThem()
{
    QFETCH(QString, picker);
    const QString id = m_unreal.game.appID;
    Sheet sheet(m_unreal.game);
    auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("detailScroll"));
    QComboBox* box = sheet.picker(qPrintable(picker));
    scroll->ensureWidgetVisible(box);
    const int index = box->currentIndex();
    const int position = scroll->verticalScrollBar()->value();
    // The page has to be scrolled down already, or the turn upwards below would have no room to
    // move and could not be observed.
    QVERIFY(position > 0);

    // Wheel turns over the picker, down and back up, as the mouse sends them while the page scrolls.
    const QPointF at = QPointF(box->width() / 2.0, box->height() / 2.0);
    // A delta of -120 is one notch down and 120 one notch up. Both are tried, since a picker on
    // its first entry could not move up anyway and would seem to ignore the wheel.
    for (const int delta : {-120, 120}) {
        const int before = scroll->verticalScrollBar()->value();
        QWheelEvent turn(at, box->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &turn);
        QCOMPARE(box->currentIndex(), index);
        QVERIFY(!GamePreferences::hasOverrides(id));
        QCOMPARE(sheet.rebuilt->size(), 1);
        // Movement is checked for the upward turn alone. The page may already stand at its lower
        // end, where a turn down changes nothing, but the position above 0 leaves room upwards.
        if (delta > 0)
            QVERIFY(scroll->verticalScrollBar()->value() < before);
    }

    // Chosen on purpose, by clicking it first, the wheel steps through it.
    box->setFocus(Qt::MouseFocusReason);
    QWheelEvent down(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &down);
    // One notch down selects the next entry. That stores an override, so the focused picker works
    // as if the entry had been chosen from its list.
    QCOMPARE(box->currentIndex(), index + 1);
    QVERIFY(GamePreferences::hasOverrides(id));
}

// Opens a sheet for a game the library has no fingerprint of. The sheet first shows a placeholder
// and builds its sections once the scan has reported.
void TestGameDetailSheet::unscannedGameIsExaminedFirst()
{
    const Fixture fresh
        = addGame(QStringLiteral("3000"), QStringLiteral("Fresh Meadow"), QStringLiteral("FreshMeadow.exe"), {});
    QVERIFY(!GameLibrary::shared().fingerprint(fresh.game));
    GameDetailSheet sheet(fresh.game, {});
    // Attached before show(), which starts the work, so the signal cannot be missed.
    QSignalSpy rebuilt(&sheet, &GameDetailSheet::rebuilt);
    sheet.show();
    // The scan runs in the background; until it ends the body says so.
    QVERIFY(!sheet.fingerprint());
    // Held in a QPointer because the rebuild may delete the placeholder. The pointer then becomes
    // null, and the last check accepts both a deleted and a hidden one.
    const QPointer<QWidget> examining = sheet.findChild<QWidget*>(QStringLiteral("examining"));
    QVERIFY(examining && examining->isVisible());
    QVERIFY(!sheet.planSection());

    // wait() runs the event loop until the signal arrives or its time limit passes, which lets the
    // result of the background scan be delivered.
    QVERIFY(rebuilt.wait());
    QCoreApplication::processEvents();
    QVERIFY(sheet.fingerprint() && sheet.plan());
    // The scan found the executable in the game folder by itself: the sheet was given just the
    // game, not the fixture's fingerprint.
    QCOMPARE(
        sheet.fingerprint()->executablePath, std::optional(fresh.game.installDir + QStringLiteral("/FreshMeadow.exe")));
    QVERIFY(GameLibrary::shared().fingerprint(fresh.game));
    QVERIFY(sheet.planSection() && sheet.planSection()->isVisible());
    QVERIFY(!examining || !examining->isVisible());
}

// The scan goes on after the sheet is closed, and its result still has to reach the library. The
// sheet, however, must neither rebuild when closed nor be reached when deleted.
void TestGameDetailSheet::rebuildAfterClosingLeavesTheSheetAlone()
{
    GameLibrary& library = GameLibrary::shared();
    const Fixture late
        = addGame(QStringLiteral("3001"), QStringLiteral("Late Lantern"), QStringLiteral("Late.exe"), {});
    {
        GameDetailSheet sheet(late.game, {});
        QSignalSpy rebuilt(&sheet, &GameDetailSheet::rebuilt);
        sheet.show();
        // Closed straight after opening, before the event loop has run again, so the result can
        // only arrive at a sheet that is already closed.
        sheet.reject();
        QTRY_VERIFY(library.fingerprint(late.game).has_value());
        // The fingerprint may be there before the library has finished its bookkeeping. Waiting
        // for both and then running the events gives a late call to the sheet its chance to happen
        // before the check that it did not.
        QTRY_VERIFY(library.scanning().isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(rebuilt.isEmpty());
        QVERIFY(!sheet.fingerprint());
        // The placeholder is still there, which shows that the body was left as it was when the
        // sheet closed.
        QVERIFY(sheet.findChild<QWidget*>(QStringLiteral("examining")));
    }
    // A sheet that is gone altogether is not reached either.
    const Fixture gone = addGame(QStringLiteral("3002"), QStringLiteral("Gone Gale"), QStringLiteral("Gone.exe"), {});
    auto* sheet = new GameDetailSheet(gone.game, {});
    sheet->show();
    // Deleted while the scan is under way. There is nothing left to compare afterwards: the test
    // passes if the scan's end is handled without touching the sheet.
    delete sheet;
    QTRY_VERIFY(library.fingerprint(gone.game).has_value());
    QTRY_VERIFY(library.scanning().isEmpty());
    QCoreApplication::processEvents();
}

// Puts its own factory in the table and records each call, to show that the section is made again
// whenever the plan changes and is made for the new plan.
void TestGameDetailSheet::measurementSectionIsMadeForEveryPlan()
{
    QStringList made;
    // The hook outlives this function, while made does not. It is reset in cleanup(), and the
    // sheet below, which may call it, is destroyed before made.
    ViewTable::shared().measurementSection
        = [&made](const QString& appID, const GameFingerprint&, const TranslationPlan& plan, QWidget* parent) {
              made << appID + QLatin1Char(' ') + plan.signature();
              // Given the parent it was called with, so the label belongs to the sheet's widgets
              // and is removed with them.
              auto* label = new QLabel(plan.signature(), parent);
              label->setObjectName(QStringLiteral("fakeMeasurements"));
              return label;
          };
    Sheet sheet(m_unreal.game);
    QCOMPARE(made.size(), 1);
    QVERIFY(made[0].startsWith(QStringLiteral("1086940 d3d11|")));
    sheet.choose("apiPicker", QStringLiteral("DirectX 12"));
    QCOMPARE(made.size(), 2);
    QVERIFY(made[1].startsWith(QStringLiteral("1086940 d3d12|")));
    // One label after two calls: the section of the earlier plan has been replaced and not joined
    // by the new one.
    const QList<QLabel*> shown = sheet.shown<QLabel>("fakeMeasurements");
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0]->text(), sheet->plan()->signature());
    // After the plan, before the game's own settings.
    const QPoint at = shown[0]->mapTo(sheet.sheet.get(), QPoint());
    QVERIFY(at.y() > sheet->planSection()->mapTo(sheet.sheet.get(), QPoint()).y());
    QVERIFY(at.y() < sheet->overrideControls()->mapTo(sheet.sheet.get(), QPoint()).y());
}

// Uses the real factory. The slot is always present in the sheet and hidden while empty, so a
// section that arrives later takes its place without the rest being rearranged.
void TestGameDetailSheet::measurementSectionComesWithTheFirstMeasuredSession()
{
    // Lanterns has nothing measured and no costly engine features: no section, no room.
    Sheet sheet(m_unity.game);
    QWidget* slot = sheet->findChild<QWidget*>(QStringLiteral("measurementSlot"));
    QVERIFY(slot->isHidden());
    QVERIFY(!sheet->findChild<MeasurementSection*>());

    // Its first measured session brings the section while the sheet is open.
    measure(m_unity.game.appID, 58, 55, 1);
    // Waits, because the sheet learns of the reloaded store while events run and not necessarily
    // before measure() returns.
    QTRY_VERIFY(sheet->findChild<MeasurementSection*>());
    QVERIFY(slot->isVisible());
    auto* section = sheet->findChild<MeasurementSection*>();
    QCOMPARE(section->section()->titleLabel()->text(), QStringLiteral("Gemessen auf diesem Mac"));
    QCOMPARE(section->resultRows().size(), 1);
    QCOMPARE(section->resultRows()[0]->medianText(), QStringLiteral("58"));
}

// The first part checks the order of closing and starting on the sheet alone; the second follows
// the same button through the window for a game whose anti-cheat does not run here.
void TestGameDetailSheet::playClosesTheSheetFirstAndVanguardShowsTheAntiCheatSheet()
{
    {
        // Starts as true so that a click which never calls back fails as well. It becomes false
        // only if the callback runs and finds the sheet closed.
        bool visibleWhenPlayed = true;
        // The callback needs the sheet, but is made before the sheet exists. It therefore captures
        // this pointer by reference, and the address is filled in right after construction.
        GameDetailSheet* raw = nullptr;
        GameDetailSheet sheet(m_unity.game, [&] { visibleWhenPlayed = raw->isVisible(); });
        raw = &sheet;
        TestSupport::render(&sheet);
        QTest::mouseClick(sheet.findChild<QAbstractButton*>(QStringLiteral("playButton")), Qt::LeftButton);
        QVERIFY(!visibleWhenPlayed);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
    }

    // Through the window: the sheet for a Vanguard game closes on "Spielen", and the window shows
    // the anti-cheat sheet instead of starting anything.
    MainWindow window;
    window.setDetailGame(m_vanguard.game);
    auto* detail = window.findChild<GameDetailSheet*>();
    QVERIFY(detail && detail->isVisible());
    // The plan may come after the sheet is shown, so the test waits for it before reading its
    // notes.
    QTRY_VERIFY(detail->plan().has_value());
    bool warned = false;
    for (const TranslationPlan::Note& note : detail->plan()->notes)
        warned = warned || note.text.startsWith(QStringLiteral("**Riot Vanguard erkannt"));
    QVERIFY(warned);

    QTest::mouseClick(detail->findChild<QAbstractButton*>(QStringLiteral("playButton")), Qt::LeftButton);
    QVERIFY(!window.detailGame());
    // The finding is kept by the window and is what the anti-cheat sheet shows. busy() being false
    // afterwards confirms that no start was begun.
    QCOMPARE(window.antiCheatFinding(),
        std::optional(AntiCheatFinding::forGame(AntiCheat::vanguard, QStringLiteral("Beta Arena"))));
    QVERIFY(!window.busy());
    AntiCheatSheet* refusal = nullptr;
    // The window may hold more than one such sheet, for instance one that is not shown. The loop
    // keeps one that is visible and leaves null if there is none.
    for (AntiCheatSheet* sheet : window.findChildren<AntiCheatSheet*>())
        refusal = sheet->isVisible() ? sheet : refusal;
    QVERIFY(refusal);
    QCOMPARE(refusal->findChild<QLabel*>(QStringLiteral("antiCheatTitle"))->text(),
        QStringLiteral("Läuft auf diesem Mac nicht"));
    QCOMPARE(refusal->findChild<QLabel*>(QStringLiteral("evidence"))->text(), QStringLiteral("vgk.sys"));
    QTest::mouseClick(refusal->findChild<QAbstractButton*>(QStringLiteral("antiCheatDone")), Qt::LeftButton);
    // Closing the sheet has to clear the finding too, so that the window does not go on reporting
    // a game that has been dealt with.
    QVERIFY(!window.antiCheatFinding());
}

// Places where Return could mean something else: pressing the play button, opening or changing a
// picker, toggling the switch.
void TestGameDetailSheet::returnIsFertigWhereverTheFocusRests_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("on the play button") << QStringLiteral("playButton");
    QTest::newRow("on a picker") << QStringLiteral("identityPicker");
    QTest::newRow("on the via-Steam switch") << QStringLiteral("viaSteam");
}

void TestGameDetailSheet::returnIsFertigWhereverTheFocusRests()
{
    QFETCH(QString, focus);
    Sheet sheet(m_unity.game);
    sheet->findChild<QWidget*>(focus)->setFocus();
    // Sent to the widget that really has the focus and not to the named one, so the key takes the
    // same route as a real key press.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(sheet->result(), int(QDialog::Accepted));
    // Together with the result this tells the two buttons apart: both close the sheet as accepted,
    // but only "Spielen" calls back.
    QCOMPARE(sheet.plays, 0);
    QVERIFY(!GamePreferences::hasOverrides(m_unity.game.appID));
}

// Fills both games with stored data so that the optional sections appear, and saves pictures of
// the sheet and of its full body. It compares nothing; it fails if a picture cannot be saved.
void TestGameDetailSheet::screenshots()
{
    // Night Harbor has been played: a launch time, a learned ceiling, a blocked switch and a warm
    // shader cache; Lanterns is capped below what it reaches and has launch arguments.
    const QString unreal = m_unreal.game.appID;
    Defaults& defaults = Defaults::shared();
    defaults.setReal(QStringLiteral("launch.") + unreal + QStringLiteral(".seconds"), 4.2);
    defaults.setInteger(QStringLiteral("policy.") + unreal + QStringLiteral(".sessions"), 3);
    defaults.setInteger(QStringLiteral("policy.") + unreal + QStringLiteral(".ceiling"), 60);
    defaults.setString(QStringLiteral("policy.") + unreal + QStringLiteral(".reason"),
        QStringLiteral("die Grafikeinheit hatte bei 60 Bildern/s Luft"));
    defaults.setArray(QStringLiteral("sentry.") + unreal + QStringLiteral(".blocked"), QVariantList {"metal4"});
    // Held back by its GPU: the main advice card, raised, with its "Übernehmen".
    defaults.setString(QStringLiteral("bottleneck.") + unreal, QStringLiteral("gpu"));
    // Marks the arguments section as open, the same key that argumentsRoundTrip() finds set after
    // expanding it, so the pictures show the field and not just its summary.
    defaults.setBool(AdvancedSection::defaultsKey(QStringLiteral("gameargs")), true);
    const QString id = m_unity.game.appID;
    defaults.setInteger(key(id, "fps"), 30);
    GameSettings::setExtraArguments(QStringLiteral("-windowed -popupwindow"), id);
    measure(id, 58, 55, 2);

    for (const Fixture* fixture : {&m_unreal, &m_unity}) {
        const QString name = QStringLiteral("game-detail-sheet-") + fixture->game.appID;
        const SteamGame game = fixture->game;
        // The function is handed a way to make sheets and not a finished one, so it can create one
        // when it needs it. The game is captured by value and does not depend on the loop
        // variable.
        TestSupport::saveScreenshots(
            name, [game] { return new GameDetailSheet(game, {}); }, QSize(660, 660));
        // The whole body as it scrolls, for review.
        for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
            // Set before the sheet is made, so that colours resolved during construction belong to
            // the scheme too. cleanup() removes the forced scheme after the last round.
            DesignSystem::setForcedScheme(scheme);
            GameDetailSheet sheet(game, {});
            TestSupport::render(&sheet);
            // The content widget of the scroll area. Grabbing it draws its full height, including
            // what lies outside the visible 660 pixels.
            QWidget* body = sheet.findChild<QWidget*>(QStringLiteral("detailBody"));
            // For Lanterns in the dark scheme the file is called
            // game-detail-sheet-620-body-dark.png, next to the pictures saved above.
            const QString file = QStringLiteral("%1/%2-body-%3.png")
                                     .arg(TestSupport::screenshotsDirectory(), name,
                                         scheme == Scheme::light ? QStringLiteral("light") : QStringLiteral("dark"));
            QVERIFY(body->grab().save(file));
        }
    }
}

// Supplies main() for this class. As the class with Q_OBJECT is declared in a .cpp file, its
// generated moc code has to be included at the end, after the full declaration.
QUILLFERN_TEST_MAIN(TestGameDetailSheet)
#include "TestGameDetailSheet.moc"
