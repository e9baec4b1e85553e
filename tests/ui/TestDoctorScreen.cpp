/*
 * Drives the diagnosis page against a scripted world instead of the real machine. A test fills the
 * world with findings, a hook makes the shared Doctor read them, and the page shows the result;
 * clicks go back through the Doctor to remedies that change the same world. Opened addresses,
 * copied texts and revealed files end up in a recording workspace. Doctor and journal are shared
 * by the whole process, so each test starts by resetting them, and cleanup lets running work end
 * before it removes the hook. Tests that look at a busy state hold the examination at a gate
 * first.
 */
#include "support/Files.h"
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"

#include "../app/AppFixture.h"
#include "app/MainWindow.h"
#include "doctor/Doctor.h"
#include "doctor/FixJournal.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/Paths.h"
#include "prefix/ShaderCache.h"
#include "ui/design/AdvancedSection.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/IconLabel.h"
#include "ui/design/Section2.h"
#include "ui/design/StatementCard.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/UnfoldingRow.h"
#include "ui/illustrations/IllustrationView.h"
#include "ui/screens/diagnosis/ActionLabel.h"
#include "ui/screens/diagnosis/DoctorScreen.h"
#include "ui/screens/diagnosis/ErrorSheet.h"
#include "ui/screens/diagnosis/FindingRow.h"
#include "ui/screens/diagnosis/GuideRow.h"
#include "ui/screens/common/NoteRow.h"
#include "ui/screens/diagnosis/SupportReport.h"

#include <QAbstractButton>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QEnterEvent>
#include <QFutureInterface>
#include <QLocale>
#include <QSignalSpy>

#include <memory>

