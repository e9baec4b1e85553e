/*
 * Builds a real MainWindow in each test, fetches its MainColumn by type and checks what the
 * column's widgets show: width, header buttons, activity banner, current page and footer links.
 * The tests steer the window through shared objects such as Navigation, ModelWiring, ViewTable and
 * EngineManager, which outlive it. init() therefore resets them and cleanup() returns the engine
 * to idle. A state the window should open with has to be set before it is constructed. Operations
 * that must stay unfinished are held by a Gate until the test opens it.
 */
#include "ui/screens/shell/MainColumn.h"

#include "AppFixture.h"
#include "app/MainWindow.h"
#include "engine/EngineManager.h"
#include "platform/ReduceMotion.h"
#include "prefix/BottleManager.h"
#include "steam/SteamApp.h"
#include "support/Files.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Presence.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/shell/ActivityBanner.h"
#include "ui/screens/legal/LegalFooter.h"
#include "ui/screens/shell/PageHeader.h"
#include "ui/screens/shell/RemoteNoticeBanner.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>

#include <memory>

using AppFixture::Gate;

namespace {

// A page that remembers nothing but what is typed into it, so a test can see whether it was
// built anew.
QWidget* notePage(MainWindow&)
{
    // The page is returned without a parent, so whoever calls this factory has to take it over.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("notePage"));
    page->setMinimumHeight(200);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLineEdit(page));
    return page;
}

MainColumn* columnOf(const MainWindow& window)
{
    // Finds the column by its type at whatever depth it sits. The result would be null in a window
    // without one, and the tests use it unchecked.
    return window.findChild<MainColumn*>();
}

} // namespace

// The main window's detail column with the real window, models and runner.
class TestMainColumn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DesignSystem::install(); }
    void init();
    void cleanup();

    void theColumnIsAtMost880WideAndCentred_data();
    void theColumnIsAtMost880WideAndCentred();
    void headerButtonsWaitForTheRunnerButRefreshNever_data();
    void headerButtonsWaitForTheRunnerButRefreshNever();
    void theSteamButtonSaysWhetherSteamIsThere();
    void theActivityBannerFollowsTheLiveStatusAndTheEngineProgress();
    void refreshReadsGamesAndProgramsWithoutTheRunner();
    void switchingPagesBuildsThePageAnew();
    void theOpeningPageIsThereAtOnceAndASwitchFadesIn();
    void theFooterOpensTheLegalSheet();
    void screenshots();

private:
    // Puts the shared engine into a chosen state. Text and progress are set before the working
    // flag, so that a status turning on already finds both; the other way round the window would
    // first announce an engine at work with the previous text. Without a message argument the text
    // becomes null.
    void engineWorking(bool working, double progress, const QString& message = {})
    {
        EngineManager& engine = EngineManager::shared();
        engine.setStatusMessageForTesting(message);
        engine.setProgressForTesting(progress);
        engine.setWorkingForTesting(working);
    }
};

// Runs before every test function and every data row. The reset comes first so that the settings
// after it hold: no motion, and pauses at a hundredth of their length, which makes the window's
// 8-second refresh period 80 ms.
void TestMainColumn::init()
{
    AppFixture::reset();
    ReduceMotion::setForTesting(true);
    Timing::setScale(0.01);
    // Four pages become the light notePage. Screen::supporter is left out on purpose: switching to
    // it gives a test the real page, recognisable by another object name.
    for (Screen screen : {Screen::library, Screen::programs, Screen::performance, Screen::diagnostics})
        ViewTable::shared().pages.insert(screen, notePage);
}

// A failed check leaves its test function at once, so the engine is put back to idle here and not
// at the end of each test. The windows are locals of the tests and are already gone.
void TestMainColumn::cleanup()
{
    engineWorking(false, 0);
    AppFixture::settle();
}

// A columnWidth of 0 is a marker and not a width: it says that the column should fill the whole
// viewport.
void TestMainColumn::theColumnIsAtMost880WideAndCentred_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("columnWidth");
    QTest::newRow("1200 wide: 880, centred") << 1200 << 880;
    QTest::newRow("1600 wide: still 880") << 1600 << 880;
    QTest::newRow("narrower than the column: all of it") << 940 << 0;
}

