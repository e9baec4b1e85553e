/*
 * Drives the performance page and its parts through Qt Test and checks what is shown, what is
 * stored and which windows open. Before each test the settings store, supply tree, display rate,
 * system version and play-session monitor are put into a known state, because they are shared by
 * the whole process. A test then usually builds a page, renders it so that its widgets have
 * positions, and sends real clicks, drags or keys. Monitor samples, supply files and toolkit files
 * are changed underneath an open page to see it follow. Tables of rows cover the slider, the cap,
 * the battery projection and the summaries with worked figures.
 */
#include "ui/screens/performance/PerformanceScreen.h"

#include "engine/EngineManager.h"
#include "planning/Bottleneck.h"
#include "planning/FramePolicy.h"
#include "planning/OverlayPanel.h"
#include "planning/PerformanceMonitor.h"
#include "platform/Defaults.h"
#include "platform/Displays.h"
#include "platform/SystemInfo.h"
#include "platform/SystemRoot.h"
#include "platform/Timing.h"
#include "prefix/ShaderCache.h"
#include "prefix/ShaderCacheMeter.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/AdvancedSection.h"
#include "ui/design/CheckToggle.h"
#include "ui/design/ComparisonBars.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/MetricTile.h"
#include "ui/design/PlainScrollArea.h"
#include "ui/design/Section2.h"
#include "ui/design/SegmentedChoice.h"
#include "ui/design/Sparkline.h"
#include "ui/design/StatementCard.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/performance/AdvancedSettings.h"
#include "ui/screens/performance/EnduranceCard.h"
#include "ui/screens/performance/FloatingOverlayPanel.h"
#include "ui/screens/performance/FrameRateSlider.h"
#include "ui/screens/performance/GraphicsTranslationSection.h"
#include "ui/screens/common/NoteRow.h"
#include "ui/screens/performance/OverlayContent.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

// The performance page against the real settings store, a fixture tree for the power supply, a
// stated display rate, a real shader cache folder and the play-session monitor publishing samples
// as its ticks do.
class TestPerformanceScreen : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots by name: initTestCase once, then init and cleanup around each test,
    // and around each row of a test that has a table.
    void initTestCase();
    void init();
    void cleanup();

    void openingStoresNothingAndStartsFromTheSettings();
    void profileChoiceChangesTheCardAndIsStored();
    void overlayChoiceOpensAndClosesThePanel();
    void liveSectionFollowsTheMonitor();
    // A slot ending in _data fills the table for the slot of the same name without the ending. The
    // column names given there must match the QFETCH names exactly, or the test aborts at the
    // fetch.
    void sliderSnapsToEvenRatesAndStores_data();
    void sliderSnapsToEvenRatesAndStores();
    void sliderStepsPastRungsWithArrowKeys_data();
    void sliderStepsPastRungsWithArrowKeys();
    void sliderShowsHarmonyAndNeighbours_data();
    void sliderShowsHarmonyAndNeighbours();
    void capSwitchSeedsAndKeepsTheCap_data();
    void capSwitchSeedsAndKeepsTheCap();
    void enduranceProjection_data();
    void enduranceProjection();
    void enduranceDurations();
    void powerModeSummaryFollowsTheDisplay_data();
    void powerModeSummaryFollowsTheDisplay();
    void switchSummary_data();
    void switchSummary();
    void switchesFollowSystemAndProfile();
    void shaderCacheSizeIsMeasuredAndKept();
    void translationChoiceAndToolkitOffer();
    void theWheelScrollsThePagePastTheTranslationPicker();
    void translationConfirmsTheImportedToolkit_data();
    void translationConfirmsTheImportedToolkit();
    void powerRefreshFollowsUnplugging();
    void screenshots();

private:
    // The monitor as its tick leaves it.
    static void publish(const PerformanceMonitor::Sample& sample, const QList<double>& gpu = {},
        const QList<double>& watts = {}, const QList<double>& cpu = {}, double idleWatts = 0);
    // Only flips the running flag. The figures come from publish, so a test of the live display
    // needs both calls.
    static void setRunning(bool running) { PerformanceMonitor::shared().setRunningForTesting(running); }

    void onMains();
    void onBattery(int percent);

    // Holds the fixture tree that stands in for the system root. Assigning a new directory in init
    // destroys the previous one, and QTemporaryDir removes its files from disk as it goes.
    std::unique_ptr<QTemporaryDir> m_root;
};

namespace {

// Tall enough to lay the page out without a scroll area around it. The helpers click at computed
// positions, so a page has to be rendered before it is clicked.
const QSize pageSize {828, 1500};

Defaults& store()
{
    return Defaults::shared();
}

// An empty rate means a display list with no modes, which is different from passing std::nullopt
// as cleanup does to lift the override. The list type is spelled out so that the empty braces
// cannot be taken for an empty optional.
void showRate(std::optional<int> hz)
{
    if (hz)
        Displays::setForTesting(QList<Displays::Mode> {{double(*hz), 2560, 1600}});
    else
        Displays::setForTesting(QList<Displays::Mode> {});
}

// Clicks the segment the way a person does: on the widget that lies there.
void choose(SegmentedChoice* choice, const QString& id)
{
    // Searches by id so that a test does not depend on the order of the segments. Should an id
    // occur twice, the last one wins.
    const QList<SegmentedChoice::Option> options = choice->options();
    int index = -1;
    for (int i = 0; i < options.size(); ++i)
        if (options[i].id == id)
            index = i;
    // A failed QVERIFY leaves only this helper. The calling test carries on, so a wrong id shows
    // up here first and may cause further failures below.
    QVERIFY2(index >= 0, qPrintable(id));
    const QPoint point = choice->segmentRect(index).center();
    // childAt gives the innermost visible child under the point, or null where the choice paints
    // the segment itself. The point is then mapped into that child's coordinates, because
    // mouseClick counts from the target's own corner.
    QWidget* target = choice->childAt(point);
    if (!target)
        target = choice;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(choice, point));
}

// Clicks 4 pixels in from the left edge at half height instead of the centre, since a button may
// accept clicks on only part of its rectangle. The visibility check matters because a click sent
// straight to a hidden widget would not stand for anything a person can do.
void click(QAbstractButton* button)
{
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
}

// The indexes used throughout are 0 for power, 1 for the graphics translation, 3 for the switches
// and 4 for the shader cache. Reordering the sections means changing them in the tests too.
AdvancedSection* section(PerformanceScreen& page, int index)
{
    return page.advanced()->sections().at(index);
}

// A section without a summary adds an empty string, so that position i in the result still belongs
// to section i.
QStringList summaries(PerformanceScreen& page)
{
    QStringList texts;
    for (const AdvancedSection* section : page.advanced()->sections())
        texts.append(section->summary().value_or(QString()));
    return texts;
}

// Looks through the top-level widgets of the process instead of asking the shared panel, so a
// second panel opened by mistake would be counted too. A panel that exists but is hidden does not
// count.
QList<QWidget*> panelWindows()
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<OverlayContent*>(widget) && widget->isVisible())
            windows.append(widget);
    return windows;
}

// The cast is unchecked, so the argument must be an OverlayContent, such as a widget returned by
// panelWindows.
QStringList figures(QWidget* panel)
{
    QStringList texts;
    for (const TextLabel* label : static_cast<OverlayContent*>(panel)->figureLabels())
        texts.append(label->text());
    return texts;
}

// Graphics memory is fixed at 2048 MB, which is why the panel tests expect "2.0 GB" each time.
// Leaving out the remaining energy means that none was reported, which is not the same as 0 Wh.
PerformanceMonitor::Sample sample(double gpu, double watts, double cores, Bottleneck bottleneck,
    std::optional<double> remaining = std::nullopt, PowerState power = {})
{
    PerformanceMonitor::Sample s;
    s.gpuUtilization = gpu;
    s.gpuMemoryMB = 2048;
    s.watts = watts;
    s.cpuCoresBusy = cores;
    s.bottleneck = bottleneck;
    s.remainingWattHours = remaining;
    s.power = power;
    return s;
}