namespace {

// Holds examinations back until the test opens it, so that what the page shows meanwhile can be
// read.
struct Gate {
    QFutureInterface<void> promise;
    // Marks the future as running, so an examination that awaits it stays suspended until the gate
    // is opened.
    Gate() { promise.reportStarted(); }
    // Opening twice does no harm, because a finished future ignores a second report. Cleanup
    // relies on this when the test has already opened its gate.
    void open() { promise.reportFinished(); }
};

// What the fixture's examinations find and what its repairs do to it.
struct World {
    QList<Finding> findings;
    // Counted when an examination starts, not when it ends, so one held at the gate is already
    // included.
    int examinations = 0;
    // Ids of the remedies in the order they ran. A remedy that fails is listed too.
    QStringList repairs;
    // Null means that examinations run through without stopping.
    std::shared_ptr<Gate> gate;
};

// The examination and repair coroutines are free functions and capture nothing, so they find the
// test's world here. It must be set before the hook is installed, because they follow it without a
// check.
World* g_world = nullptr;

QCoro::Task<QList<Finding>> examineWorld(QList<SteamGame>)
{
    World* world = g_world;
    ++world->examinations;
    // The coroutine holds its own share of the gate, so a test may replace or clear the world's
    // gate while the examination is suspended. The findings are read after the wait, which means
    // that changes made to the world in the meantime still count.
    if (const std::shared_ptr<Gate> gate = world->gate) {
        QFuture<void> opened = gate->promise.future();
        co_await opened;
    }
    // A copy of its own: what co_return is given may be moved from.
    QList<Finding> found = world->findings;
    co_return found;
}

// What a remedy does to the world: removes its finding ("fixes") or throws ("fails").
QCoro::Task<> repairWorld(QString id, QString effect)
{
    // Noted before the outcome is decided, so that a failing remedy leaves a trace as well.
    g_world->repairs << id;
    // The exception is kept in the task and comes out where the task is awaited. Its text is the
    // second half of the failure sentence the page is expected to show.
    if (effect == QLatin1String("fails"))
        throw QuillfernError(QStringLiteral("Die Schriften ließen sich nicht kopieren."));
    // Compares the remedy's id, not the finding's, and tests for a remedy before reading it. With
    // fonts and disk in the world, repairing fonts leaves disk alone.
    g_world->findings.removeIf([id](const Finding& f) { return f.remedy && f.remedy->id == id; });
    // The function is a coroutine because of this statement. It never suspends, so the repair is
    // done as soon as it is called.
    co_return;
}

Remedy remedy(const QString& id, const QString& title, const QString& effect, QStringList changes = {},
    bool touchesGameFiles = false)
{
    // The lambda keeps copies of both strings, so the remedy can be copied and run long after this
    // call. It is not a coroutine itself: it passes the strings on by value, and the repair does
    // not depend on the lambda staying alive.
    return Remedy {id, title, std::move(changes), touchesGameFiles, [id, effect] { return repairWorld(id, effect); }};
}

Finding finding(const QString& id, Severity severity, const QString& title, std::optional<Remedy> fix = std::nullopt,
    std::optional<QString> guideID = std::nullopt)
{
    Finding f;
    f.id = id;
    f.severity = severity;
    f.title = title;
    // Built from the id so that a test can recognise the text elsewhere: the finding "fonts" reads
    // "Gemessen: fonts" at the end of the copied report.
    f.evidence = QStringLiteral("Gemessen: ") + id;
    f.explanation = QStringLiteral("Warum **das** zählt.");
    f.remedy = std::move(fix);
    f.guideID = std::move(guideID);
    return f;
}

// The standard problem of these tests, with one remedy of the same id. The effect decides whether
// that remedy succeeds.
Finding fonts(const QString& effect = QStringLiteral("fixes"))
{
    return finding(QStringLiteral("fonts"), Severity::problem, QStringLiteral("Schriften fehlen"),
        remedy(QStringLiteral("fonts"), QStringLiteral("Schriften nachinstallieren"), effect,
            {QStringLiteral("Kopiert 24 Schriften in den Prefix")}));
}

// Searches all levels below the parent by object name and gives null if nothing of that name and
// type exists.
template <typename T> T* child(const QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// Delivers the enter event straight to the widget, so the real pointer does not have to move. The
// event wants the point in widget, window and screen coordinates, hence the two mappings.
void hover(QWidget* widget)
{
    const QPointF inside(4, 4);
    QEnterEvent enter(inside, widget->mapTo(widget->window(), inside), widget->mapToGlobal(inside));
    QCoreApplication::sendEvent(widget, &enter);
}

// The counterpart of hover. Tests also send it first, to start from a known state wherever the
// real pointer happens to be.
void unhover(QWidget* widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

QString dataRoot()
{
    return *Paths::dataRoot();
}

// The page as the window shows it, with the actions it hands out recorded.
struct Page {
    // Declared before the screen on purpose of order: members are destroyed in reverse, so the
    // screen, whose callback appends here, goes first.
    QList<Troubleshooting::Action> performed;
    std::unique_ptr<DoctorScreen> screen;

    Page()
    {
        // The callback holds the address of this Page, so a Page has to stay where it was built.
        screen = std::make_unique<DoctorScreen>([this](const Troubleshooting::Action& a) { performed << a; });
        screen->setAutoFillBackground(true);
        // Bringing the page up is what starts the first examination if there has been none. World,
        // gate and remembered sections therefore have to be ready before a Page is created.
        TestSupport::render(screen.get(), {760, 1400});
    }

    QString title() const { return screen->summaryCard()->titleLabel()->text(); }
    QString message() const
    {
        // The card may have no message label at all. Reading that as an empty string lets a test
        // compare both cases the same way.
        const TextLabel* label = screen->summaryCard()->messageLabel();
        return label ? label->text() : QString();
    }
    // Null if the finding is not on the page. The pointer is good for as long as the finding stays
    // listed.
    FindingRow* row(const QString& id) const
    {
        for (FindingRow* row : screen->findingRows()) {
            if (row->finding().id == id)
                return row;
        }
        return nullptr;
    }
    QList<QWidget*> journalRows() const
    {
        return screen->journalSection()->findChildren<QWidget*>(QStringLiteral("journalRow"));
    }
};

QStringList summaries(const QList<QWidget*>& rows)
{
    QStringList texts;
    for (const QWidget* row : rows)
        texts << row->findChild<TextLabel*>(QStringLiteral("entrySummary"))->text();
    return texts;
}

} // namespace

// QtTest runs the slots in the order they are declared and wraps init and cleanup around each one,
// and around each data row of the slots that have a _data partner.
class TestDoctorScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openingThePageExaminesOnceAndASecondVisitDoesNot();
    void summaryFollowsTheWorstFinding_data();
    void summaryFollowsTheWorstFinding();
    void repairAllShowsItsProgressAndItsOutcome_data();
    void repairAllShowsItsProgressAndItsOutcome();
    void aFindingsRepairButtonRunsItsRemedy();
    void findingRowShowsWhatItsFindingCarries_data();
    void findingRowShowsWhatItsFindingCarries();
    void aFindingAndAGuideOfTheSameIdOpenApart();
    void guidesFollowTheSteamClientSwitch_data();
    void guidesFollowTheSteamClientSwitch();
    void guideRowListsStepsWithTheirActions();
    void everyActionHasItsOwnLabel();
    void everySymbolOfThePageIsInTheTable();
    void journalListsTheTwelveNewestWithTheirUndo();
    void backupText_data();
    void backupText();
    void undoRevertsAndExaminesAgain();
    void aFailedUndoSaysWhyAndKeepsTheEntry();
    void technicalRowsAndTheReportCarryTheMeasuredCaches();
    void theWindowShowsThePageAndRepairsFromTheErrorSheet();
    void screenshots();

private:
    // A member, not a local of the slots, so that an examination still suspended when a slot ends
    // has a valid world to return to.
    World m_world;
    std::unique_ptr<TestSupport::RecordingWorkspace> m_workspace;
};

void TestDoctorScreen::init()
{
    AppFixture::reset();
    ReduceMotion::setForTesting(true);
    DesignSystem::setForcedScheme(Scheme::light);
    // Shortened timings let a test sit out a delay, such as the end of the "Kopiert" confirmation,
    // within the few seconds a QTRY check waits.
    Timing::setScale(0.01);
    // A fresh world drops findings, counters and the gate of the test before. It has to be in
    // place before the hook below makes examinations read it.
    m_world = World {};
    g_world = &m_world;
    Doctor::shared().resetForTesting();
    Doctor::shared().setExamineForTesting(examineWorld);
    FixJournal::shared().resetForTesting();
    m_workspace = std::make_unique<TestSupport::RecordingWorkspace>();
}

void TestDoctorScreen::cleanup()
{
    // A test that failed half way may have left its gate closed. The examination behind it would
    // stay suspended, and the wait below would run out.
    if (m_world.gate)
        m_world.gate->open();
    // The hook and the Doctor are left alone until nothing is running, since an examination under
    // way still reads the world.
    QTRY_VERIFY(!Doctor::shared().isRunning() && !Doctor::shared().isFixingAll());
    Doctor::shared().setExamineForTesting(nullptr);
    Doctor::shared().resetForTesting();
    m_workspace.reset();
    DesignSystem::setForcedScheme(std::nullopt);
    AppFixture::settle();
}

void TestDoctorScreen::openingThePageExaminesOnceAndASecondVisitDoesNot()
{
    m_world.findings = {fonts()};
    // Has to be closed before the page exists, because showing the page starts the examination.
    m_world.gate = std::make_shared<Gate>();
    Page page;
    QCOMPARE(m_world.examinations, 1);
    // Before the first result the card already wears the look of a good one, with the seal and the
    // ok colour. The title alone says that nothing has been examined.
    QCOMPARE(page.title(), QStringLiteral("Noch nicht geprüft"));
    QCOMPARE(page.message(), QString());
    QCOMPARE(page.screen->summaryCard()->symbolView()->symbolName(), QStringLiteral("checkmark.seal.fill"));
    QCOMPARE(page.screen->summaryCard()->tint(), Palette::ok);
    QVERIFY(page.screen->summaryCard()->isProminent());
    QVERIFY(page.screen->repairAllButton()->isHidden());
    QVERIFY(page.screen->findingsSection()->isHidden());
    // The check shows its spinner while the examination runs; nothing can be started meanwhile.
    QVERIFY(page.screen->checkButton()->isSpinning());
    QVERIFY(!page.screen->checkButton()->isEnabled());

    m_world.gate->open();
    // The time of the last run appears once the examination has ended, so it serves as the signal
    // that the result can be read.
    QTRY_VERIFY(Doctor::shared().lastRun());
    QCOMPARE(page.title(), QStringLiteral("Läuft, aber nicht gut"));
    // The first number counts the findings, the second those that carry a remedy.
    QCOMPARE(page.message(), QStringLiteral("1 Befund · 1 reparierbar"));
    QCOMPARE(page.screen->summaryCard()->tint(), Palette::warn);
    QVERIFY(!page.screen->summaryCard()->isProminent());
    QVERIFY(page.screen->repairAllButton()->isVisible());
    QCOMPARE(page.screen->repairAllButton()->toolTip(), QStringLiteral("Führt aus: Schriften nachinstallieren"));
    QVERIFY(!page.screen->checkButton()->isSpinning());
    QCOMPARE(page.screen->checkButton()->text(), QStringLiteral("Prüfen"));
    QCOMPARE(page.screen->findingRows().size(), 1);

    // A later visit shows the last result without examining again.
    Page again;
    QCOMPARE(m_world.examinations, 1);
    QCOMPARE(again.message(), QStringLiteral("1 Befund · 1 reparierbar"));

    // "Prüfen" examines again.
    QTest::mouseClick(again.screen->checkButton(), Qt::LeftButton);
    QTRY_COMPARE(m_world.examinations, 2);
}

void TestDoctorScreen::summaryFollowsTheWorstFinding_data()
{
    QTest::addColumn<QList<Finding>>("findings");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message"); // "%t": the time of the examination
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("prominent");
    QTest::addColumn<bool>("offersRepairAll");

    const Finding fine = finding(QStringLiteral("prefix"), Severity::fine, QStringLiteral("Prefix in Ordnung"));
    // The two hints carry no remedy, so the second number in their message is 0 and repairing
    // everything is not offered.
    const Finding hint = finding(QStringLiteral("cache"), Severity::hint, QStringLiteral("Cache klein"));
    const Finding hint2 = finding(QStringLiteral("fps"), Severity::hint, QStringLiteral("Bildrate begrenzt"));
    const Finding blocker = finding(QStringLiteral("rosetta"), Severity::blocker, QStringLiteral("Rosetta fehlt"),
        remedy(QStringLiteral("rosetta"), QStringLiteral("Rosetta installieren"), QStringLiteral("fixes")));

    QTest::newRow("nothing found: all in order, checked at the time")
        << QList<Finding> {} << QStringLiteral("Alles in Ordnung") << QStringLiteral("Geprüft um %t")
        << QStringLiteral("checkmark.seal.fill") << true << false;
    // A fine finding changes neither title nor message, yet it gets a row. This row keeps "all in
    // order" apart from "nothing listed".
    QTest::newRow("only fine findings: all in order, still listed")
        << QList<Finding> {fine} << QStringLiteral("Alles in Ordnung") << QStringLiteral("Geprüft um %t")
        << QStringLiteral("checkmark.seal.fill") << true << false;
    QTest::newRow("hints without a remedy: nothing to repair")
        << QList<Finding> {hint, hint2} << QStringLiteral("Läuft — es wäre noch mehr drin")
        << QStringLiteral("2 Befunde · 0 reparierbar") << QStringLiteral("lightbulb.fill") << false << false;
    QTest::newRow("one problem with a remedy")
        << QList<Finding> {fonts()} << QStringLiteral("Läuft, aber nicht gut")
        << QStringLiteral("1 Befund · 1 reparierbar") << QStringLiteral("wrench.adjustable.fill") << false << true;
    // Blocker and fonts have a remedy and the hint has none, which makes 3 findings and 2
    // repairable. Title and symbol come from the blocker alone.
    QTest::newRow("a blocker outweighs the rest")
        << QList<Finding> {blocker, fonts(), hint} << QStringLiteral("So läuft es nicht")
        << QStringLiteral("3 Befunde · 2 reparierbar") << QStringLiteral("exclamationmark.octagon.fill") << false
        << true;
}

void TestDoctorScreen::summaryFollowsTheWorstFinding()
{
    QFETCH(QList<Finding>, findings);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, symbol);
    QFETCH(bool, prominent);
    QFETCH(bool, offersRepairAll);
    m_world.findings = findings;
    // Examining before the page is built means that it opens with a result. The count must then
    // still be 1, or the page has examined again.
    TestSupport::await(Doctor::shared().run({}));

