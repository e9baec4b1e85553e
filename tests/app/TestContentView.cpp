/*
 * Tests which of two stages the root view shows, onboarding or main window, and how it moves
 * between them. The cases change process-wide state (consents, engine files, program prefix,
 * remote features) and check that a ContentView follows. The later ones open the view with
 * Opening::pictureFirst, where the main window is built after the first paint or, if none comes,
 * after a time limit; two event filters observe that order. Because the state is shared, init()
 * resets it before a test builds its view, and the conditions for the main stage have to be set up
 * again in each test that wants it.
 */
#include "app/ContentView.h"

#include "AppFixture.h"
#include "app/MainWindow.h"
#include "app/UnsupportedHardwareView.h"
#include "engine/EngineManager.h"
#include "platform/ReduceMotion.h"
#include "prefix/BottleManager.h"
#include "remote/AppInfo.h"
#include "platform/Timing.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/AuroraBackground.h"
#include "ui/design/DesignSystem.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QVBoxLayout>

// The root view against the real consent store, engine manager and prefix folders.
class TestContentView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DesignSystem::install(); }
    void init();
    void cleanup();

    void stageRule_data();
    void stageRule();
    void theStageFollowsTheModels();
    void anIncompleteSetUpKeepsTheOnboarding_data();
    void anIncompleteSetUpKeepsTheOnboarding();
    void everyShowReadsTheEnginesAgain();
    void theOnboardingSlotShowsWhatTheTableHolds();
    void aStageChangeCrossFadesUnlessMotionIsReduced();
    void unsupportedHardwareOpensTheRequirements();
    void theWindowsFirstPictureComesBeforeItsPages();
    void anOpeningNeverPaintedStillGetsItsPages_data();
    void anOpeningNeverPaintedStillGetsItsPages();
    void aLibraryBeingReadNeverShowsAsEmpty();
    void aStageChangeDuringTheOpeningEndsIt();
    void onlyTheFirstStageWaitsForThePicture();
};

// QTest calls this before each data row as well, so rows can't inherit consents, files or stored
// choices from one another.
void TestContentView::init()
{
    AppFixture::reset();
    EngineManager::shared().refreshStatus(); // the engines went with the home
}

void TestContentView::cleanup()
{
    // Reduced motion is what the tests start from. The cross-fade test switches it off, and a
    // failed check there returns early, so the value is put back here and not at the end of that
    // test.
    ReduceMotion::setForTesting(true);
    AppFixture::settle();
}

void TestContentView::stageRule_data()
{
    QTest::addColumn<int>("legal");
    QTest::addColumn<bool>("engine");
    QTest::addColumn<std::optional<bool>>("setup"); // absent: must not be asked
    QTest::addColumn<ContentView::Stage>("stage");
    using Stage = ContentView::Stage;
    QTest::newRow("first start") << 0 << true << std::optional<bool>() << Stage::onboarding;
    // Only 4 passes in this table: 0 and 3 lead to the onboarding even though the engines are
    // there.
    QTest::newRow("an older legal version") << 3 << true << std::optional<bool>() << Stage::onboarding;
    QTest::newRow("engines missing: the set-up is not asked")
        << 4 << false << std::optional<bool>() << Stage::onboarding;
    QTest::newRow("set-up incomplete") << 4 << true << std::optional(false) << Stage::onboarding;
    QTest::newRow("all three: the main window") << 4 << true << std::optional(true) << Stage::main;
}

void TestContentView::stageRule()
{
    QFETCH(int, legal);
    QFETCH(bool, engine);
    QFETCH(std::optional<bool>, setup);
    QFETCH(ContentView::Stage, stage);
    bool asked = false;
    // The set-up state is passed as a function so that the rule can leave it uncalled. With legal
    // 4 and no engine the answer is already onboarding, and `asked` has to stay false.
    const ContentView::Stage result = ContentView::stageFor(legal, engine, [&] {
        asked = true;
        // A row without a value answers true if it is asked after all; the check on `asked` then
        // fails, whatever stage came out.
        return setup.value_or(true);
    });
    QCOMPARE(result, stage);
    QCOMPARE(asked, setup.has_value());
}