// Folds a row into one string such as "60 B/s=2 h 00 min*", where the star marks the highlighted
// row. Label, duration and highlight can then be compared in a single list.
QStringList labels(const QList<ComparisonBars::Row>& rows)
{
    QStringList texts;
    for (const ComparisonBars::Row& row : rows)
        texts.append(row.label + QLatin1Char('=') + row.display + (row.highlighted ? QStringLiteral("*") : QString()));
    return texts;
}

} // namespace

// Replaces all the figures at once. A history left out by the caller is set to an empty list, so
// nothing of an earlier publish remains.
void TestPerformanceScreen::publish(const PerformanceMonitor::Sample& sample, const QList<double>& gpu,
    const QList<double>& watts, const QList<double>& cpu, double idleWatts)
{
    PerformanceMonitor& monitor = PerformanceMonitor::shared();
    // The histories and the idle draw go in before the sample, so that anything reacting to the
    // new sample finds the figures that belong to it.
    monitor.setHistoriesForTesting(gpu, watts, cpu);
    monitor.setIdleWattsForTesting(idleWatts);
    monitor.setSampleForTesting(sample);
}

// Clears the whole supply folder first, so a battery from an earlier call is gone and the mains
// adapter is the only supply left. Removing a folder that does not exist yet does no harm.
void TestPerformanceScreen::onMains()
{
    const QString supplies = m_root->filePath(QStringLiteral("sys/class/power_supply"));
    QDir(supplies).removeRecursively();
    TestSupport::writeFile(supplies + QStringLiteral("/AC/type"), "Mains");
    TestSupport::writeFile(supplies + QStringLiteral("/AC/online"), "1");
}

// Builds on onMains, which init has already called: the adapter's type file stays and only its
// online flag drops to 0. Calling it again with another percentage simply overwrites the battery
// files.
void TestPerformanceScreen::onBattery(int percent)
{
    const QString supplies = m_root->filePath(QStringLiteral("sys/class/power_supply"));
    TestSupport::writeFile(supplies + QStringLiteral("/AC/online"), "0");
    TestSupport::writeFile(supplies + QStringLiteral("/BAT0/type"), "Battery");
    TestSupport::writeFile(supplies + QStringLiteral("/BAT0/status"), "Discharging");
    TestSupport::writeFile(supplies + QStringLiteral("/BAT0/capacity"), QByteArray::number(percent));
}

void TestPerformanceScreen::initTestCase()
{
    DesignSystem::install();
    // Installed once for the whole run because the panel is a shared object. cleanup hides it
    // after each test, so no test starts with a panel left open by the one before.
    OverlayPanel::install(&FloatingOverlayPanel::shared());
}

void TestPerformanceScreen::init()
{
    // The private home is reset first so that the store is empty when a test begins. Tests that
    // set a preference do so after this and before building the page that has to read it.
    TestSupport::PrivateHome::reset();
    m_root = std::make_unique<QTemporaryDir>();
    SystemRoot::setForTesting(m_root->path());
    onMains();
    showRate(120);
    // No system version is forced, so a test that depends on one has to set it itself before it
    // builds a page.
    SystemInfo::setOSMajorVersionForTesting(std::nullopt);
    setRunning(false);
    // An empty sample with empty histories wipes what the previous test published, since the
    // monitor outlives the individual tests.
    publish({});
}

void TestPerformanceScreen::cleanup()
{
    // Undoes each override a test may have set, also when the test failed halfway, because Qt Test
    // calls cleanup in that case too.
    FloatingOverlayPanel::shared().hide();
    setRunning(false);
    Displays::setForTesting(std::nullopt);
    SystemRoot::setForTesting(std::nullopt);
    SystemInfo::setOSMajorVersionForTesting(std::nullopt);
    Timing::setScale(1.0);
    // A measurement runs off the main thread and may outlast the page that began it. Waiting here
    // keeps it from running on into the next test, which resets the home folder under it.
    QTRY_VERIFY(!ShaderCacheMeter::shared().isMeasuring());
}

void TestPerformanceScreen::openingStoresNothingAndStartsFromTheSettings()
{
    {
        // The page lives in its own block so that it is destroyed before the key lists are read. A
        // setting written on the way out would then be noticed as well as one written on opening.
        PerformanceScreen page({});
        TestSupport::render(&page, pageSize);
        const PerformanceState& state = page.state();
        QCOMPARE(state.profile, TuningProfile::proven);
        QCOMPARE(state.powerMode, PowerMode::automatic);
        QCOMPARE(state.overlay, OverlayStyle::off);
        QCOMPARE(state.backend, GraphicsBackend::wined3d);
        QCOMPARE(state.identity, GPUIdentity::native);
        QVERIFY(state.metalFX);
        QVERIFY(!state.metal4);
        QVERIFY(state.yieldBackground);
        QVERIFY(!state.capEnabled);
        // 0 means that no cap has been stored. The first number is chosen only when the cap switch
        // is turned on.
        QCOMPARE(state.cap, 0);
        QCOMPARE(page.profileCard()->titleLabel()->text(), QStringLiteral("Bewährte Einstellungen"));
        QCOMPARE(page.profileCard()->symbolView()->symbolName(), QStringLiteral("checkmark.shield.fill"));
        QVERIFY(!page.liveSection()->isVisible());
        QVERIFY(!page.slider()->isVisible());
        QCOMPARE(page.automaticCapLabel()->text(), QStringLiteral("Automatisch: ohne Deckel"));
        for (const AdvancedSection* section : page.advanced()->sections())
            QVERIFY(!section->isExpanded());
        // The five summaries stand in the order of the sections. With the adapter online,
        // automatic mode sets no cap, so the first one names the mains as the reason.
        QCOMPARE(summaries(page),
            (QStringList {QStringLiteral("Automatisch · gerade ohne Deckel (Netzteil)"),
                QStringLiteral("Standard (sofort einsatzbereit)"), QStringLiteral("Automatisch (empfohlen)"),
                QStringLiteral("Nebenprozesse zurückgestellt"), QStringLiteral("0 MB übersetzt")}));
        QCOMPARE(
            page.frameRateSection()->accessory()->property("text").toString(), QStringLiteral("Bildschirm 120 Hz"));
    }
    // Both prefixes must be empty. The defaults above are worked out on reading and must not be
    // written back, or a later change of a default would not reach people who had only opened the
    // page.
    QCOMPARE(store().keys(QStringLiteral("perf.")), QStringList());
    QCOMPARE(store().keys(QStringLiteral("ui.")), QStringList());

    // A mode that is no mode reads as automatic; a stored panel style does not open the panel by
    // itself, not even during a game.
    store().setString(QStringLiteral("perf.powerMode"), QStringLiteral("turbo"));
    // Together with the running flag below, the conditions for a panel are met. The page must
    // still open none, since only a choice made by the user does that.
    store().setString(QStringLiteral("perf.overlay"), QStringLiteral("quillfern"));
    setRunning(true);
    showRate(std::nullopt);
    PerformanceScreen page({});
    TestSupport::render(&page, pageSize);
    QCOMPARE(page.state().powerMode, PowerMode::automatic);
    QCOMPARE(page.overlayChoice()->selection(), QStringLiteral("quillfern"));
    QVERIFY(panelWindows().isEmpty());
    // Reading an unknown mode as automatic must leave the stored text alone; the page corrects the
    // view and not the setting.
    QCOMPARE(store().string(QStringLiteral("perf.powerMode")), std::optional(QStringLiteral("turbo")));
    // Without a known rate there is nothing to put beside the heading, so the accessory is missing
    // altogether and does not show an empty or zero rate.
    QVERIFY(!page.frameRateSection()->accessory());
}