    Page page;
    QCOMPARE(m_world.examinations, 1);
    QCOMPARE(page.title(), title);
    // Formatted from the same stored time the page uses, so a minute that ends during the test
    // does not matter. Rows without the placeholder pass through the replacement unchanged.
    const QString time = QLocale().toString(Doctor::shared().lastRun()->toLocalTime().time(), QLocale::ShortFormat);
    QCOMPARE(page.message(), QString(message).replace(QStringLiteral("%t"), time));
    QCOMPARE(page.screen->summaryCard()->symbolView()->symbolName(), symbol);
    QCOMPARE(page.screen->summaryCard()->isProminent(), prominent);
    QCOMPARE(page.screen->repairAllButton()->isVisible(), offersRepairAll);
    QCOMPARE(page.screen->findingsSection()->isVisible(), !findings.isEmpty());
    QCOMPARE(page.screen->findingRows().size(), findings.size());
}

void TestDoctorScreen::repairAllShowsItsProgressAndItsOutcome_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("colour");
    QTest::newRow("a repair that works: the green mark")
        << QStringLiteral("fixes") << QStringLiteral("Erledigt: Schriften nachinstallieren.")
        << QStringLiteral("checkmark.circle.fill") << Palette::ok.name();
    QTest::newRow("a repair that fails: a failure mark in the bad colour")
        << QStringLiteral("fails")
        << QStringLiteral("Nicht gelungen: „Schriften nachinstallieren“: Die Schriften ließen sich nicht kopieren.")
        << QStringLiteral("xmark.octagon.fill") << Palette::bad.name();
}

void TestDoctorScreen::repairAllShowsItsProgressAndItsOutcome()
{
    QFETCH(QString, effect);
    QFETCH(QString, sentence);
    QFETCH(QString, symbol);
    QFETCH(QString, colour);
    m_world.findings = {fonts(effect)};
    TestSupport::await(Doctor::shared().run({}));
    Page page;
    QVERIFY(page.screen->fixResult()->isHidden());

    // Set after the first examination has finished, so what stops here is the examination that
    // follows the repair. That holds the busy state still for the checks below.
    m_world.gate = std::make_shared<Gate>();
    QTest::mouseClick(page.screen->repairAllButton(), Qt::LeftButton);
    QVERIFY(Doctor::shared().isFixingAll());
    // The repair's own examination keeps the spinner on "Alles reparieren" alone.
    QTRY_VERIFY(Doctor::shared().isRunning() || !Doctor::shared().isFixingAll());
    DesignButton* repairAll = page.screen->repairAllButton();
    QCOMPARE(repairAll->text(), QStringLiteral("Repariert…"));
    QVERIFY(repairAll->isSpinning());
    QVERIFY(!repairAll->isEnabled());
    QCOMPARE(page.screen->checkButton()->text(), QStringLiteral("Prüfen"));
    QVERIFY(!page.screen->checkButton()->isSpinning());
    QVERIFY(!page.screen->checkButton()->isEnabled());

    m_world.gate->open();
    QTRY_VERIFY(!Doctor::shared().isFixingAll());
    // One attempt in either case: a remedy that fails is not tried again.
    QCOMPARE(m_world.repairs, QStringList {QStringLiteral("fonts")});
    QVERIFY(page.screen->fixResult()->isVisible());
    QCOMPARE(page.screen->fixResultLabel()->text(), sentence);
    QCOMPARE(page.screen->fixResultSymbol()->symbolName(), symbol);
    QCOMPARE(page.screen->fixResultSymbol()->color().name(), colour);
    QCOMPARE(repairAll->isVisible(), effect == QLatin1String("fails")); // a finding is left to repair
    // The label returns to its resting text even when the button is hidden, so it is right the
    // next time it appears.
    QCOMPARE(repairAll->text(), QStringLiteral("Alles reparieren"));

    // Closing the sentence dismisses it in the model too.
    QTest::mouseClick(child<DesignButton>(page.screen.get(), "closeFixResult"), Qt::LeftButton);
    QVERIFY(!Doctor::shared().lastFixResult());
    QVERIFY(page.screen->fixResult()->isHidden());
}