void TestMainColumn::theColumnIsAtMost880WideAndCentred()
{
    QFETCH(int, windowWidth);
    QFETCH(int, columnWidth);
    MainWindow window;
    TestSupport::render(&window, {windowWidth, 800});
    MainColumn* column = columnOf(window);
    QWidget* viewport = column->scrollArea()->viewport();
    // The column's place is taken in viewport coordinates, so whatever the window puts beside the
    // scroll area does not enter the sums.
    const QRect inViewport(column->column()->mapTo(viewport, QPoint(0, 0)), column->column()->size());
    if (columnWidth == 0) {
        QCOMPARE(inViewport.width(), viewport->width());
        return;
    }
    // Centring can only be seen with room to spare. In a viewport no wider than the column both
    // margins would be zero and the comparison of the two sides would say nothing.
    QVERIFY(viewport->width() > MainColumn::maximumWidth);
    // QRect::right() is left + width - 1, which is why the centring check that follows subtracts
    // one more. In a viewport 1000 wide, a column of 880 at left 60 ends at 939, and 1000 - 939 -
    // 1 gives 60 again.
    QCOMPARE(inViewport.width(), columnWidth);
    // Equal room on both sides (one pixel of rounding allowed).
    QVERIFY2(std::abs(inViewport.left() - (viewport->width() - inViewport.right() - 1)) <= 1,
        qPrintable(
            QStringLiteral("%1 .. %2 of %3").arg(inViewport.left()).arg(inViewport.right()).arg(viewport->width())));
    // The content keeps the padding inside the 880.
    QCOMPARE(column->header()->width(), columnWidth - 2 * MainColumn::padding);
}

void TestMainColumn::headerButtonsWaitForTheRunnerButRefreshNever_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<QString>("button");
    QTest::newRow("library: Steam") << Screen::library << QStringLiteral("steamButton");
    QTest::newRow("programs: install") << Screen::programs << QStringLiteral("installButton");
    QTest::newRow("performance: none") << Screen::performance << QString();
}

void TestMainColumn::headerButtonsWaitForTheRunnerButRefreshNever()
{
    QFETCH(Screen, screen);
    QFETCH(QString, button);
    ModelWiring& models = ModelWiring::shared();
    // Doubles for the Steam entries: the answer is fixed to "not installed" and both operations
    // end at once, so the header does not depend on what lies in the prefix.
    models.steamInstalled = [] { return false; };
    models.installSteam = []() -> QCoro::Task<> { co_return; };
    models.launchSteam = []() -> QCoro::Task<> { co_return; };
    // Chosen before the window exists, so that the column opens with this page and no switch takes
    // place.
    Navigation::shared().setScreen(screen);
    MainWindow window;
    TestSupport::render(&window, {1100, 720});
    PageHeader* header = columnOf(window)->header();
    DesignButton* refresh = columnOf(window)->refreshButton();
    QCOMPARE(header->title()->text(), Screens::title(screen));
    // An empty name stands for a page without an action. header->button() is then null, while the
    // Steam and install buttons still exist as hidden widgets.
    if (button.isEmpty()) {
        QVERIFY(!header->button());
        QVERIFY(!header->steamButton()->isVisible());
        QVERIFY(!header->installButton()->isVisible());
    } else {
        QCOMPARE(header->button()->objectName(), button);
        QVERIFY(header->button()->isVisible());
        QVERIFY(header->button()->isEnabled());
    }
    QVERIFY(refresh->isEnabled());

    Gate gate;
    // The action suspends in gate.pass() and keeps the runner busy for as long as the test wants.
    // It refers to the local gate, so the test has to see it end before leaving.
    window.work(QStringLiteral("gptk"), QStringLiteral("…"), [&]() -> QCoro::Task<> { co_await gate.pass(); });
    // Both buttons are checked on every page, also the one that is hidden there.
    QVERIFY(!header->steamButton()->isEnabled());
    QVERIFY(!header->installButton()->isEnabled());
    QVERIFY(refresh->isEnabled());
    gate.open();
    QTRY_VERIFY(!window.busy());
    if (!button.isEmpty())
        QVERIFY(header->button()->isEnabled());
}

void TestMainColumn::theSteamButtonSaysWhetherSteamIsThere()
{
    QStringList calls;
    ModelWiring& models = ModelWiring::shared();
    // The build's entries are the Steam client's own operations.
    QVERIFY(models.steamInstalled && models.installSteam && models.launchSteam);
    // Only the two operations are replaced. steamInstalled stays the build's own, so the button's
    // text below depends on the file the test writes.
    models.installSteam = [&]() -> QCoro::Task<> {
        calls << QStringLiteral("install");
        co_return;
    };
    models.launchSteam = [&]() -> QCoro::Task<> {
        calls << QStringLiteral("launch");
        co_return;
    };

    MainWindow window;
    TestSupport::render(&window, {1100, 720});
    DesignButton* steam = columnOf(window)->header()->steamButton();
    QCOMPARE(steam->text(), QStringLiteral("Steam installieren"));
    QCOMPARE(steam->toolTip(), QStringLiteral("Steam starten, anmelden und Spiele laden"));
    QVERIFY(steam->isEnabled());
    // A single click on a machine without Steam has to run both operations, the installation
    // first.
    QTest::mouseClick(steam, Qt::LeftButton);
    QTRY_COMPARE(calls, (QStringList {QStringLiteral("install"), QStringLiteral("launch")}));
    QTRY_VERIFY(!window.busy());

    // Emptied so that the second click is judged alone; without this the list would still begin
    // with "install".
    calls.clear();
    TestSupport::writeFile(SteamApp::steamExe(), "MZ");
    // The game list's next reading shows the installed client.
    emit BottleManager::shared().gamesChanged();
    // Compared without waiting: the button takes its new text while gamesChanged is being
    // delivered.
    QCOMPARE(steam->text(), QStringLiteral("Steam öffnen"));
    QVERIFY(steam->isEnabled());
    QTest::mouseClick(steam, Qt::LeftButton);
    QTRY_COMPARE(calls, QStringList {QStringLiteral("launch")});
    QTRY_VERIFY(!window.busy());
}