void TestPerformanceScreen::profileChoiceChangesTheCardAndIsStored()
{
    PerformanceScreen page({});
    TestSupport::render(&page, pageSize);
    choose(page.profileChoice(), QStringLiteral("experimental"));
    QCOMPARE(store().string(QStringLiteral("perf.profile")), std::optional(QStringLiteral("experimental")));
    // The card is asked for anew in each check and not kept in a variable, because a change of
    // profile may put a new card in place of the old. The last check waits until a single one is
    // left.
    QCOMPARE(page.profileCard()->titleLabel()->text(), QStringLiteral("Experimentelle Beschleunigung"));
    QCOMPARE(page.profileCard()->messageLabel()->text(),
        QStringLiteral("Schneller. Stürzt ein Spiel ab, nimmt Quillfern es zurück."));
    QCOMPARE(page.profileCard()->symbolView()->symbolName(), QStringLiteral("flask.fill"));
    QCOMPARE(page.profileCard()->tint(), Palette::warn);
    QVERIFY(page.profileCard()->isProminent());
    QCOMPARE(page.profileChoice()->selection(), QStringLiteral("experimental"));

    TestSupport::render(&page, pageSize);
    choose(page.profileChoice(), QStringLiteral("proven"));
    QCOMPARE(store().string(QStringLiteral("perf.profile")), std::optional(QStringLiteral("proven")));
    QCOMPARE(page.profileCard()->titleLabel()->text(), QStringLiteral("Bewährte Einstellungen"));
    QCOMPARE(page.profileCard()->tint(), Palette::ok);
    // One card at a time.
    QTRY_COMPARE(page.findChildren<StatementCard*>().size(), 1);
}

void TestPerformanceScreen::overlayChoiceOpensAndClosesThePanel()
{
    PerformanceScreen page({});
    TestSupport::render(&page, pageSize);
    SegmentedChoice* overlay = page.overlayChoice();

    // No game: the style is stored, for the next start; no panel.
    choose(overlay, QStringLiteral("quillfern"));
    // The choice has to be stored although nothing opens, as the next game start depends on it.
    QCOMPARE(store().string(QStringLiteral("perf.overlay")), std::optional(QStringLiteral("quillfern")));
    QCOMPARE(overlay->explanation().value_or(QString()),
        QStringLiteral("Eigenes Fenster mit Auslastung, Watt und Temperatur."));
    QVERIFY(panelWindows().isEmpty());

    // During a game the panel opens at once, once, in the top-right corner.
    setRunning(true);
    publish(sample(87.4, 31.2, 1.5, Bottleneck::gpu), {60, 87});
    // Quillfern is already selected, so going through "off" first makes the following click a real
    // change of selection.
    choose(overlay, QStringLiteral("off"));
    QCOMPARE(store().string(QStringLiteral("perf.overlay")), std::optional(QStringLiteral("off")));
    choose(overlay, QStringLiteral("quillfern"));
    QCOMPARE(panelWindows().size(), 1);
    QWidget* panel = panelWindows().first();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is the last column inside the rectangle, hence 235 and not 236: the panel
    // starts 20 + 235 left of it, is 236 wide, and so ends exactly 20 pixels from the edge.
    QCOMPARE(panel->geometry(), QRect(available.right() - 20 - 235, available.top() + 20, 236, 130));
    QCOMPARE(figures(panel),
        (QStringList {QStringLiteral("87 %"), QStringLiteral("31"), QStringLiteral("1.5"), QStringLiteral("2.0 GB")}));

    // Its figures follow each sample.
    publish(sample(42, 18.6, 3.04, Bottleneck::cpu), {60, 87, 42});
    // Each figure is rounded for itself: 18.6 W becomes 19, 3.04 cores become 3.0, and 2048 MB
    // stays 2.0 GB.
    QCOMPARE(figures(panel),
        (QStringList {QStringLiteral("42 %"), QStringLiteral("19"), QStringLiteral("3.0"), QStringLiteral("2.0 GB")}));
    QCOMPARE(static_cast<OverlayContent*>(panel)->verdictLabel()->text(), QStringLiteral("CPU am Limit"));

    // Another style closes it; choosing it again opens it again, not twice.
    choose(overlay, QStringLiteral("compact"));
    QCOMPARE(store().string(QStringLiteral("perf.overlay")), std::optional(QStringLiteral("compact")));
    QVERIFY(panelWindows().isEmpty());
    choose(overlay, QStringLiteral("quillfern"));
    QCOMPARE(panelWindows().size(), 1);
    choose(overlay, QStringLiteral("detailed"));
    QVERIFY(panelWindows().isEmpty());
    choose(overlay, QStringLiteral("quillfern"));
    QCOMPARE(panelWindows().size(), 1);

    // The end of the session takes it away; the page stays as it is.
    PerformanceMonitor::shared().stop();
    // stop() ends the session through the monitor and not through the page. The panel has to go
    // while the selection stays, so that the next session can use it.
    QVERIFY(panelWindows().isEmpty());
    QCOMPARE(overlay->selection(), QStringLiteral("quillfern"));
}

void TestPerformanceScreen::liveSectionFollowsTheMonitor()
{
    onBattery(55);
    // With the manual flag and 60 stored before the page is built, the endurance card later has a
    // cap of the user's to highlight.
    store().setBool(QStringLiteral("perf.fpscap.manual"), true);
    store().setInteger(QStringLiteral("perf.fpscap"), 60);
    PerformanceScreen page({});
    TestSupport::render(&page, pageSize);
    QVERIFY(!page.liveSection()->isVisible());

    // The sample carries its own power state, separate from the fixture files written by
    // onBattery. Both say 55 %, so the page agrees with itself whichever it reads.
    PowerState battery;
    battery.source = PowerState::Source::battery;
    battery.batteryPercent = 55;
    setRunning(true);
    publish(sample(87.4, 25.04, 1.5, Bottleneck::gpu, 50, battery), {80, 87.4}, {}, {1.2, 1.5}, 5);
    QVERIFY(page.liveSection()->isVisible());
    // The list is fetched once and reused after later samples, so the page must update these tiles
    // in place. Rebuilding them would leave the pointers here dangling.
    const QList<MetricTile*> tiles = page.tiles();
    // The tile drops the decimals, 87.4 to 87, while the sparkline keeps the exact values. Watts
    // keep one decimal, so 25.04 reads 25.0.
    QCOMPARE(tiles[0]->value(), QStringLiteral("87"));
    QCOMPARE(tiles[0]->unit(), std::optional(QStringLiteral("%")));
    QCOMPARE(tiles[0]->footnoteLabel()->text(), QStringLiteral("GPU am Limit"));
    QCOMPARE(tiles[0]->sparkline()->values(), (QList<double> {80, 87.4}));
    QCOMPARE(tiles[1]->value(), QStringLiteral("25.0"));
    QCOMPARE(tiles[1]->footnoteLabel()->text(), QStringLiteral("Akku · 55 %"));
    // An empty power history is drawn against 30 W.
    QCOMPARE(tiles[1]->sparkline()->maximum(), 30.0);
    QCOMPARE(tiles[2]->value(), QStringLiteral("1.5"));
    QCOMPARE(tiles[2]->footnoteLabel()->text(), QStringLiteral("Spielprozess"));
    // Only the beginning is compared, because the rest of the unit may differ with the machine
    // that runs the test.
    QVERIFY(tiles[2]->unit()->startsWith(QStringLiteral("von ")));
    QCOMPARE(page.adviceLabel()->text(), advice(Bottleneck::gpu));
    QVERIFY(!page.tendencyRow()->isVisible());

    // The endurance card of the sample: 120 Hz, the user's cap of 60 highlighted.
    QVERIFY(page.enduranceCard()->isVisible());
    // At 60 frames the draw is 25.04 W, of which 5 W is idle, so 20.04 W goes with the frames. At
    // 120 that part doubles to 40.08 W, making 45.08 W in all, and 50 Wh last about 67 minutes.
    QCOMPARE(labels(page.enduranceCard()->bars()->rows()).first(), QStringLiteral("120 B/s=1 h 07 min"));
    QCOMPARE(labels(page.enduranceCard()->bars()->rows()).at(1), QStringLiteral("60 B/s=2 h 00 min*"));

    // A higher power history raises the scale; a sample without energy left has no card; the
    // tendency shows once the ceiling learner has seen enough ticks.
    FramePolicy::shared().begin(QStringLiteral("570"), 0);
    // Twelve observations of 99 are enough for the learner to offer a tendency. The page shows it
    // only with the next sample, which is why the publish comes after the loop.
    for (int i = 0; i < 12; ++i)
        FramePolicy::shared().observe(99);
    publish(sample(99, 30, 1.5, Bottleneck::gpu, std::nullopt, battery), {99}, {20, 45.2}, {1.5}, 5);
    // The largest value of the history, 45.2, lies above the 30 W used for an empty history and so
    // becomes the top of the scale.
    QCOMPARE(tiles[1]->sparkline()->maximum(), 45.2);
    QCOMPARE(tiles[1]->value(), QStringLiteral("30.0"));
    QVERIFY(!page.enduranceCard()->isVisible());
    // This must hold before the text is compared, since the optional is dereferenced two checks
    // further down.
    QVERIFY(FramePolicy::shared().liveTendency().has_value());
    QVERIFY(page.tendencyRow()->isVisible());
    QCOMPARE(page.tendencyRow()->kind(), NoteRow::Kind::info);
    QCOMPARE(page.tendencyRow()->shownText(), *FramePolicy::shared().liveTendency());
    // The policy is shared, so the run begun above is ended here and does not go on observing in
    // later tests.
    FramePolicy::shared().end(120);

    // A machine that reports no power (no battery controller, no telemetry) reads 0: that is no
    // measurement, and the tile says so as the GPU tile does without statistics.
    publish(sample(99, 0, 1.5, Bottleneck::gpu, std::nullopt, battery), {99}, {}, {1.5}, 0);
    // Zero watts reads as a dash and not as "0.0". The graphics tile is checked as well, to show
    // that one missing figure does not blank the others.
    QCOMPARE(tiles[1]->value(), QStringLiteral("–"));
    QCOMPARE(tiles[0]->value(), QStringLiteral("99"));

    setRunning(false);
    QVERIFY(!page.liveSection()->isVisible());
}