void TestContentView::theStageFollowsTheModels()
{
    ContentView view;
    view.resize(1000, 700);
    view.show();
    QCOMPARE(view.stage(), ContentView::Stage::onboarding);
    // The minimum size changes with the stage, 760 wide here and 940 for the main window. The 1000
    // x 700 chosen above satisfies both, so no stage change has to enlarge the view.
    QCOMPARE(view.minimumSize(), QSize(760, 620));
    QVERIFY(!view.mainWindow());

    AppFixture::installEngineFiles();
    AppFixture::createProgramPrefix();
    // Writing the files does not tell the manager anything; it has to look again before the view
    // can learn of them.
    EngineManager::shared().refreshStatus();
    QCOMPARE(view.stage(), ContentView::Stage::onboarding); // the legal texts are not accepted yet

    // The last of the three conditions. The stage is compared right after the call, with no event
    // loop in between, so the switch has to happen within it.
    Consent::shared().acceptLegal();
    QCOMPARE(view.stage(), ContentView::Stage::main);
    QCOMPARE(view.minimumSize(), QSize(940, 620));
    // A QPointer, because the view gives this window up later: after revokeAll() it is hidden and
    // no longer the view's main window, but may live on until the event loop deletes it.
    // QTRY_VERIFY waits for the pointer to become null.
    QPointer<MainWindow> window = view.mainWindow();
    QVERIFY(window && window->isVisible());

    // Revoking the consents brings the onboarding back at once and the main window goes.
    Consent::shared().revokeAll();
    QCOMPARE(view.stage(), ContentView::Stage::onboarding);
    QVERIFY(!view.mainWindow());
    QVERIFY(!window->isVisible());
    QTRY_VERIFY(!window);

    // Back again: a new main window with fresh state.
    Consent::shared().acceptLegal();
    QVERIFY(view.mainWindow());
    QVERIFY(!view.mainWindow()->busy());
}

// An absent steamDeferred means that nothing is stored, which differs from a stored false: with
// prefix and client on, absent gives the main window and false the onboarding. Switching the
// client off turns that last case back into the main window.
void TestContentView::anIncompleteSetUpKeepsTheOnboarding_data()
{
    QTest::addColumn<bool>("programPrefix");
    QTest::addColumn<std::optional<bool>>("steamDeferred");
    QTest::addColumn<bool>("steamClientOn");
    QTest::addColumn<ContentView::Stage>("stage");
    using Stage = ContentView::Stage;
    QTest::newRow("no program prefix yet") << false << std::optional<bool>() << true << Stage::onboarding;
    QTest::newRow("a fresh installation runs without Steam") << true << std::optional<bool>() << true << Stage::main;
    QTest::newRow("the Steam step outstanding") << true << std::optional(false) << true << Stage::onboarding;
    QTest::newRow("the Steam client switched off remotely") << true << std::optional(false) << false << Stage::main;
}

void TestContentView::anIncompleteSetUpKeepsTheOnboarding()
{
    QFETCH(bool, programPrefix);
    QFETCH(std::optional<bool>, steamDeferred);
    QFETCH(bool, steamClientOn);
    QFETCH(ContentView::Stage, stage);
    // Consent and engines are in place in every row, so only the set-up can hold the view back.
    Consent::shared().acceptLegal();
    AppFixture::installEngineFiles();
    EngineManager::shared().refreshStatus();
    if (programPrefix)
        AppFixture::createProgramPrefix();
    if (steamDeferred)
        Defaults::shared().setBool(QStringLiteral("setup.steamDeferred"), *steamDeferred);
    // The value was written straight to the store, past FirstRunSetup, which has to read it again
    // before the view asks for the stage.
    FirstRunSetup::shared().reloadForTesting();
    if (!steamClientOn)
        AppFixture::setConfig(AppFixture::features({{QStringLiteral("steamClient"), false}}));

    // Built last and never shown, so the stage compared is the one the constructor chose, not one
    // reached through a later signal.
    ContentView view;
    QCOMPARE(view.stage(), stage);
}