void TestMainColumn::theActivityBannerFollowsTheLiveStatusAndTheEngineProgress()
{
    // Connected before the window exists, so that the start-up scan cannot be missed. One scan
    // gives two signals, one when it begins and one when it ends, hence the wait for 2.
    QSignalSpy startUpScan(&ProgramLibrary::shared(), &ProgramLibrary::isScanningChanged);
    MainWindow window;
    TestSupport::render(&window, {1100, 720});
    ActivityBanner* banner = columnOf(window)->activityBanner();
    // The start-up task's reading of the programs shows in the banner while it runs (on a loaded
    // machine it may outlast the first paint); it ends first.
    QTRY_COMPARE(startUpScan.size(), 2);
    QVERIFY(!banner->isVisible());

    // The engine set-up: no measured progress yet, then some.
    engineWorking(true, 0, QStringLiteral("Spiele-Engine wird geladen…"));
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->text(), QStringLiteral("Spiele-Engine wird geladen…"));
    // A progress of 0 means that nothing has been measured yet. The banner then reports no value,
    // where 0.0 would draw an empty bar.
    QCOMPARE(banner->progress(), std::nullopt);
    QVERIFY(!banner->showsProgressBar());
    EngineManager::shared().setProgressForTesting(0.5);
    QCOMPARE(banner->progress(), std::optional(0.5));
    QVERIFY(banner->showsProgressBar());

    // Another source of the status: the progress belongs to the engine only.
    engineWorking(false, 0.5);
    // The engine is idle now but still holds its progress of 0.5. That value must not turn up as a
    // bar beside the runner's text further down.
    QVERIFY(!banner->isVisible());
    Gate gate;
    window.work(QStringLiteral("uninstaller"), QStringLiteral("Software-Verwaltung wird geöffnet…"),
        [&]() -> QCoro::Task<> { co_await gate.pass(); });
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->text(), QStringLiteral("Software-Verwaltung wird geöffnet…"));
    QVERIFY(!banner->showsProgressBar());
    gate.open();
    QTRY_VERIFY(!banner->isVisible());

    // With motion on it leaves with its transition and is gone after it.
    ReduceMotion::setForTesting(false);
    Gate second;
    window.work(QStringLiteral("explorer"), QStringLiteral("Dateimanager wird geöffnet…"),
        [&]() -> QCoro::Task<> { co_await second.pass(); });
    // Waits for the entrance to finish. Only after a full 1.0 does a value below 1.0 prove that
    // the banner is leaving.
    QTRY_COMPARE(Presence::of(banner)->progress(), 1.0);
    second.open();
    QTRY_VERIFY(Presence::of(banner)->progress() < 1.0 && banner->isVisible());
    QTRY_VERIFY(!banner->isVisible());
}

void TestMainColumn::refreshReadsGamesAndProgramsWithoutTheRunner()
{
    QSignalSpy startUpScan(&ProgramLibrary::shared(), &ProgramLibrary::isScanningChanged);
    MainWindow window;
    TestSupport::render(&window, {1100, 720});
    // The start-up task's own readings are done first.
    QTRY_COMPARE(startUpScan.size(), 2);
    // These spies start after the start-up scan, so what they count comes after the window's own
    // opening.
    QSignalSpy games(&BottleManager::shared(), &BottleManager::gamesChanged);
    QSignalSpy scans(&ProgramLibrary::shared(), &ProgramLibrary::isScanningChanged);
    QSignalSpy busy(&window, &MainWindow::busyChanged);

    QTest::mouseClick(columnOf(window)->refreshButton(), Qt::LeftButton);
    // At least one, since the window's refresh loop may add readings of its own while the test
    // waits.
    QTRY_VERIFY(games.size() >= 1);
    QTRY_COMPARE(scans.size(), 2);
    // The refresh never made the window busy, so it did not go through the runner that locks the
    // other buttons.
    QCOMPARE(busy.size(), 0);
}