void TestPerformanceScreen::sliderSnapsToEvenRatesAndStores_data()
{
    QTest::addColumn<std::optional<int>>("hz");
    QTest::addColumn<int>("dragTo");
    QTest::addColumn<int>("stored");
    // A rate within 2 of an even one snaps to it: 58 is 2 away from 60, while 57 is 3 away and
    // stays. Without a known rate the default rates apply, and 43 is 2 away from 45 but 3 from 40.
    QTest::newRow("120 Hz: 58 snaps to 60") << std::optional(120) << 58 << 60;
    QTest::newRow("120 Hz: 57 stays") << std::optional(120) << 57 << 57;
    QTest::newRow("unknown rate: 43 snaps to 45") << std::optional<int>() << 43 << 45;
    QTest::newRow("unknown rate: 42 snaps to 40, the lower rate first") << std::optional<int>() << 42 << 40;
}

void TestPerformanceScreen::sliderSnapsToEvenRatesAndStores()
{
    QFETCH(std::optional<int>, hz);
    QFETCH(int, dragTo);
    QFETCH(int, stored);
    showRate(hz);
    store().setBool(QStringLiteral("perf.fpscap.manual"), true);
    // 100 is far from any even rate, so the slider opens on exactly this value and a changed
    // result can only come from the drag.
    store().setInteger(QStringLiteral("perf.fpscap"), 100);
    PerformanceScreen page({});
    TestSupport::render(&page, pageSize);
    FrameRateSlider* slider = page.slider();
    QVERIFY(slider->isVisible());
    QCOMPARE(slider->value(), 100);

    QWidget* track = slider->track();
    // The press lands on the current value and the drag passes through 80, so the slider has to
    // follow several moves. The value, the page state and the store must then agree on the snapped
    // number, not on the one under the pointer.
    QTest::mousePress(track, Qt::LeftButton, {}, slider->trackPoint(100));
    QTest::mouseMove(track, slider->trackPoint(80));
    QTest::mouseMove(track, slider->trackPoint(dragTo));
    QTest::mouseRelease(track, Qt::LeftButton, {}, slider->trackPoint(dragTo));
    QCOMPARE(slider->value(), stored);
    QCOMPARE(page.state().cap, stored);
    QCOMPARE(store().integer(QStringLiteral("perf.fpscap")), std::optional<qint64>(stored));
    QCOMPARE(store().boolValue(QStringLiteral("perf.fpscap.manual")), std::optional(true));
}

void TestPerformanceScreen::sliderStepsPastRungsWithArrowKeys_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("after");
    // At 120 Hz the rungs are 24, 30, 40, 60 and 120; a rate within 2 of one snaps onto it.
    QTest::newRow("Right leaves the rung 60 for 63") << 60 << int(Qt::Key_Right) << 63;
    // An arrow key moves by 3, one more than the snapping distance. With a step of 1 or 2 the
    // value would snap straight back and the keys could never leave a rung.
    QTest::newRow("Up leaves the rung 40 for 43") << 40 << int(Qt::Key_Up) << 43;
    QTest::newRow("Left from 63 lands on the rung 60") << 63 << int(Qt::Key_Left) << 60;
    QTest::newRow("Down leaves the rung 30 for 27") << 30 << int(Qt::Key_Down) << 27;
    QTest::newRow("Right at the top stays") << 120 << int(Qt::Key_Right) << 120;
    QTest::newRow("Left at the bottom stays") << 24 << int(Qt::Key_Left) << 24;
}

void TestPerformanceScreen::sliderStepsPastRungsWithArrowKeys()
{
    QFETCH(int, value);
    QFETCH(int, key);
    QFETCH(int, after);
    // The slider is tested by itself, without page or store, so its signal is the only way a
    // change gets out.
    FrameRateSlider slider(value, 120);
    TestSupport::render(&slider, {500, 120});
    QSignalSpy changed(&slider, &FrameRateSlider::valueChanged);
    QTest::keyClick(slider.track(), Qt::Key(key));
    QCOMPARE(slider.value(), after);
    // At either end of the range the key changes nothing, and then no signal may be sent, or an
    // unchanged value would be reported as a change.
    QCOMPARE(changed.size(), after == value ? 0 : 1);
}

void TestPerformanceScreen::sliderShowsHarmonyAndNeighbours_data()
{
    QTest::addColumn<std::optional<int>>("hz");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("harmony");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<double>("upper");
    QTest::addColumn<QList<int>>("scale");
    const QString even = QStringLiteral("läuft gleichmäßig");
    const QString uneven = QStringLiteral("läuft ungleichmäßig");
    // The rungs are the display rate divided by whole numbers, down to 24: 120 divided by 5, 4, 3,
    // 2 and 1. For 144 Hz the same rule gives 24, 36, 48, 72 and 144, as 144 / 5 is not whole.
    const QList<int> ladder120 {24, 30, 40, 60, 120};
    QTest::newRow("120 Hz, 60: even, no hint") << std::optional(120) << 60 << even << QString() << 120.0 << ladder120;
    QTest::newRow("120 Hz, 50: between 40 and 60")
        << std::optional(120) << 50 << uneven << QStringLiteral("Gleichmäßig wäre 40 oder 60.") << 120.0 << ladder120;
    // 130 lies above the range, and both texts are still worked out from it. Had it been pulled
    // down to 120 first, it would count as even and show no hint.
    QTest::newRow("120 Hz, 130: only the rate below")
        << std::optional(120) << 130 << uneven << QStringLiteral("Gleichmäßig wäre 120.") << 120.0 << ladder120;
    QTest::newRow("144 Hz: up to 144") << std::optional(144) << 72 << even << QString() << 144.0
                                       << QList<int> {24, 36, 48, 72, 144};
    QTest::newRow("60 Hz: up to 60") << std::optional(60) << 30 << even << QString() << 60.0 << QList<int> {30, 60};
    // 60 is itself one of the default rates, yet it counts as uneven because the real rate is not
    // known. The hint then names the rates on either side, 45 and 90, and not 60 itself.
    QTest::newRow("unknown rate: nothing is even, the default rates")
        << std::optional<int>() << 60 << uneven << QStringLiteral("Gleichmäßig wäre 45 oder 90.") << 120.0
        << QList<int> {30, 40, 45, 60, 90, 120};
}