void TestContentView::everyShowReadsTheEnginesAgain()
{
    Consent::shared().acceptLegal();
    AppFixture::createProgramPrefix();
    ContentView view;
    view.show();
    QCOMPARE(view.stage(), ContentView::Stage::onboarding);

    // Deliberately without refreshStatus(): the view still relies on the manager's earlier
    // reading, in which the engines were missing.
    AppFixture::installEngineFiles();
    QCOMPARE(view.stage(), ContentView::Stage::onboarding); // nothing has looked yet
    // Hiding first is necessary, since show() on a widget that is already visible does nothing.
    view.hide();
    view.show();
    QCOMPARE(view.stage(), ContentView::Stage::main);
}

void TestContentView::theOnboardingSlotShowsWhatTheTableHolds()
{
    {
        // The inner scope destroys this view before the shared table gets a new entry, so each
        // view only ever meets one entry.
        ViewTable::shared().onboarding = nullptr;
        ContentView view;
        view.show();
        QVERIFY(view.stageView());
        // Even without an entry the stage view is a real widget, just one with no children;
        // callers need not expect null for an empty slot.
        QCOMPARE(view.stageView()->children().size(), 0); // an empty slot
    }
    ViewTable::shared().onboarding = [](QWidget* parent) { return new QLabel(QStringLiteral("Willkommen"), parent); };
    ContentView view;
    view.show();
    auto* label = qobject_cast<QLabel*>(view.stageView());
    QVERIFY(label && label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Willkommen"));
}

void TestContentView::aStageChangeCrossFadesUnlessMotionIsReduced()
{
    ContentView view;
    view.resize(1000, 700);
    view.show();
    AppFixture::installEngineFiles();
    AppFixture::createProgramPrefix();
    EngineManager::shared().refreshStatus();

    // Motion is still reduced here, so the change must leave no overlay behind, not even for a
    // moment.
    Consent::shared().acceptLegal();
    QCOMPARE(view.findChildren<QWidget*>(QStringLiteral("stageFade")).size(), 0);
    // Back to the onboarding, so that the next acceptance is a stage change again and has
    // something to fade.
    Consent::shared().revokeAll();

    ReduceMotion::setForTesting(false);
    Consent::shared().acceptLegal();
    auto* fade = view.findChild<QWidget*>(QStringLiteral("stageFade"));
    QVERIFY(fade && fade->isVisible());
    QCOMPARE(fade->geometry(), view.rect());
    // Searches anew instead of using `fade`: the overlay is deleted when it has finished, and the
    // old pointer would then dangle.
    QTRY_VERIFY(!view.findChild<QWidget*>(QStringLiteral("stageFade")));
}

void TestContentView::unsupportedHardwareOpensTheRequirements()
{
    // Has to exist before the click, as it collects the addresses that get opened.
    TestSupport::RecordingWorkspace workspace;
    UnsupportedHardwareView view;
    auto* button = view.findChild<QAbstractButton*>();
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Systemvoraussetzungen ansehen"));
    button->click();
    QCOMPARE(workspace.openedUrls, QList<QUrl> {AppInfo::help()});

    // As the root view shows it: on the application background.
    TestSupport::saveScreenshots(
        QStringLiteral("unsupported-hardware"),
        [] {
            auto* background = new AppBackground;
            auto* layout = new QVBoxLayout(background);
            layout->addWidget(new UnsupportedHardwareView(background), 0, Qt::AlignCenter);
            return background;
        },
        QSize(680, 540));
}

namespace {

// Notes what the root view held when the opening's slot was painted for the first time.
class FirstPaintWatch : public QObject
{
public:
    // The filter sits on the stage view of this moment and does not follow a replacement, so the
    // watch must be created while the empty slot is in place and before the view is shown.
    FirstPaintWatch(ContentView& view)
        : m_view(view)
    {
        view.stageView()->installEventFilter(this);
    }

    bool painted = false;
    // Starts with the failing value: if no paint is ever seen, the test's check for false can't
    // pass by accident.
    bool mainWindowAtPaint = true;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A filter runs before the widget handles its event, so mainWindow() is read before the
        // slot has drawn. Later paints are ignored, because by then the main window may be there.
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            mainWindowAtPaint = m_view.mainWindow() != nullptr;
        }
        // False lets the event travel on; true would swallow the paint the opening waits for.
        return false;
    }

private:
    ContentView& m_view;
};