void TestDoctorScreen::aFindingsRepairButtonRunsItsRemedy()
{
    // A second finding with a remedy of its own, to show that the busy state belongs to one row
    // and not to the whole page.
    const Finding other = finding(QStringLiteral("disk"), Severity::hint, QStringLiteral("Wenig Platz"),
        remedy(QStringLiteral("disk"), QStringLiteral("Aufräumen"), QStringLiteral("fixes")));
    m_world.findings = {fonts(), other};
    TestSupport::await(Doctor::shared().run({}));
    Page page;
    FindingRow* row = page.row(QStringLiteral("fonts"));
    QTest::mouseClick(row->head(), Qt::LeftButton);
    QVERIFY(row->isExpanded());
    // A finding is entered in the page's set of open rows under its plain id.
    QVERIFY(page.screen->expanded().contains(QStringLiteral("fonts")));

    // Closed before the click, so that the row stays busy long enough to be looked at.
    m_world.gate = std::make_shared<Gate>();
    QTest::mouseClick(row->repairButton(), Qt::LeftButton);
    QTRY_VERIFY(Doctor::shared().isRunning());
    // Only this finding's button runs; the other's stays as it was.
    QVERIFY(row->isRunning());
    QCOMPARE(row->repairButton()->text(), QStringLiteral("Läuft…"));
    QVERIFY(row->repairButton()->isSpinning());
    QVERIFY(!row->repairButton()->isEnabled());
    QVERIFY(!page.row(QStringLiteral("disk"))->isRunning());

    m_world.gate->open();
    QTRY_VERIFY(Doctor::shared().lastFixResult());
    QCOMPARE(*Doctor::shared().lastFixResult(),
        QStringLiteral("„Schriften nachinstallieren“ hat gewirkt — die Prüfung ist jetzt sauber."));
    // The repaired finding leaves with its row; the other row is the same row as before.
    QTRY_COMPARE(page.screen->findingRows().size(), 1);
    // The row pointer from above may be gone by now and must not be used any more. The remaining
    // row is fetched from the page again.
    QCOMPARE(page.screen->findingRows().first()->finding().id, QStringLiteral("disk"));
    // The remaining hint has a remedy too, so both numbers are 1.
    QCOMPARE(page.message(), QStringLiteral("1 Befund · 1 reparierbar"));
}

void TestDoctorScreen::findingRowShowsWhatItsFindingCarries_data()
{
    QTest::addColumn<Finding>("finding");
    QTest::addColumn<int>("changes");
    QTest::addColumn<bool>("warnsOfGameFiles");
    QTest::addColumn<bool>("guideLink");

    const QStringList two {QStringLiteral("Benennt nvngx.dll um"), QStringLiteral("Legt eine Brücke an")};
    Finding both = finding(QStringLiteral("ngx"), Severity::blocker, QStringLiteral("DLSS-Brücke fehlt"),
        remedy(QStringLiteral("ngx"), QStringLiteral("Brücke anlegen"), QStringLiteral("fixes"), two, true),
        QStringLiteral("game-black"));
    both.illustration = Illustration::metalFXBridge;
    QTest::newRow("a remedy that touches game files, and a guide") << both << 2 << true << true;
    QTest::newRow("a remedy without changes: the heading stands over the button")
        << finding(QStringLiteral("fd"), Severity::problem, QStringLiteral("Dateigrenze"),
               remedy(QStringLiteral("fd"), QStringLiteral("Anheben"), QStringLiteral("fixes")))
        << 0 << false << false;
    QTest::newRow("only a guide: the link alone") << finding(
        QStringLiteral("perf"), Severity::hint, QStringLiteral("Langsam"), std::nullopt, QStringLiteral("performance"))
                                                  << -1 << false << true;
    QTest::newRow("neither: no button at all")
        << finding(QStringLiteral("x"), Severity::fine, QStringLiteral("Nichts zu tun")) << -1 << false << false;
}

void TestDoctorScreen::findingRowShowsWhatItsFindingCarries()
{
    QFETCH(Finding, finding);
    QFETCH(int, changes); // -1: no repair panel
    QFETCH(bool, warnsOfGameFiles);
    QFETCH(bool, guideLink);
    // Twelve times 24 characters make 288, far more than one line of a 560-pixel row holds. Folded
    // and open rows would look alike with a short text.
    finding.evidence = QStringLiteral("Ein sehr langer Befund, ").repeated(12);
    QStringList toggled;
    QStringList guides;
    QList<Remedy> applied;
    // The callbacks refer to the lists above, so those lists are declared before the row and
    // outlive it.
    FindingRow::Actions actions;
    actions.toggle = [&] { toggled << finding.id; };
    actions.applyRemedy = [&](const Remedy& r) { applied << r; };
    actions.openGuide = [&](const QString& id) { guides << id; };
    FindingRow row(finding, actions);
    TestSupport::render(&row, {560, 200});

    // Folded: the evidence on one line, the badge only for a finding that can be repaired.
    QCOMPARE(row.evidenceLabel()->lines(), TextLabel::Lines::one);
    QCOMPARE(row.badge()->isVisible(), finding.remedy.has_value());
    QVERIFY(row.detail()->isHidden());
    unhover(&row); // a window shown under the pointer gets it
    QCOMPARE(row.raise(), 0.0);
    hover(&row);
    QCOMPARE(row.raise(), 1.0); // at once under reduce motion
    QTest::mouseClick(row.head(), Qt::LeftButton);
    QCOMPARE(toggled, QStringList {finding.id}); // the row only asks its owner
    QVERIFY(!row.isExpanded());

    // The row has left the decision to its owner, so the test plays the owner and opens it.
    row.setExpanded(true);
    TestSupport::render(&row, {560, 900});
    QVERIFY(row.detail()->isVisible());
    QCOMPARE(row.evidenceLabel()->lines(), TextLabel::Lines::wrap);
    QVERIFY(row.evidenceLabel()->isVisible());
    QVERIFY(row.badge()->isHidden());
    QCOMPARE(row.findChildren<IllustrationView*>().size(), finding.illustration ? 1 : 0);
    QCOMPARE(bool(row.findChild<QWidget*>(QStringLiteral("repairPanel"))), changes >= 0);
    // The values -1 and 0 both expect no lines here. What tells them apart is the panel checked
    // above: missing for -1, present for 0.
    QCOMPARE(row.findChildren<TextLabel*>(QStringLiteral("repairChange")).size(), std::max(changes, 0));
    QCOMPARE(bool(row.findChild<NoteRow*>()), warnsOfGameFiles);
    QCOMPARE(bool(row.guideLink()), guideLink);
    if (changes >= 0) {
        QCOMPARE(row.repairButton()->text(), finding.remedy->title);
        QCOMPARE(row.repairButton()->symbol(), QStringLiteral("wrench.and.screwdriver"));
        QTest::mouseClick(row.repairButton(), Qt::LeftButton);
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied.first().id, finding.remedy->id);
        // Busy, like open, is set from outside. The click has only handed the remedy to the
        // callback.
        row.setRunning(true);
        QCOMPARE(row.repairButton()->text(), QStringLiteral("Läuft…"));
        QVERIFY(!row.repairButton()->isEnabled());
    } else {
        // Without a remedy the button does not exist, so users of the row have to expect null.
        QVERIFY(!row.repairButton());
    }
    if (guideLink) {
        QTest::mouseClick(row.guideLink(), Qt::LeftButton);
        QCOMPARE(guides, QStringList {*finding.guideID});
    }
}