void TestPerformanceScreen::sliderShowsHarmonyAndNeighbours()
{
    QFETCH(std::optional<int>, hz);
    QFETCH(int, value);
    QFETCH(QString, harmony);
    QFETCH(QString, hint);
    QFETCH(double, upper);
    QFETCH(QList<int>, scale);
    FrameRateSlider slider(value, hz);
    TestSupport::render(&slider, {500, 120});
    QCOMPARE(slider.harmonyText(), harmony);
    QCOMPARE(slider.hintText(), hint);
    // The lower bound is 24 for each display. The upper one is the display's rate, or 120 when
    // that is unknown.
    QCOMPARE(FrameRateSlider::range(hz), (FrameRateSlider::Range {24, upper}));

    // The scale's columns stay inside it: the highest rate at its end.
    const QList<std::pair<int, double>> offsets = FrameRateSlider::scaleOffsets(hz, 500);
    QList<int> rungs;
    for (const auto& [rung, offset] : offsets) {
        rungs.append(rung);
        // The scale is 500 wide but its offsets end at 486. The remaining 14 pixels keep the last
        // column from running over the edge.
        QVERIFY(offset >= 0 && offset <= 486);
    }
    QCOMPARE(rungs, scale);
    // In the rows above the highest rung equals the upper bound, so its offset must be exactly
    // 486.
    QCOMPARE(offsets.last().second, upper == scale.last() ? 486.0 : offsets.last().second);
}

void TestPerformanceScreen::capSwitchSeedsAndKeepsTheCap_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("battery");
    QTest::addColumn<std::optional<int>>("hz");
    QTest::addColumn<QString>("automatic");
    QTest::addColumn<int>("seed");
    // The first number is taken from the automatic cap if there is one, else from the display's
    // rate, else it is 60. The three rows go through these cases in that order.
    QTest::newRow("balanced on battery: the automatic 60")
        << QStringLiteral("balanced") << true << std::optional(120) << QStringLiteral("Automatisch: 60 Bilder/s") << 60;
    QTest::newRow("maximum: no automatic cap, the display's 120")
        << QStringLiteral("maximum") << false << std::optional(120) << QStringLiteral("Automatisch: ohne Deckel")
        << 120;
    QTest::newRow("maximum without a known rate: 60") << QStringLiteral("maximum") << false << std::optional<int>()
                                                      << QStringLiteral("Automatisch: ohne Deckel") << 60;
}

void TestPerformanceScreen::capSwitchSeedsAndKeepsTheCap()
{
    QFETCH(QString, mode);
    QFETCH(bool, battery);
    QFETCH(std::optional<int>, hz);
    QFETCH(QString, automatic);
    QFETCH(int, seed);
    // init leaves the machine on mains, so only the battery rows have to change the supply, and
    // they must do so before the page reads it.
    if (battery)
        onBattery(80);
    showRate(hz);
    store().setString(QStringLiteral("perf.powerMode"), mode);
    PerformanceScreen page({});
    TestSupport::render(&page, pageSize);
    QCOMPARE(page.automaticCapLabel()->text(), automatic);
    QVERIFY(page.automaticCapLabel()->isVisible());

    // Turning the switch on stores the flag and the number together and swaps the automatic label
    // for the slider.
    click(page.capSwitch());
    QCOMPARE(store().boolValue(QStringLiteral("perf.fpscap.manual")), std::optional(true));
    QCOMPARE(store().integer(QStringLiteral("perf.fpscap")), std::optional<qint64>(seed));
    QVERIFY(page.slider()->isVisible());
    QCOMPARE(page.slider()->value(), seed);
    QVERIFY(!page.automaticCapLabel()->isVisible());

    // Off keeps the cap; on again restores it without seeding anew.
    page.slider()->track()->setFocus();
    // One step down makes the cap differ from the first number, 60 to 57 or 120 to 117. Only then
    // can the checks below tell a kept cap from one that was seeded again.
    QTest::keyClick(page.slider()->track(), Qt::Key_Left);
    const int chosen = page.slider()->value();
    QVERIFY(chosen < seed);
    QCOMPARE(store().integer(QStringLiteral("perf.fpscap")), std::optional<qint64>(chosen));
    click(page.capSwitch());
    QCOMPARE(store().boolValue(QStringLiteral("perf.fpscap.manual")), std::optional(false));
    QCOMPARE(store().integer(QStringLiteral("perf.fpscap")), std::optional<qint64>(chosen));
    QVERIFY(!page.slider()->isVisible());
    click(page.capSwitch());
    QCOMPARE(page.slider()->value(), chosen);
    QCOMPARE(store().integer(QStringLiteral("perf.fpscap")), std::optional<qint64>(chosen));
}

void TestPerformanceScreen::enduranceProjection_data()
{
    QTest::addColumn<EnduranceCard::Inputs>("inputs");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("gains");

    // The idle 5 W stays fixed and the other 20 W grows with the frame rate. Now, at 60, 50 Wh at
    // 25 W last 2 hours; at 30 it is 5 + 10 = 15 W and 3 h 20 min. Gains are percentages against
    // now with the fraction cut off, so 66.7 becomes 66.
    EnduranceCard::Inputs capped;
    capped.idleWatts = 5;
    capped.watts = 25;
    capped.remainingWattHours = 50;
    capped.hz = 120;
    capped.capEnabled = true;
    capped.cap = 60;
    QTest::newRow("120 Hz, own cap 60: two hours now, 60 highlighted")
        << capped
        << QStringList {QStringLiteral("120 B/s=1 h 07 min"), QStringLiteral("60 B/s=2 h 00 min*"),
               QStringLiteral("40 B/s=2 h 44 min"), QStringLiteral("30 B/s=3 h 20 min"),
               QStringLiteral("24 B/s=3 h 51 min")}
        << QList<int> {-44, 0, 36, 66, 92};

    // With no cap the 25 W are taken as the draw at the full 120 Hz. Going to 60 then halves the
    // 20 W, which gives 15 W and 3 h 20 min. No row is marked, as no cap is in force.
    EnduranceCard::Inputs uncapped = capped;
    uncapped.capEnabled = false;
    uncapped.automaticCap = 0;
    QTest::newRow("no cap in force: drawn at 120 Hz, nothing highlighted")
        << uncapped
        << QStringList {QStringLiteral("120 B/s=2 h 00 min"), QStringLiteral("60 B/s=3 h 20 min"),
               QStringLiteral("40 B/s=4 h 17 min"), QStringLiteral("30 B/s=5 h 00 min"),
               QStringLiteral("24 B/s=5 h 33 min")}
        << QList<int> {0, 66, 114, 150, 177};

    // 58 is within 2 of 60, so the projection must be the same as for a cap of 60, marked row
    // included. If the raw 58 were used for scaling, each duration would shift a little.
    EnduranceCard::Inputs snapped = capped;
    snapped.cap = 58;
    QTest::newRow("own cap near a rate counts as that rate")
        << snapped << labels(EnduranceCard::rows(capped)) << QList<int> {-44, 0, 36, 66, 92};

    // The default rates replace the divisors, and the automatic 45 becomes the point of reference.
    // For 90 the 20 W double to 40, giving 45 W and 1 h 07 min.
    EnduranceCard::Inputs noRate = uncapped;
    noRate.hz = std::nullopt;
    noRate.automaticCap = 45;
    QTest::newRow("unknown rate: the default rates, the automatic cap highlighted")
        << noRate
        << QStringList {QStringLiteral("120 B/s=51 min"), QStringLiteral("90 B/s=1 h 07 min"),
               QStringLiteral("60 B/s=1 h 35 min"), QStringLiteral("45 B/s=2 h 00 min*"),
               QStringLiteral("40 B/s=2 h 12 min"), QStringLiteral("30 B/s=2 h 44 min")}
        << QList<int> {-57, -44, -21, 0, 9, 36};

    // At 60 the draw is 0.4 W and at 30 it would be 0.1 + 0.15 = 0.25 W. Both are raised to 0.5 W,
    // so 1 Wh lasts 2 hours in each row and nothing is gained.
    EnduranceCard::Inputs tiny;
    tiny.idleWatts = 0.1;
    tiny.watts = 0.4;
    tiny.remainingWattHours = 1;
    tiny.hz = 60;
    QTest::newRow("a draw under 0.5 W counts as 0.5 W")
        << tiny << QStringList {QStringLiteral("60 B/s=2 h 00 min"), QStringLiteral("30 B/s=2 h 00 min")}
        << QList<int> {0, 0};

    EnduranceCard::Inputs empty = capped;
    empty.remainingWattHours = std::nullopt;
    QTest::newRow("no energy reported: no card") << empty << QStringList() << QList<int>();
    // Streaming a value into a row copies it, so the row above keeps its missing energy although
    // the same object is changed and used again here.
    empty.remainingWattHours = 0;
    QTest::newRow("no energy left: no card") << empty << QStringList() << QList<int>();
    // Drawing no more than the idle baseline leaves no part that could be scaled with the frame
    // rate, so no projection is made.
    EnduranceCard::Inputs idle = capped;
    idle.watts = 5;
    QTest::newRow("a draw at the idle baseline: no card") << idle << QStringList() << QList<int>();
    // At 20 Hz even the full rate is below the lowest rate of 24, so there is nothing to list.
    EnduranceCard::Inputs slow = capped;
    slow.hz = 20;
    QTest::newRow("a display too slow for any rate: no card") << slow << QStringList() << QList<int>();
}