// Counts the paints of the widget named `name`, and of everything inside it, in every window.
class PaintCounter : public QObject
{
public:
    PaintCounter(const QString& name, int& paints)
        : m_name(name)
        , m_paints(paints)
    {
        // Installed on the application because the named widget does not exist yet and may be
        // created at any time, in any window.
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        // Climbs from the painted object to its ancestors, so a label inside the named widget
        // counts too. The first match ends the climb: one paint event adds one at most, even if
        // the name occurs twice on the way up.
        for (QObject* up = watched; up; up = up->parent()) {
            if (up->objectName() == m_name) {
                ++m_paints;
                break;
            }
        }
        return false;
    }

private:
    QString m_name;
    // Belongs to the caller and must outlive this object, which keeps counting until its
    // destructor removes the filter. Declaring the number before the counter ensures that.
    int& m_paints;
};

} // namespace

void TestContentView::theWindowsFirstPictureComesBeforeItsPages()
{
    AppFixture::makeMainStageReady();
    ContentView view(nullptr, nullptr, ContentView::Opening::pictureFirst);
    QSignalSpy finished(&view, &ContentView::openingFinished);
    // During the opening the stage is already main while mainWindow() is still null, so the stage
    // alone does not tell whether the pages exist.
    QCOMPARE(view.stage(), ContentView::Stage::main);
    QVERIFY(view.isOpening());
    QVERIFY(!view.mainWindow());
    QCOMPARE(view.stageView()->children().size(), 0); // nothing to build, nothing to paint
    // Between construction and show(), so that the very first paint is seen.
    FirstPaintWatch watch(view);
    view.resize(1000, 700);
    view.show();

    QTRY_VERIFY(view.mainWindow());
    QVERIFY(watch.painted);
    QVERIFY(!watch.mainWindowAtPaint);
    QVERIFY(view.mainWindow()->isVisible());
    QVERIFY(!view.isOpening());
    QCOMPARE(finished.size(), 1);
}

void TestContentView::anOpeningNeverPaintedStillGetsItsPages_data()
{
    QTest::addColumn<bool>("steamClient");
    QTest::newRow("Steam client on: the opening reads the games") << true;
    QTest::newRow("Steam client off: nothing read") << false;
}

void TestContentView::anOpeningNeverPaintedStillGetsItsPages()
{
    QFETCH(bool, steamClient);
    AppFixture::makeMainStageReady();
    if (!steamClient)
        AppFixture::setConfig(AppFixture::features({{QStringLiteral("steamClient"), false}}));
    int gameReads = 0;
    // Context object of the connection. Declared after gameReads, it is destroyed first and cuts
    // the connection before the counter disappears.
    QObject watching;
    connect(&BottleManager::shared(), &BottleManager::gamesChanged, &watching, [&] { ++gameReads; });

    ContentView view(nullptr, nullptr, ContentView::Opening::pictureFirst);
    QSignalSpy finished(&view, &ContentView::openingFinished);
    // Never shown, so never painted: the pages come after the patience all the same.
    QVERIFY(!view.mainWindow());
    // openingPatience is in milliseconds. wait() returns as soon as the signal comes, so the
    // factor 20 costs no time and only leaves room for a slow machine.
    QVERIFY(finished.wait(ContentView::openingPatience * 20));
    QVERIFY(view.mainWindow());
    QVERIFY(!view.isVisible());
    // A main window that was never shown has not started its own work: what was read, the
    // opening read.
    if (steamClient) {
        QTRY_COMPARE(gameReads, 1);
    } else {
        // That nothing happens can't be waited for, so a fixed pause gives an unwanted read time
        // to show up.
        TestSupport::await(Timing::sleep(0.2));
        QCOMPARE(gameReads, 0);
    }
}