void TestMainColumn::switchingPagesBuildsThePageAnew()
{
    Navigation::shared().setScreen(Screen::programs);
    MainWindow window;
    TestSupport::render(&window, {1100, 720});
    MainColumn* column = columnOf(window);
    QCOMPARE(column->page()->objectName(), QStringLiteral("notePage"));
    // The typed text marks this one page object. A page that was kept or reused would still show
    // it after the way back.
    column->page()->findChild<QLineEdit*>()->setText(QStringLiteral("Notiz"));

    Navigation::shared().setScreen(Screen::supporter);
    QCOMPARE(column->pageScreen(), Screen::supporter);
    QCOMPARE(column->page()->objectName(), QStringLiteral("supporterScreen"));
    QCOMPARE(column->header()->title()->text(), QStringLiteral("Unterstützen"));

    Navigation::shared().setScreen(Screen::programs);
    QCOMPARE(column->page()->findChild<QLineEdit*>()->text(), QString());
    // Carries out the deletions that deleteLater() has queued. A replaced page that still waited
    // for its deletion would be counted as a second notePage below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(window.findChildren<QWidget*>(QStringLiteral("notePage")).size(), 1);
    // The window's title names the page.
    QCOMPARE(window.windowTitle(), QStringLiteral("Programme"));
}

void TestMainColumn::theOpeningPageIsThereAtOnceAndASwitchFadesIn()
{
    // Motion has to be on here, because init() turns it off and a switch would then have no
    // entrance to observe.
    ReduceMotion::setForTesting(false);
    Navigation::shared().setScreen(Screen::programs);
    MainWindow window;
    MainColumn* column = columnOf(window);
    QWidget* opening = column->page();
    // The page the window opens with is part of its first picture, not faded in after it.
    QVERIFY(!Presence::of(opening));
    window.resize(1100, 720);
    window.show();
    QVERIFY(opening->isVisible());
    QVERIFY(!Presence::of(opening));

    Navigation::shared().setScreen(Screen::supporter);
    // A page that fades in carries a Presence until its entrance is over. Null therefore means
    // either that it never had one, as with the opening page, or that it has finished.
    const Presence* entering = Presence::of(column->page());
    QVERIFY(entering);
    QVERIFY(entering->progress() < 1.0);
    QTRY_VERIFY(!Presence::of(column->page()));
    QVERIFY(column->page()->isVisible());
}

void TestMainColumn::theFooterOpensTheLegalSheet()
{
    int built = 0;
    ViewTable::shared().legalSheet = [&](QWidget* parent) {
        ++built;
        return AppFixture::sheet(parent, QStringLiteral("legalSheet"));
    };
    MainWindow window;
    TestSupport::render(&window, {1100, 720});
    const QList<DesignButton*> links = columnOf(window)->legalFooter()->links();
    QCOMPARE(links.size(), 4);
    for (DesignButton* link : links) {
        link->click();
        QVERIFY(window.showingLegal());
        auto* sheet = window.findChild<QDialog*>(QStringLiteral("legalSheet"));
        QVERIFY(sheet && sheet->isVisible());
        sheet->reject();
        QVERIFY(!window.showingLegal());
        // The rejected sheet is deleted before the next round. Otherwise findChild could return
        // the old, hidden sheet of the same name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One sheet for each of the four links: the sheet is built anew at every click and not kept.
    QCOMPARE(built, 4);
}

void TestMainColumn::screenshots()
{
    // Takes the notePage double away, so that the second pair of pictures shows the build's
    // library page.
    ViewTable::shared().pages.remove(Screen::library);
    AppFixture::setConfig(QJsonObject {{QStringLiteral("schema"), 1},
        {QStringLiteral("hinweis"),
            QJsonObject {{QStringLiteral("aktiv"), true}, {QStringLiteral("stufe"), QStringLiteral("warnung")},
                {QStringLiteral("titel"), QStringLiteral("Wartung am Server heute Abend")},
                {QStringLiteral("text"), QStringLiteral("Zwischen 22 und 23 Uhr sind Downloads nicht möglich.")},
                {QStringLiteral("url"), QStringLiteral("https://quillfern.app/status.html")}}}});
    Navigation::shared().setScreen(Screen::supporter);
    // Set before the pictures are taken, since the windows are built inside saveScreenshots by the
    // factory passed to it.
    engineWorking(true, 0.42, QStringLiteral("Spiele-Engine wird geladen… 42 %"));
    const auto [light, dark] = TestSupport::saveScreenshots(
        QStringLiteral("main-column"), [] { return new MainWindow; }, QSize(1200, 900));
    QCOMPARE(light.size(), QSize(1200, 900));

    engineWorking(false, 0);
    Navigation::shared().setScreen(Screen::library);
    TestSupport::saveScreenshots(
        QStringLiteral("main-column-library"), [] { return new MainWindow; }, QSize(1100, 720));
}

QUILLFERN_TEST_MAIN(TestMainColumn)

#include "TestMainColumn.moc"