void TestPerformanceScreen::enduranceProjection()
{
    QFETCH(EnduranceCard::Inputs, inputs);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, gains);
    QCOMPARE(labels(EnduranceCard::rows(inputs)), rows);
    QList<int> projected;
    const QList<PowerMetrics::Projection> projections = EnduranceCard::projections(inputs);
    // Projections run from the lowest rate to the highest and the rows the other way round.
    // Walking backwards puts the gains in the order of the rows, the highest rate first.
    for (auto it = projections.crbegin(); it != projections.crend(); ++it)
        projected.append(it->relativeGain);
    QCOMPARE(projected, gains);

    EnduranceCard card;
    // follow reports whether there is anything to show. The rows are then checked for emptiness
    // too, and the baseline text is expected even when there is no card.
    QCOMPARE(card.follow(inputs), !rows.isEmpty());
    QCOMPARE(card.bars()->rows().size(), rows.size());
    QCOMPARE(card.baselineLabel()->text(),
        QStringLiteral("Grundverbrauch %1 W").arg(QString::number(inputs.idleWatts, 'f', 1)));
}

void TestPerformanceScreen::enduranceDurations()
{
    // Zero minutes shows a dash. From a full hour on, the minutes are padded to two digits, so 125
    // reads "2 h 05 min".
    QCOMPARE(EnduranceCard::duration(0), QStringLiteral("–"));
    QCOMPARE(EnduranceCard::duration(45), QStringLiteral("45 min"));
    QCOMPARE(EnduranceCard::duration(59), QStringLiteral("59 min"));
    QCOMPARE(EnduranceCard::duration(60), QStringLiteral("1 h 00 min"));
    QCOMPARE(EnduranceCard::duration(125), QStringLiteral("2 h 05 min"));
    // Under half a minute rounds to 0 and shows the dash.
    EnduranceCard::Inputs inputs;
    // 0.1 Wh at 25 W lasts 0.24 minutes, and at 30 frames with 15 W it lasts 0.4. Both round to 0
    // while the rows themselves remain, with the cap still marked.
    inputs.idleWatts = 5;
    inputs.watts = 25;
    inputs.remainingWattHours = 0.1;
    inputs.hz = 60;
    inputs.automaticCap = 60;
    QCOMPARE(
        labels(EnduranceCard::rows(inputs)), (QStringList {QStringLiteral("60 B/s=–*"), QStringLiteral("30 B/s=–")}));
}

void TestPerformanceScreen::powerModeSummaryFollowsTheDisplay_data()
{
    QTest::addColumn<std::optional<int>>("hz");
    QTest::addColumn<QString>("efficient");
    QTest::newRow("120 Hz: 40") << std::optional(120) << QStringLiteral("Effizient · bis 40 Bilder/s");
    QTest::newRow("60 Hz: 30") << std::optional(60) << QStringLiteral("Effizient · bis 30 Bilder/s");
}

void TestPerformanceScreen::powerModeSummaryFollowsTheDisplay()
{
    QFETCH(std::optional<int>, hz);
    QFETCH(QString, efficient);
    showRate(hz);
    PerformanceScreen page({});
    // Expanded before rendering, because choose needs the segments laid out at their final place.
    section(page, 0)->setExpanded(true);
    TestSupport::render(&page, pageSize);
    choose(page.advanced()->powerChoice(), QStringLiteral("efficiency"));
    QCOMPARE(store().string(QStringLiteral("perf.powerMode")), std::optional(QStringLiteral("efficiency")));
    QCOMPARE(section(page, 0)->summary().value_or(QString()), efficient);
    QCOMPARE(page.advanced()->powerChoice()->explanation().value_or(QString()),
        QStringLiteral("Niedrigster gleichmäßiger Deckel – für lange Akkusitzungen."));
    // The rate is dereferenced here, so each row of this table has to state one.
    QCOMPARE(page.advanced()->activeTuningLabel()->text(),
        QStringLiteral("Aktiv: Sparsam: %1 Bilder/s, kleinerer Texturspeicher").arg(*hz == 120 ? 40 : 30));
    // The frame-rate section follows the mode at once.
    QCOMPARE(page.automaticCapLabel()->text(), QStringLiteral("Automatisch: %1 Bilder/s").arg(*hz == 120 ? 40 : 30));

    choose(page.advanced()->powerChoice(), QStringLiteral("balanced"));
    // Balanced comes out at 60 for both displays: half the rate at 120 Hz and the full rate at 60
    // Hz.
    QCOMPARE(section(page, 0)->summary().value_or(QString()),
        QStringLiteral("Ausgewogen · bis %1 Bilder/s").arg(*hz == 120 ? 60 : 60));
    QCOMPARE(store().string(QStringLiteral("perf.powerMode")), std::optional(QStringLiteral("balanced")));
}

void TestPerformanceScreen::switchSummary_data()
{
    QTest::addColumn<bool>("metalFX");
    QTest::addColumn<bool>("metal4");
    QTest::addColumn<bool>("yield");
    QTest::addColumn<bool>("experimental");
    QTest::addColumn<int>("os");
    QTest::addColumn<QString>("summary");
    // Stored switches count only where they can take effect. Here MetalFX is on, but version 14 is
    // below 26, so only the background setting is listed.
    QTest::newRow("defaults on this system: only yielding counts")
        << true << false << true << false << 14 << QStringLiteral("Nebenprozesse zurückgestellt");
    QTest::newRow("all off") << false << false << false << true << 27 << QStringLiteral("alle aus");
    QTest::newRow("from 26 MetalFX counts")
        << true << false << true << false << 26 << QStringLiteral("MetalFX an · Nebenprozesse zurückgestellt");
    // The profile would allow Metal 4, so version 26 alone keeps it out. The next row is the
    // reverse, with version 27 but the wrong profile, so the two conditions are checked
    // separately.
    QTest::newRow("Metal 4 stored on 26 does not count")
        << true << true << false << true << 26 << QStringLiteral("MetalFX an");
    QTest::newRow("Metal 4 in the proven profile does not count")
        << false << true << false << false << 27 << QStringLiteral("alle aus");
    QTest::newRow("27, experimental: all three")
        << true << true << true << true << 27
        << QStringLiteral("MetalFX an · Metal 4 an · Nebenprozesse zurückgestellt");
}

void TestPerformanceScreen::switchSummary()
{
    QFETCH(bool, metalFX);
    QFETCH(bool, metal4);
    QFETCH(bool, yield);
    QFETCH(bool, experimental);
    QFETCH(int, os);
    QFETCH(QString, summary);
    PerformanceState state;
    state.metalFX = metalFX;
    state.metal4 = metal4;
    state.yieldBackground = yield;
    state.profile = experimental ? TuningProfile::experimental : TuningProfile::proven;
    // The version is passed in as an argument, so this table needs no override of the system
    // information.
    QCOMPARE(AdvancedSettings::switchSummary(state, os), summary);
}