void TestContentView::aLibraryBeingReadNeverShowsAsEmpty()
{
    // A library that takes a while to read: the pages go out before the list is there. Until it
    // has arrived the library is unknown, not empty: "Noch keine Spiele" never shows, and the
    // tiles come with the list.
    AppFixture::makeMainStageReady();
    // Ids run from 20000 to 21499. The number in the name is padded to four digits (7 becomes
    // "Spiel 0007"), so sorting by text and by number gives the same order.
    for (int i = 0; i < 1500; ++i)
        AppFixture::installGame(QString::number(20000 + i), QStringLiteral("Spiel %1").arg(i, 4, 10, QLatin1Char('0')));
    // Without this the manager could already hold a list, and the state in which the library is
    // still unknown would never occur.
    BottleManager::shared().forgetGamesForTesting();
    int emptyStatePaints = 0;
    // Counting starts before the view exists, so no early paint is missed.
    PaintCounter counter(QStringLiteral("emptyState"), emptyStatePaints);

    ContentView view(nullptr, nullptr, ContentView::Opening::pictureFirst);
    view.resize(1000, 700);
    view.show();

    // Installing and reading 1500 games can take longer than the five seconds QTRY_VERIFY allows
    // by default, hence 30 here and for the list.
    QTRY_VERIFY_WITH_TIMEOUT(view.mainWindow(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(BottleManager::shared().games().size(), 1500, 30000);
    QTRY_VERIFY(view.mainWindow()->findChild<QWidget*>(QStringLiteral("gameTile")));
    QTRY_VERIFY(view.mainWindow()->findChild<QWidget*>(QStringLiteral("gameTile"))->isVisible());
    // Delivers what is still queued, so that a repaint already requested is counted before the
    // number is compared.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(emptyStatePaints, 0);
}

void TestContentView::aStageChangeDuringTheOpeningEndsIt()
{
    AppFixture::makeMainStageReady();
    ContentView view(nullptr, nullptr, ContentView::Opening::pictureFirst);
    QSignalSpy finished(&view, &ContentView::openingFinished);
    QVERIFY(view.isOpening());
    Consent::shared().revokeAll();
    QCOMPARE(view.stage(), ContentView::Stage::onboarding);
    // Compared without waiting: the change of stage itself ends the opening and reports it.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!view.isOpening());

    // The opening's own end, when it comes, finds nothing left to build.
    TestSupport::await(Timing::sleep(2 * ContentView::openingPatience / 1000.0));
    QCOMPARE(view.stage(), ContentView::Stage::onboarding);
    // Looks through the children instead of asking mainWindow(), so a window that was built but
    // not handed out would be found as well.
    QVERIFY(view.findChildren<MainWindow*>().isEmpty());
    QCOMPARE(finished.size(), 1);

    // Accepted again: the main window comes at once, without a second opening.
    Consent::shared().acceptLegal();
    QVERIFY(view.mainWindow());
    QCOMPARE(finished.size(), 1);
}

void TestContentView::onlyTheFirstStageWaitsForThePicture()
{
    // A first start: the onboarding first, the main window once the set-up is complete.
    ContentView view(nullptr, nullptr, ContentView::Opening::pictureFirst);
    QSignalSpy finished(&view, &ContentView::openingFinished);
    view.resize(1000, 700);
    view.show();
    QCOMPARE(view.stage(), ContentView::Stage::onboarding);
    QVERIFY(!view.isOpening());

    // Fulfils the conditions while the view is alive. The stage and the window are checked
    // directly afterwards, so neither may wait for a paint.
    AppFixture::makeMainStageReady();
    QCOMPARE(view.stage(), ContentView::Stage::main);
    QVERIFY(!view.isOpening());
    QVERIFY(view.mainWindow());
    // No opening ever began, since the view started with the onboarding; therefore none is
    // reported as finished.
    QCOMPARE(finished.size(), 0);
}

QUILLFERN_TEST_MAIN(TestContentView)
#include "TestContentView.moc"