void TestDoctorScreen::aFindingAndAGuideOfTheSameIdOpenApart()
{
    const QString id = QStringLiteral("game-black");
    // The finding uses the id of a real guide both as its own id and as the guide it links to.
    m_world.findings = {finding(id, Severity::problem, QStringLiteral("Schwarzes Bild"), std::nullopt, id)};
    TestSupport::await(Doctor::shared().run({}));
    // Whether a section is open is remembered under its key. This throwaway section opens the
    // page's own section of the key "guides", and has to do so before the page is built.
    AdvancedSection(QStringLiteral("x"), std::nullopt, QStringLiteral("guides")).setExpanded(true);
    Page page;
    GuideRow* guide = nullptr;
    for (GuideRow* row : page.screen->guideRows()) {
        if (row->guide().id == id)
            guide = row;
    }
    QVERIFY(guide);
    FindingRow* row = page.row(id);

    QTest::mouseClick(row->head(), Qt::LeftButton);
    QVERIFY(row->isExpanded());
    QVERIFY(!guide->isExpanded());
    QTest::mouseClick(guide->head(), Qt::LeftButton);
    QVERIFY(guide->isExpanded());
    // Findings and guides share one set, and the prefix keeps them apart: "game-black" is the
    // finding, "guide-game-black" the guide. Without it one click would open both.
    QCOMPARE(page.screen->expanded(), (QSet<QString> {id, QStringLiteral("guide-") + id}));
    QTest::mouseClick(row->head(), Qt::LeftButton);
    QVERIFY(!row->isExpanded());
    QVERIFY(guide->isExpanded());

    // The finding's link opens the same page the guide's own link opens.
    QTest::mouseClick(row->guideLink(), Qt::LeftButton);
    QTest::mouseClick(guide->helpLink(), Qt::LeftButton);
    // Two entries with the same address, one from each link.
    QCOMPARE(m_workspace->openedUrls, (QList<QUrl> {guide->guide().helpURL(), guide->guide().helpURL()}));
    QVERIFY(guide->guide().helpURL().toString().endsWith(QStringLiteral("/hilfe/game-black.html")));
}

void TestDoctorScreen::guidesFollowTheSteamClientSwitch_data()
{
    QTest::addColumn<std::optional<QJsonObject>>("switches");
    QTest::addColumn<bool>("steamGuides");
    QTest::newRow("no configuration: every guide") << std::optional<QJsonObject>() << true;
    QTest::newRow("the switch on: every guide")
        << std::optional(QJsonObject {{QStringLiteral("steamClient"), true}}) << true;
    QTest::newRow("the switch off: none about the Steam client")
        << std::optional(QJsonObject {{QStringLiteral("steamClient"), false}}) << false;
}

void TestDoctorScreen::guidesFollowTheSteamClientSwitch()
{
    QFETCH(std::optional<QJsonObject>, switches);
    QFETCH(bool, steamGuides);
    // Without a value the configuration is not touched at all, since a missing switch has to
    // behave like one that is on.
    if (switches)
        AppFixture::setConfig(AppFixture::features(*switches));
    TestSupport::await(Doctor::shared().run({}));
    Page page;
    QStringList shown;
    for (const GuideRow* row : page.screen->guideRows())
        shown << row->guide().id;
    QStringList expected;
    // The expected list keeps the order of the guides, so the comparison below checks the page's
    // order as well as its choice.
    for (const Troubleshooting::Guide& guide : Troubleshooting::all()) {
        if (steamGuides || !guide.id.startsWith(QStringLiteral("steam")))
            expected << guide.id;
    }
    QCOMPARE(shown, expected);
    // Two ids are named outright. If no guide about Steam existed, the comparison of the lists
    // would hold with the switch in either position and prove nothing.
    QCOMPARE(shown.contains(QStringLiteral("steam-black")), steamGuides);
    QCOMPARE(shown.contains(QStringLiteral("steam-login")), steamGuides);
    QCOMPARE(page.screen->guidesSection()->summary(), QString::number(shown.size()) + QStringLiteral(" häufige Fälle"));
}