void TestPerformanceScreen::switchesFollowSystemAndProfile()
{
    const QString proven = QStringLiteral("Im Profil „Bewährt“ aus — es hat Unreal-5-Spiele beim Start zerlegt.");
    const QString experimental = QStringLiteral("Gilt ab dem nächsten Spielstart.");
    {
        // On this system both Metal switches stay off; a stored Metal 4 still shows.
        store().setBool(QStringLiteral("perf.metal4"), true);
        PerformanceScreen page({});
        // Expanded so that the switches are laid out and the later clicks can reach them.
        section(page, 3)->setExpanded(true);
        TestSupport::render(&page, pageSize);
        AdvancedSettings* advanced = page.advanced();
        QVERIFY(!advanced->metalFXSwitch()->isEnabled());
        // Disabled and unchecked are different things: the switch goes on showing the stored
        // choice even where that has no effect.
        QVERIFY(advanced->metalFXSwitch()->isChecked());
        QVERIFY(!advanced->metal4Switch()->isEnabled());
        QVERIFY(advanced->metal4Switch()->isChecked());
        QCOMPARE(advanced->metal4Switch()->toolTip(), proven);
        // Changing the profile replaces the tooltip but does not enable the switch, because the
        // system condition is still not met.
        choose(page.profileChoice(), QStringLiteral("experimental"));
        QVERIFY(!advanced->metal4Switch()->isEnabled());
        QCOMPARE(advanced->metal4Switch()->toolTip(), experimental);
    }

    // From 27 the profile decides, at once; switching all three off reads "alle aus".
    TestSupport::PrivateHome::reset();
    // The reset above dropped the stored Metal 4 and the experimental profile, so this half starts
    // from the defaults. The version has to be set before the page is built.
    SystemInfo::setOSMajorVersionForTesting(27);
    PerformanceScreen page({});
    section(page, 3)->setExpanded(true);
    TestSupport::render(&page, pageSize);
    AdvancedSettings* advanced = page.advanced();
    QVERIFY(advanced->metalFXSwitch()->isEnabled());
    QVERIFY(!advanced->metal4Switch()->isEnabled());
    choose(page.profileChoice(), QStringLiteral("experimental"));
    QVERIFY(advanced->metal4Switch()->isEnabled());
    // Metal 4 was off after the reset, so one click turns it on. All three switches are then on,
    // and the loop below turns each of them off with a single click.
    click(advanced->metal4Switch());
    QCOMPARE(store().boolValue(QStringLiteral("perf.metal4")), std::optional(true));
    QCOMPARE(section(page, 3)->summary().value_or(QString()),
        QStringLiteral("MetalFX an · Metal 4 an · Nebenprozesse zurückgestellt"));
    for (CheckToggle* toggle : {advanced->metalFXSwitch(), advanced->metal4Switch(), advanced->yieldSwitch()})
        click(toggle);
    QCOMPARE(store().boolValue(QStringLiteral("perf.metalfx")), std::optional(false));
    QCOMPARE(store().boolValue(QStringLiteral("perf.metal4")), std::optional(false));
    QCOMPARE(store().boolValue(QStringLiteral("perf.yieldBackground")), std::optional(false));
    QCOMPARE(section(page, 3)->summary().value_or(QString()), QStringLiteral("alle aus"));
}

void TestPerformanceScreen::shaderCacheSizeIsMeasuredAndKept()
{
    PerformanceScreen page({});
    TestSupport::render(&page, pageSize);
    // The first measurement has to finish before files are added, or it could pick up some of them
    // and blur the difference between the two sizes.
    QTRY_VERIFY(!ShaderCacheMeter::shared().isMeasuring());
    QCOMPARE(section(page, 4)->summary().value_or(QString()), QStringLiteral("0 MB übersetzt"));

    // 150 MiB in two games' caches, one of them hidden.
    const QString root = *ShaderCache::root();
    for (const auto& [file, bytes] : {std::pair {QStringLiteral("/Game.exe/a.bin"), qint64(100) << 20},
             std::pair {QStringLiteral("/Other.exe/.b.bin"), qint64(50) << 20}}) {
        // Creates an empty file, which is then stretched with resize. That gives it the wanted
        // length without writing 150 MiB of data.
        TestSupport::writeFile(root + file, QByteArray());
        QFile sparse(root + file);
        QVERIFY(sparse.open(QIODevice::ReadWrite));
        QVERIFY(sparse.resize(bytes));
    }
    // The next refresh of the open page measures again, off the main thread.
    Timing::setScale(0.01);
    // Hiding stops the page's refresh timer and showing brings it back, now with the delays
    // shortened to a hundredth. The result arrives later, which is why the check waits for it.
    page.hide();
    page.show();
    QTRY_COMPARE(section(page, 4)->summary().value_or(QString()), QStringLiteral("150 MB übersetzt"));
    // 100 MiB and 50 MiB are 104857600 and 52428800 bytes. The sum comes out only if the file
    // whose name begins with a dot is counted as well.
    QCOMPARE(ShaderCacheMeter::shared().bytes(), qint64(157286400));
    // A page built later shows the kept size at once.
    PerformanceScreen later({});
    // Compared without waiting and without rendering, so the size has to come from what the meter
    // kept and not from a new measurement.
    QCOMPARE(section(later, 4)->summary().value_or(QString()), QStringLiteral("150 MB übersetzt"));
}