void TestDoctorScreen::guideRowListsStepsWithTheirActions()
{
    using Kind = Troubleshooting::Action::Kind;
    Troubleshooting::Guide guide;
    guide.id = QStringLiteral("anticheat");
    guide.symptom = QStringLiteral("Ein Spiel meldet Betrugsschutz.");
    guide.cause = QStringLiteral("Der Schutz läuft im Kern von Windows.");
    // Not solvable is what gives the guide the raised hand in orange and, once open, the note that
    // there is no solution.
    guide.isSolvable = false;
    // Three steps, of which the last two have an action, so three numbers and two buttons are
    // expected.
    guide.steps = {{QUuid::createUuid(), QStringLiteral("Frag beim Hersteller nach."), std::nullopt},
        {QUuid::createUuid(), QStringLiteral("Lies die Protokolle."), Troubleshooting::Action::of(Kind::openLogs)},
        {QUuid::createUuid(), QStringLiteral("Lies nach."),
            Troubleshooting::Action::openURL(QUrl(QStringLiteral("https://example.org/x")))}};
    QList<Troubleshooting::Action> performed;
    int toggles = 0;
    GuideRow row(
        guide, [&](const Troubleshooting::Action& a) { performed << a; }, [&] { ++toggles; });
    TestSupport::render(&row, {560, 120});

    auto* mark = child<SymbolView>(&row, "guideSymbol");
    QCOMPARE(mark->symbolName(), QStringLiteral("hand.raised"));
    QCOMPARE(mark->color(), SystemColors::orange);
    unhover(&row);
    QCOMPARE(row.raise(), 0.0); // no ground while it rests
    QTest::mouseClick(row.head(), Qt::LeftButton);
    QCOMPARE(toggles, 1);

    row.setExpanded(true);
    TestSupport::render(&row, {560, 500});
    // An open row keeps its full ground without the pointer over it.
    QCOMPARE(row.raise(), 1.0);
    QCOMPARE(child<IconLabel>(&row, "unsolvableNote")->text(),
        QStringLiteral("Dafür gibt es keine Lösung — das liegt nicht an Quillfern."));
    // Still listed and numbered; only steps with an action get a button.
    QStringList numbers;
    for (const QWidget* number : row.findChildren<QWidget*>(QStringLiteral("stepNumber")))
        numbers << number->accessibleName();
    QCOMPARE(numbers, (QStringList {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    const QList<DesignButton*> buttons = row.findChildren<DesignButton*>(QStringLiteral("actionButton"));
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons.at(0)->text(), QStringLiteral("Protokolle öffnen"));
    QCOMPARE(buttons.at(1)->text(), QStringLiteral("Im Browser öffnen"));
    QCOMPARE(buttons.at(1)->symbol(), QStringLiteral("safari"));
    for (DesignButton* button : buttons)
        QTest::mouseClick(button, Qt::LeftButton);
    // The buttons were clicked in the order of the steps. The guide's own actions are compared, so
    // the row must hand them on unchanged, address included.
    QCOMPARE(performed,
        (QList<Troubleshooting::Action> {guide.steps.at(1).action.value(), guide.steps.at(2).action.value()}));

    QTest::mouseClick(row.helpLink(), Qt::LeftButton);
    QCOMPARE(m_workspace->openedUrls, QList<QUrl> {guide.helpURL()});
}

void TestDoctorScreen::everyActionHasItsOwnLabel()
{
    using Kind = Troubleshooting::Action::Kind;
    QSet<QString> texts;
    QSet<QString> symbols;
    // Listed by hand. A kind that is added to the enumeration has to be added here too, or its
    // label goes unchecked.
    const QList<Kind> kinds {Kind::openURL, Kind::copyText, Kind::openLogs, Kind::openSettings, Kind::resetSteam,
        Kind::repairEngine, Kind::importGPTK, Kind::installRosetta, Kind::repairAll};
    for (Kind kind : kinds) {
        texts.insert(ActionLabel::text(kind));
        symbols.insert(ActionLabel::symbol(kind));
        QVERIFY2(Symbols::isKnown(ActionLabel::symbol(kind)), qPrintable(ActionLabel::symbol(kind)));
    }
    // Sets drop duplicates, so two kinds with the same label would leave 8 texts for 9 kinds.
    QCOMPARE(texts.size(), kinds.size());
    QCOMPARE(symbols.size(), kinds.size());
    // What an address or a command carries is not shown.
    QWidget host;
    // An empty callback is enough, because these buttons are read and never clicked.
    const PerformAction none;
    QCOMPARE(
        ActionLabel::button(Troubleshooting::Action::openURL(QUrl(QStringLiteral("https://a.example"))), none, &host)
            ->text(),
        ActionLabel::button(Troubleshooting::Action::openURL(QUrl(QStringLiteral("https://b.example"))), none, &host)
            ->text());
    QCOMPARE(ActionLabel::button(Troubleshooting::Action::copyText(QStringLiteral("sudo a")), none, &host)->text(),
        QStringLiteral("Befehl kopieren"));
}

void TestDoctorScreen::everySymbolOfThePageIsInTheTable()
{
    QStringList symbols;
    for (Severity severity : Severities::all())
        symbols << FindingRow::symbol(severity) << DoctorScreen::summarySymbol(severity);
    // One entry for each of six operations, with empty fields, since the symbol depends on the
    // kind of operation. An operation added later belongs in this list too.
    const QList<FixJournal::Operation> operations {FixJournal::Renamed {}, FixJournal::Replaced {},
        FixJournal::Created {}, FixJournal::Setting {}, FixJournal::ClearedAttribute {}, FixJournal::Moved {}};
    QSet<QString> operationSymbols;
    for (const FixJournal::Operation& operation : operations)
        operationSymbols.insert(DoctorScreen::operationSymbol(operation));
    // The symbols of the operations must all differ. Those of the severities need only be known,
    // as checked below.
    QCOMPARE(operationSymbols.size(), operations.size());
    symbols << operationSymbols.values();
    for (const QString& symbol : std::as_const(symbols))
        QVERIFY2(Symbols::isKnown(symbol), qPrintable(symbol));
}

void TestDoctorScreen::journalListsTheTwelveNewestWithTheirUndo()
{
    FixJournal& journal = FixJournal::shared();
    const QString root = dataRoot();
    // More entries than the page shows, so the cut is really made: thirty here and one after them
    // make 31 for twelve places.
    for (int i = 1; i <= 30; ++i) {
        const QString file = root + QStringLiteral("/made-%1.txt").arg(i);
        // Entry 28 lost its file: nothing is left to undo.
        if (i != 28)
            TestSupport::writeFile(file, "x");
        journal.record(FixJournal::Created {file}, QStringLiteral("test"), QStringLiteral("Eintrag %1").arg(i));
    }
    // Recorded last and therefore the newest, which puts it on top. It is also an entry that
    // offers no undo.
    journal.record(FixJournal::ClearedAttribute {root, QStringLiteral("com.apple.quarantine")},
        QStringLiteral("quarantine"), QStringLiteral("Merkmal entfernt"));
    TestSupport::await(Doctor::shared().run({}));
    Page page;

    const QList<QWidget*> rows = page.journalRows();
    QStringList expected {QStringLiteral("Merkmal entfernt")};
    // Counts from 30 down to 20, which is eleven entries. With the one above they make the twelve.
    for (int i = 30; i > 19; --i)
        expected << QStringLiteral("Eintrag %1").arg(i);
    QCOMPARE(summaries(rows), expected);
    QStringList undoable;
    for (const QWidget* row : rows) {
        if (row->findChild<DesignButton*>(QStringLiteral("undoButton")))
            undoable << row->findChild<TextLabel*>(QStringLiteral("entrySummary"))->text();
    }
    // Two of the twelve have no undo button: the removed attribute and the entry whose file is
    // gone. Ten remain, in the order shown.
    expected.removeAll(QStringLiteral("Merkmal entfernt"));
    expected.removeAll(QStringLiteral("Eintrag 28"));
    QCOMPARE(undoable, expected);
    QCOMPARE(rows.first()->findChild<SymbolView*>(QStringLiteral("operationSymbol"))->symbolName(),
        QStringLiteral("tag.slash"));
    QCOMPARE(rows.last()->findChild<SymbolView*>(QStringLiteral("operationSymbol"))->symbolName(),
        QStringLiteral("doc.badge.plus"));
    // The journal itself lists the newest entry first, so its first entry belongs to the first
    // row.
    QCOMPARE(rows.first()->findChild<TextLabel*>(QStringLiteral("entryDate"))->text(),
        DiagnosisReport::dateAndTime(journal.entries().first().date));
    // No backups yet: no size beside the title.
    QVERIFY(child<TextLabel>(page.screen.get(), "backupSize")->isHidden());
}

void TestDoctorScreen::backupText_data()
{
    QTest::addColumn<double>("megabytes");
    QTest::addColumn<QString>("text"); // empty: none
    // A size is mentioned once it is above 1 MB, so the limit itself still gives no text.
    QTest::newRow("none") << 0.0 << QString();
    QTest::newRow("exactly 1 MB: none") << 1.0 << QString();
    QTest::newRow("1.6 MB: rounded to 2") << 1.6 << QStringLiteral("2 MB Sicherungen");
    // 2.5 lies exactly between two whole numbers and goes to the even one, 2. Rounding half up
    // would give 3.
    QTest::newRow("2.5 MB: rounded half to even as C does") << 2.5 << QStringLiteral("2 MB Sicherungen");
}

void TestDoctorScreen::backupText()
{
    QFETCH(double, megabytes);
    QFETCH(QString, text);
    // No text and an empty text compare as equal here. The data rows use the empty string to mean
    // none.
    QCOMPARE(DoctorScreen::backupText(megabytes).value_or(QString()), text);
}

void TestDoctorScreen::undoRevertsAndExaminesAgain()
{
    const QString file = dataRoot() + QStringLiteral("/bridge.dll");
    TestSupport::writeFile(file, "bridge");
    // Undoing a creation means deleting what was created, so the file has to exist before the page
    // offers the undo.
    FixJournal::shared().record(
        FixJournal::Created {file}, QStringLiteral("ngx-bridge"), QStringLiteral("Brücke angelegt"));
    TestSupport::await(Doctor::shared().run({}));
    Page page;
    QCOMPARE(page.journalRows().size(), 1);

    QTest::mouseClick(
        page.journalRows().first()->findChild<DesignButton*>(QStringLiteral("undoButton")), Qt::LeftButton);
    // File and entry are gone as soon as the click returns. The new examination comes afterwards
    // and has to be waited for; the count goes from 1 to 2.
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(FixJournal::shared().entries().isEmpty());
    QTRY_COMPARE(m_world.examinations, 2);
    // With its last entry undone the journal is empty, and the section hides altogether.
    QVERIFY(page.screen->journalSection()->isHidden());
}

void TestDoctorScreen::aFailedUndoSaysWhyAndKeepsTheEntry()
{
    // The moved item is back where it came from already: moving it back would overwrite it.
    const QString from = dataRoot() + QStringLiteral("/Cache/Game.exe");
    const QString to = dataRoot() + QStringLiteral("/Cache/Game-alt.exe");
    TestSupport::writeFile(from, "new");
    TestSupport::writeFile(to, "old");
    // The entry says that the item was moved from the first path to the second, so undoing it
    // would move it back onto the first, where a file now stands.
    FixJournal::shared().record(
        FixJournal::Moved {from, to}, QStringLiteral("cache-adopt"), QStringLiteral("Zwischenspeicher übernommen"));
    TestSupport::await(Doctor::shared().run({}));
    Page page;

    QTest::mouseClick(
        page.journalRows().first()->findChild<DesignButton*>(QStringLiteral("undoButton")), Qt::LeftButton);
    QCOMPARE(FixJournal::shared().entries().size(), 1);
    QVERIFY(QFileInfo::exists(from) && QFileInfo::exists(to));
    // The rows are fetched anew after the click, since the page may have rebuilt them to show the
    // failure.
    QTRY_COMPARE(page.journalRows().size(), 1);
    auto* failure = page.journalRows().first()->findChild<IconLabel*>(QStringLiteral("undoFailure"));
    QVERIFY(failure);
    QVERIFY2(failure->text().startsWith(QStringLiteral("Rückgängig machen ist fehlgeschlagen: „")),
        qPrintable(failure->text()));
    QVERIFY(failure->text().contains(QStringLiteral("Dort liegt bereits etwas.")));
    // The examination follows all the same.
    QTRY_COMPARE(m_world.examinations, 2);
}

void TestDoctorScreen::technicalRowsAndTheReportCarryTheMeasuredCaches()
{
    // 3 MiB of shader cache in two folders.
    const QString cache = *ShaderCache::root();
    // 2097152 and 1048576 bytes add up to 3145728, which the page is to show as 3 MB. A page that
    // measured just one folder would say 2 or 1.
    TestSupport::writeFile(cache + QStringLiteral("/Game.exe/a.bin"), QByteArray(2 * 1048576, 'a'));
    TestSupport::writeFile(cache + QStringLiteral("/Other.exe/b.bin"), QByteArray(1048576, 'b'));
    m_world.findings = {fonts()};
    TestSupport::await(Doctor::shared().run({}));
    AdvancedSection(QStringLiteral("x"), std::nullopt, QStringLiteral("technical")).setExpanded(true);
    Page page;
    // The sizes are measured in the background after the page has come up. The rows are counted
    // once they have arrived.
    QTRY_VERIFY(page.screen->supportReport()->sizes());
    QTRY_COMPARE(page.screen->shownRows().size(), 27);
    const auto row = std::find_if(page.screen->shownRows().cbegin(), page.screen->shownRows().cend(),
        [](const DiagnosisReport::TechnicalRow& r) { return r.label == QStringLiteral("Shader-Zwischenspeicher"); });
    QCOMPARE(row->value, QStringLiteral("3 MB"));
    // Each row of data has one widget. The number 27 appears here and above, and both change when
    // a technical row is added.
    QCOMPARE(page.screen->technicalSection()->findChildren<QWidget*>(QStringLiteral("technicalRow")).size(), 27);

    QTest::mouseClick(page.screen->reportButton(), Qt::LeftButton);
    QCOMPARE(m_workspace->clipboard.size(), 1);
    const QString report = m_workspace->clipboard.first();
    QVERIFY(report.startsWith(QStringLiteral("Quillfern-Diagnosebericht\n=========================\n")));
    QVERIFY(report.contains(QStringLiteral("\nShader-Zwischenspeicher  3 MB\n")));
    // The findings close the report: severity in brackets, then the title, then the evidence
    // indented by four spaces on its own line. Nothing may follow, not even a line break.
    QVERIFY(report.endsWith(QStringLiteral("\n[Problem] Schriften fehlen\n    Gemessen: fonts")));
    QVERIFY(page.screen->isCopied());
    QCOMPARE(page.screen->reportButton()->text(), QStringLiteral("Kopiert"));
    QCOMPARE(page.screen->reportButton()->symbol(), QStringLiteral("checkmark"));
    // A second copy meanwhile leaves the confirmation to end on the first one's time.
    QTest::mouseClick(page.screen->reportButton(), Qt::LeftButton);
    QCOMPARE(m_workspace->clipboard.size(), 2);
    // The confirmation ends by itself, and the button gets its first text back without another
    // click.
    QTRY_VERIFY(!page.screen->isCopied());
    QCOMPARE(page.screen->reportButton()->text(), QStringLiteral("Bericht kopieren"));

    QTest::mouseClick(child<DesignButton>(page.screen.get(), "openLogs"), Qt::LeftButton);
    QCOMPARE(page.performed,
        QList<Troubleshooting::Action> {Troubleshooting::Action::of(Troubleshooting::Action::Kind::openLogs)});
    // The problem report carries the same report and opens a mail draft.
    QTest::mouseClick(child<DesignButton>(page.screen.get(), "reportProblem"), Qt::LeftButton);
    // The third copy, after the two made with the report button. It is waited for because it need
    // not be there when the click returns.
    QTRY_COMPARE(m_workspace->clipboard.size(), 3);
    QVERIFY(m_workspace->clipboard.last().contains(QStringLiteral("Quillfern-Diagnosebericht")));
    // Copying and opening the logs have opened no address, so the single one recorded belongs to
    // the mail draft.
    QCOMPARE(m_workspace->openedUrls.size(), 1);
}

void TestDoctorScreen::theWindowShowsThePageAndRepairsFromTheErrorSheet()
{
    m_world.findings = {fonts()};
    // Starts on another page, so that the change to the diagnosis page further down must come from
    // the repair.
    Navigation::shared().setScreen(Screen::library);
    MainWindow window;
    window.show();
    // No examination has run yet. The repair started from the sheet has to find out by itself what
    // needs repairing.
    window.setAlert(AppAlert::from(std::make_exception_ptr(
        QuillfernError(QStringLiteral("Der Download ist abgebrochen."), QStringLiteral("HTTP 503")))));
    auto* sheet = window.findChild<ErrorSheet*>(QStringLiteral("errorSheet"));
    QVERIFY(sheet);
    // The guide is chosen from the error that was passed in, here one about a broken download.
    QCOMPARE(sheet->guide()->id, QStringLiteral("engine-download"));

    // Return runs "Automatisch reparieren": the sheet closes, the page shows, the repair starts.
    QTest::keyClick(sheet, Qt::Key_Return);
    QVERIFY(!window.alert());
    // The alert is cleared at once, but the sheet goes a little later. The pointer from above must
    // not be used after this.
    QTRY_VERIFY(!window.findChild<ErrorSheet*>(QStringLiteral("errorSheet")));
    QCOMPARE(Navigation::shared().screen(), Screen::diagnostics);
    QTRY_VERIFY(window.findChild<DoctorScreen*>());
    // Satisfied as well when no repair has started, so it is the next check, on the world's list,
    // that proves the repair ran.
    QTRY_VERIFY(!Doctor::shared().isFixingAll());
    QCOMPARE(m_world.repairs, QStringList {QStringLiteral("fonts")});
    DoctorScreen* page = window.findChild<DoctorScreen*>();
    QCOMPARE(page->fixResultLabel()->text(), QStringLiteral("Erledigt: Schriften nachinstallieren."));
    QCOMPARE(page->summaryCard()->titleLabel()->text(), QStringLiteral("Alles in Ordnung"));

    // The page's steps reach the window: "Protokolle öffnen" shows the logs folder.
    QTest::mouseClick(page->findChild<DesignButton*>(QStringLiteral("openLogs")), Qt::LeftButton);
    // The page only hands out its action. That the folder was revealed shows that the window
    // passes it on to something that carries it out.
    QCOMPARE(m_workspace->revealedFiles, QStringList {*EngineManager::logsDirectory()});
}

void TestDoctorScreen::screenshots()
{
    // Two findings, one of them open with its repair; the journal; the technical details.
    Finding bridge = finding(QStringLiteral("ngx"), Severity::blocker, QStringLiteral("DLSS-Brücke fehlt"),
        remedy(QStringLiteral("ngx"), QStringLiteral("Brücke anlegen"), QStringLiteral("fixes"),
            {QStringLiteral("Benennt nvngx.dll im Spielordner um"), QStringLiteral("Legt die MetalFX-Brücke an")},
            true),
        QStringLiteral("game-black"));
    bridge.illustration = Illustration::metalFXBridge;
    bridge.evidence = QStringLiteral("Cyberpunk 2077 fragt nach DLSS, die Brücke fehlt im Spielordner.");
    m_world.findings
        = {bridge, fonts(), finding(QStringLiteral("fps"), Severity::hint, QStringLiteral("Bildrate auf 60 begrenzt"))};
    TestSupport::await(Doctor::shared().run({}));
    const QString file = dataRoot() + QStringLiteral("/bridge.dll");
    TestSupport::writeFile(file, "bridge");
    FixJournal::shared().record(FixJournal::Created {file}, QStringLiteral("ngx-bridge"),
        QStringLiteral("MetalFX-Brücke im Spielordner von Cyberpunk 2077 angelegt"));
    FixJournal::shared().record(FixJournal::Setting {QStringLiteral("perf.metalFX"), QStringLiteral("false"), {}},
        QStringLiteral("metalfx"), QStringLiteral("MetalFX eingeschaltet"));
    // Opens the section through its remembered key, as the pages built in the function below are
    // out of reach from here.
    AdvancedSection(QStringLiteral("x"), std::nullopt, QStringLiteral("technical")).setExpanded(true);
    TestSupport::saveScreenshots(QStringLiteral("DoctorScreen"),
        [] {
            auto* page = new DoctorScreen({});
            page->setAutoFillBackground(true);
            page->setContentsMargins(26, 26, 26, 26);
            TestSupport::render(page, {800, 1720});
            // The spy is set up before the sizes are checked, so a signal that comes during the
            // wait is caught. Without the check, a page measured already would send nothing more
            // and the wait would run its full time.
            QSignalSpy measured(page->supportReport(), &SupportReport::measured);
            if (!page->supportReport()->sizes())
                measured.wait();
            // Opened after the page has been rendered, because the rows have to exist. The hovered
            // row is the second finding, fonts, so one picture shows an open, a raised and a
            // resting row.
            page->toggle(QStringLiteral("ngx"));
            hover(page->findingRows().at(1));
            return page;
        },
        {800, 1720});

    // Before the first examination, and after a failed repair.
    Doctor::shared().resetForTesting();
    // The reset has thrown the result away, so a new page examines at once. The gate holds that
    // back, and the picture shows the page before its first result.
    m_world.gate = std::make_shared<Gate>();
    TestSupport::saveScreenshots(QStringLiteral("DoctorScreen-first"),
        [] {
            auto* page = new DoctorScreen({});
            page->setAutoFillBackground(true);
            page->setContentsMargins(26, 26, 26, 26);
            return page;
        },
        {800, 420});
    // The pages in the pictures have left an examination waiting. It has to end before the world
    // is changed for the last picture.
    m_world.gate->open();
    QTRY_VERIFY(!Doctor::shared().isRunning());
    m_world.gate.reset();
    m_world.findings = {fonts(QStringLiteral("fails"))};
    // Run without a page, so that the failure is already stored when the page is built and its
    // sentence is in the picture from the start.
    TestSupport::await(Doctor::shared().applyAll({}));
    const auto failed = TestSupport::saveScreenshots(QStringLiteral("DoctorScreen-failed"),
        [] {
            auto* page = new DoctorScreen({});
            page->setAutoFillBackground(true);
            page->setContentsMargins(26, 26, 26, 26);
            return page;
        },
        {800, 520});
    // Checks the picture of the failed repair in both schemes. The earlier pictures are saved
    // without a comparison.
    QVERIFY(failed.first != failed.second);
}

QUILLFERN_TEST_MAIN(TestDoctorScreen)
#include "TestDoctorScreen.moc"