void TestPerformanceScreen::theWheelScrollsThePagePastTheTranslationPicker()
{
    // D3DMetal is there, so the picker could switch to it.
    TestSupport::writeFile(EngineManager::wineCXExternalDirectory() + QStringLiteral("/libd3dshared.dylib"), "d3d");
    // Created on the heap because it is handed to the scroll area below; nothing in this test
    // deletes it directly.
    auto* page = new PerformanceScreen({});
    section(*page, 1)->setExpanded(true);
    PlainScrollArea scroll(page);
    TestSupport::render(&scroll, {828, 600});
    QComboBox* picker = page->advanced()->translation()->picker();
    // The user has scrolled the picker to the middle of the view.
    scroll.verticalScrollBar()->setValue(picker->mapTo(page, QPoint()).y() - scroll.viewport()->height() / 2);
    // The view has to be scrolled down already, or the upward turn below would have no room to
    // move.
    QVERIFY(scroll.verticalScrollBar()->value() > 0);
    const int index = picker->currentIndex();

    const QPointF at(picker->width() / 2.0, picker->height() / 2.0);
    for (const int delta : {-120, 120}) {
        const int before = scroll.verticalScrollBar()->value();
        // 120 units are one notch of an ordinary mouse wheel, and a negative value turns towards
        // the user. There is no pixel distance or scroll phase, as with a plain mouse.
        QWheelEvent turn(at, picker->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        // The event goes straight to the picker. A plain QComboBox would take it and change its
        // entry; here it must be ignored, so that Qt passes it up to the scroll area.
        QApplication::sendEvent(picker, &turn);
        QCOMPARE(picker->currentIndex(), index);
        QVERIFY(!store().contains(QStringLiteral("perf.backend")));
        if (delta > 0)
            QVERIFY(scroll.verticalScrollBar()->value() < before);
    }
}

void TestPerformanceScreen::translationChoiceAndToolkitOffer()
{
    TestSupport::RecordingWorkspace workspace;
    int imports = 0;
    // The page is handed the import action as a callback, so the test can count the requests
    // without running an import.
    PerformanceScreen page([&imports] { ++imports; });
    section(page, 1)->setExpanded(true);
    TestSupport::render(&page, pageSize);
    GraphicsTranslationSection* translation = page.advanced()->translation();
    QComboBox* picker = translation->picker();
    QCOMPARE(picker->currentText(), QStringLiteral("Standard (sofort einsatzbereit)"));
    const auto* model = qobject_cast<QStandardItemModel*>(picker->model());
    // Item 1 is D3DMetal. It stays in the list but disabled, so people can see that the choice
    // exists.
    QVERIFY(!model->item(1)->isEnabled());
    QVERIFY(translation->offer()->isVisible());
    QVERIFY(!translation->confirmation()->isVisible());
    // D3DMetal cannot be chosen while it is missing.
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    QCOMPARE(picker->currentIndex(), 0);
    QVERIFY(!store().contains(QStringLiteral("perf.backend")));

    // Buttons are found by object name. Renaming one makes findChild return null, which click
    // would then dereference. The workspace only records the address that would be opened.
    click(translation->findChild<DesignButton*>(QStringLiteral("downloadToolkit")));
    QCOMPARE(workspace.openedUrls, QList<QUrl> {GraphicsTranslationSection::toolkitDownloadPage()});
    click(translation->findChild<DesignButton*>(QStringLiteral("importToolkit")));
    QCOMPARE(imports, 1);

    // An import lands: the offer turns into the confirmation and D3DMetal can be chosen.
    TestSupport::writeFile(EngineManager::wineCXExternalDirectory() + QStringLiteral("/libd3dshared.dylib"), "d3d");
    // Lets the open page notice the new file. The selection stays at 0 nevertheless: the toolkit
    // becoming available must not change the entry under the user's eyes.
    page.advanced()->follow();
    QVERIFY(translation->confirmation()->isVisible());
    QVERIFY(model->item(1)->isEnabled());
    QCOMPARE(picker->currentIndex(), 0);
    // The same key that did nothing before now moves on to item 1 and stores the choice.
    QTest::keyClick(picker, Qt::Key_Down);
    QCOMPARE(store().string(QStringLiteral("perf.backend")), std::optional(QStringLiteral("d3dMetal")));
    QCOMPARE(
        translation->explanationLabel()->text(), GraphicsTranslationSection::explanation(GraphicsBackend::d3dMetal));
    QCOMPARE(section(page, 1)->summary().value_or(QString()), QStringLiteral("Apple D3DMetal (schneller)"));
    QTest::keyClick(picker, Qt::Key_Up);
    QCOMPARE(store().string(QStringLiteral("perf.backend")), std::optional(QStringLiteral("wined3d")));
    QCOMPARE(section(page, 1)->summary().value_or(QString()), QStringLiteral("Standard (sofort einsatzbereit)"));
    // Importing another toolkit goes through the same callback, so the counter reaches 2.
    click(translation->findChild<DesignButton*>(QStringLiteral("importAnother")));
    QCOMPARE(imports, 2);
}

void TestPerformanceScreen::translationConfirmsTheImportedToolkit_data()
{
    QTest::addColumn<std::optional<QByteArray>>("versionFile");
    QTest::addColumn<QString>("confirmation");
    QTest::newRow("no readable version: importiert")
        << std::optional<QByteArray>() << QStringLiteral("D3DMetal importiert");
    // The file ends in a line break, as a written version usually does. The label must show "3.0"
    // without it.
    QTest::newRow("the recorded version") << std::optional<QByteArray>("3.0\n") << QStringLiteral("D3DMetal 3.0");
}

void TestPerformanceScreen::translationConfirmsTheImportedToolkit()
{
    QFETCH(std::optional<QByteArray>, versionFile);
    QFETCH(QString, confirmation);
    // Both files have to be there before the page is built, because the checks below run on a
    // fresh page that is never asked to refresh.
    TestSupport::writeFile(EngineManager::wineCXExternalDirectory() + QStringLiteral("/libd3dshared.dylib"), "d3d");
    if (versionFile)
        TestSupport::writeFile(
            EngineManager::requireQuillfernDirectory() + QStringLiteral("/d3dmetal.version"), *versionFile);
    PerformanceScreen page({});
    // Nothing stored: D3DMetal is used once it is there.
    QCOMPARE(page.state().backend, GraphicsBackend::d3dMetal);
    QCOMPARE(section(page, 1)->summary().value_or(QString()), QStringLiteral("Apple D3DMetal (schneller)"));
    QCOMPARE(page.advanced()->translation()->versionLabel()->text(), confirmation);
    // The page is not shown in this test, so isVisible() would be false for any child and prove
    // nothing. isHidden() tells whether this widget itself was hidden.
    QVERIFY(page.advanced()->translation()->offer()->isHidden());
}

void TestPerformanceScreen::powerRefreshFollowsUnplugging()
{
    // Set before the page is built, so that its refresh timer already starts with the shortened
    // delay.
    Timing::setScale(0.01);
    PerformanceScreen page({});
    section(page, 0)->setExpanded(true);
    TestSupport::render(&page, pageSize);
    AdvancedSettings* advanced = page.advanced();
    QCOMPARE(advanced->powerSummaryLabel()->text(), QStringLiteral("Netzteil"));
    QCOMPARE(advanced->activeTuningLabel()->text(), QStringLiteral("Aktiv: Volle Leistung, keine Begrenzung"));

    // Only the files change and the page is not told. The new text can appear only when its timer
    // reads the supply again, so the first check waits and the others compare at once.
    onBattery(55);
    QTRY_COMPARE(advanced->powerSummaryLabel()->text(), QStringLiteral("Akku · 55 %"));
    QCOMPARE(
        advanced->activeTuningLabel()->text(), QStringLiteral("Aktiv: Sparsam: 40 Bilder/s, kleinerer Texturspeicher"));
    QCOMPARE(section(page, 0)->summary().value_or(QString()),
        QStringLiteral("Automatisch · gerade bis 40 Bilder/s (Akku · 55 %)"));
    QCOMPARE(page.automaticCapLabel()->text(), QStringLiteral("Automatisch: 40 Bilder/s"));

    // Off screen the page reads nothing.
    page.hide();
    // findChild returns the first timer it comes across and this line relies on that being the
    // refresh timer. Adding another timer to the page could make it look at the wrong one.
    QVERIFY(!page.findChild<QTimer*>()->isActive());
    // The cap went from none to 40 on its own, and none of that may be stored, as the user has
    // chosen nothing.
    QCOMPARE(store().keys(QStringLiteral("perf.")), QStringList());
}

void TestPerformanceScreen::screenshots()
{
    onBattery(64);
    // Takes a function that builds the page, so the pictures start from a fresh page and not from
    // one that a test has already used.
    const auto idle = TestSupport::saveScreenshots(
        QStringLiteral("performance-idle"), [] { return new PerformanceScreen({}); }, pageSize);
    QVERIFY(!idle.first.isNull());

    // During a session: own cap 60, the live load, the endurance card, the power section open.
    store().setBool(QStringLiteral("perf.fpscap.manual"), true);
    // At 120 Hz 50 lies between the even rates 40 and 60 and too far from both to snap, so the
    // picture also shows the slider's hint.
    store().setInteger(QStringLiteral("perf.fpscap"), 50);
    store().setString(QStringLiteral("perf.overlay"), QStringLiteral("quillfern"));
    // The page is built inside the function passed below, out of reach of this test, so the
    // sections are opened through stored settings instead of setExpanded.
    store().setBool(QStringLiteral("ui.expanded.power"), true);
    store().setBool(QStringLiteral("ui.expanded.backend"), true);
    store().setBool(QStringLiteral("ui.expanded.switches"), true);
    PowerState battery;
    battery.source = PowerState::Source::battery;
    battery.batteryPercent = 64;
    setRunning(true);
    // Idle draw, remaining energy and battery state are all given, so that the endurance card has
    // what it needs to appear in the picture.
    publish(sample(91, 24.6, 2.4, Bottleneck::gpu, 48, battery),
        {62, 70, 75, 81, 86, 90, 93, 97, 95, 91, 89, 94, 96, 91}, {18, 20.5, 22, 23.4, 24.1, 24.6, 25.2, 24.6},
        {1.8, 2.1, 2.6, 2.4, 2.2, 2.5, 2.4}, 6.2);
    const auto session = TestSupport::saveScreenshots(
        QStringLiteral("performance-session"), [] { return new PerformanceScreen({}); }, {828, 2400});
    QVERIFY(!session.second.isNull());
    // The stored panel style and a running session must still not open the floating panel, since
    // the pages were only built and nobody chose anything.
    QVERIFY(panelWindows().isEmpty());
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// file has to be included after it.
QUILLFERN_TEST_MAIN(TestPerformanceScreen)
#include "TestPerformanceScreen.moc"
