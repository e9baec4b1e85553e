/*
 * Drives the onboarding from the welcome page to the done page and checks pages, footer buttons,
 * recorded consent and the set-up run behind them. Tests press footer buttons by their visible
 * text and then read the view's step, while process-wide objects such as FirstRunSetup, Consent
 * and EngineManager carry the state underneath. That state is reset before each test, and engine
 * downloads are led to a local server that answers 404. A test that has to get past the engine
 * step therefore installs script engines first, and the Steam step is held or failed by replacing
 * ModelWiring's installSteam. Clean-up waits for a set-up still under way before it takes the
 * server away.
 */
#include "ui/screens/onboarding/OnboardingView.h"

#include "app/AppFixture.h"
#include "app/AppWindow.h"
#include "app/ContentView.h"
#include "engine/EngineDownload.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/ReduceMotion.h"
#include "prefix/BottleManager.h"
#include "remote/AppInfo.h"
#include "steam/SteamApp.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/Files.h"
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "ui/design/CheckToggle.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Hairline.h"
#include "ui/design/Palette.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/onboarding/DonePage.h"
#include "ui/screens/onboarding/ExpectationsPage.h"
#include "ui/screens/onboarding/InstallPage.h"
#include "ui/screens/legal/LegalPage.h"
#include "ui/screens/legal/LegalView.h"
#include "ui/screens/onboarding/ShownSetupRun.h"
#include "ui/screens/onboarding/WelcomePage.h"

using Step = OnboardingView::Step;
using RowState = SetupStepRow::State;
using SetupStep = FirstRunSetup::Step;

namespace {

// Keeps the order of the buttons, so a single comparison checks which buttons there are and how
// they are arranged.
QStringList texts(const QList<DesignButton*>& buttons)
{
    QStringList all;
    for (DesignButton* button : buttons)
        all << button->text();
    return all;
}

// The order is fixed: Rosetta, engine, environment, Steam. The expected lists in the tests are
// written by these positions, so the last entry is the Steam row.
QList<RowState> rowStates(const InstallPage& page)
{
    QList<RowState> states;
    for (SetupStep step : {SetupStep::rosetta, SetupStep::engine, SetupStep::environment, SetupStep::steam})
        states << page.row(step)->state();
    return states;
}

} // namespace

// The onboarding against the real consent store and first-run set-up: engines are scripts (see
// TestSupport::installScriptEngines), the Steam client's installation is driven by the test.
class TestOnboarding : public QObject
{
    Q_OBJECT

private slots:
    // Runs once and before the first init(), so the design system is in place before a test builds
    // a widget.
    void initTestCase() { DesignSystem::install(); }
    void init();
    void cleanup();

    void aNewUserWalksToTheLegalPage();
    void theAcceptanceSwitchEnablesTheMainButton();
    void anExistingUserStartsOnTheLegalPage();
    void acceptingWhenTheSetUpIsCompleteSkipsTheInstallPage();
    void acceptingStartsTheSetUp();
    void theInstallPageFollowsTheSetUp();
    void aFailedSteamStepOffersToGoOnWithoutSteam();
    void aRetryThatFailsAtOnceShowsThatItRan();
    void anEngineFailureLinksToItsHelpPage_data();
    void anEngineFailureLinksToItsHelpPage();
    void theStatusLine_data();
    void theStatusLine();
    void theSetUpReachingDoneElsewhereLeavesThePage();
    void theDonePageOpensThePrograms();
    void returnPressesTheMainButton();
    void quitEndsTheApplication();
    void aDocumentRowOpensTheLegalSheetAtItsDocument();
    void pagesEnterAndLeaveWithMotion();
    void expectationPointsColourTheirSymbols();
    void screenshots();

private:
    // A fresh onboarding, shown.
    std::unique_ptr<OnboardingView> make()
    {
        // The caller owns the view, and a test's local is destroyed when the test returns, so the
        // view is gone before cleanup() waits for the set-up.
        auto view = std::make_unique<OnboardingView>();
        view->resize(940, 720);
        view->show();
        return view;
    }
    // Finds the button by its text on each call, since the footer changes from step to step, and
    // lists the buttons present when there is no match. It is static so that the lambdas in
    // screenshots() can call it without capturing the test.
    static void press(OnboardingView& view, const QString& text)
    {
        DesignButton* button = view.footerButton(text);
        QVERIFY2(button,
            qPrintable(QStringLiteral("no button „%1“ in %2").arg(text, texts(view.footerButtons()).join(u'|'))));
        QVERIFY2(button->isEnabled(), qPrintable(text));
        button->click();
    }
    // Clicks the acceptance switch, so a second call takes the acceptance back. The legal page
    // must be the current one.
    static void tick(OnboardingView& view)
    {
        auto* page = qobject_cast<LegalPage*>(view.page());
        QVERIFY(page);
        page->acceptance()->click();
    }
    // Needs a view on the welcome page: the first press leads to the expectations, the second to
    // the legal page. An existing user's view already starts there and must not be sent through
    // this.
    void goToLegal(OnboardingView& view)
    {
        press(view, QStringLiteral("Weiter"));
        press(view, QStringLiteral("Weiter"));
        QCOMPARE(view.step(), Step::legal);
    }
    void installEngines()
    {
        QVERIFY(TestSupport::installScriptEngines());
        // Putting the engine files in place is not enough: the manager has to read them before
        // isEngineReady() is checked.
        EngineManager::shared().refreshStatus();
        QVERIFY(EngineManager::shared().isEngineReady());
    }
    // The Steam step runs and waits at the gate, then ends as `fails` says.
    void driveSteam(AppFixture::Gate& gate, bool fails)
    {
        // The flag is written to the store first and reloaded second, so that the set-up picks it
        // up and really runs the Steam step.
        Defaults::shared().setBool(QStringLiteral("setup.steamDeferred"), false);
        FirstRunSetup::shared().reloadForTesting();
        // The lambda is a coroutine and reads `fails` after it was suspended, through the closure
        // that holds it. So installSteam must not be replaced while a run waits at the gate, and
        // the gate, captured by reference, has to outlive the run.
        ModelWiring::shared().installSteam = [&gate, fails]() -> QCoro::Task<> {
            co_await gate.pass();
            if (fails)
                throw QuillfernError(QStringLiteral("Steam konnte nicht geladen werden."), std::nullopt, std::nullopt,
                    QStringLiteral("steam-login"));
            // A two-byte file at the client's path is all that a successful installation leaves
            // behind here.
            TestSupport::writeFile(SteamApp::steamExe(), "MZ");
        };
    }

    std::unique_ptr<TestSupport::TestServer> m_server;
};

void TestOnboarding::init()
{
    AppFixture::reset();
    // The engine manager is one for the whole process: what the last test's set-up left goes.
    EngineManager& engines = EngineManager::shared();
    engines.setStatusMessageForTesting({});
    engines.setProgressForTesting(0);
    engines.setLastErrorForTesting(std::nullopt);
    // Shortens timed pauses, such as the moment for which a retry that failed at once still shows
    // as running. One test goes back to 1.0 to see that pause, and this line undoes it for the
    // next test.
    Timing::setScale(0.1);
    // Engines are never fetched for real here: the downloads meet a server that has none.
    m_server = std::make_unique<TestSupport::TestServer>();
    TestSupport::TestServer::Reply missing;
    missing.status = 404;
    m_server->setReply(QStringLiteral("/engine"), missing);
    // Both sources lead to the same missing address, so an engine download fails whichever of them
    // is tried.
    EngineDownload::setFallbacksForTesting(EngineDownload::Source {m_server->url(QStringLiteral("/engine")), {}},
        EngineDownload::Source {m_server->url(QStringLiteral("/engine")), {}});
    // Replaces what the manager knew from the last test with the state of the engines after the
    // reset.
    EngineManager::shared().refreshStatus();
}

void TestOnboarding::cleanup()
{
    // One test turns motion on, so reduced motion is put back for the tests after it.
    ReduceMotion::setForTesting(true);
    // The order matters: the run and the engine manager come to rest first, and only then do the
    // download sources and the server go. A download still under way would otherwise lose its
    // server in the middle.
    QTRY_VERIFY_WITH_TIMEOUT(!ShownSetupRun::shared().isRunning(), 30000);
    QTRY_VERIFY(!EngineManager::shared().isWorking());
    EngineDownload::setFallbacksForTesting(std::nullopt, std::nullopt);
    m_server.reset();
    AppFixture::settle();
}

void TestOnboarding::aNewUserWalksToTheLegalPage()
{
    auto view = make();
    QCOMPARE(view->step(), Step::welcome);
    QVERIFY(qobject_cast<WelcomePage*>(view->page()));
    QCOMPARE(texts(view->footerButtons()), (QStringList {QStringLiteral("Beenden"), QStringLiteral("Weiter")}));

    press(*view, QStringLiteral("Weiter"));
    QCOMPARE(view->step(), Step::expectations);
    QVERIFY(qobject_cast<ExpectationsPage*>(view->page()));
    QCOMPARE(texts(view->footerButtons()), (QStringList {QStringLiteral("Zurück"), QStringLiteral("Weiter")}));

    press(*view, QStringLiteral("Weiter"));
    QCOMPARE(view->step(), Step::legal);
    QCOMPARE(texts(view->footerButtons()),
        (QStringList {QStringLiteral("Zurück"), QStringLiteral("Einverstanden – einrichten")}));
    // The title label is found by its object name, so renaming it in the page breaks this lookup
    // and the one for existing users.
    QCOMPARE(view->page()->findChild<QLabel*>(QStringLiteral("legalPageTitle"))->text(),
        QStringLiteral("Nutzungsbedingungen und Datenschutz"));

    press(*view, QStringLiteral("Zurück"));
    QCOMPARE(view->step(), Step::expectations);
    press(*view, QStringLiteral("Zurück"));
    QCOMPARE(view->step(), Step::welcome);
    QCOMPARE(view->stepIndicator()->accessibleName(), QStringLiteral("Schritt 1 von 5: Willkommen"));
}

void TestOnboarding::theAcceptanceSwitchEnablesTheMainButton()
{
    auto view = make();
    goToLegal(*view);
    // The button is looked up again after each tick and `accept` is not reused, so the checks do
    // not depend on the footer keeping the same widget.
    DesignButton* accept = view->footerButton(QStringLiteral("Einverstanden – einrichten"));
    QVERIFY(!accept->isEnabled());
    tick(*view);
    QVERIFY(view->accepted());
    QVERIFY(view->footerButton(QStringLiteral("Einverstanden – einrichten"))->isEnabled());
    tick(*view);
    QVERIFY(!view->footerButton(QStringLiteral("Einverstanden – einrichten"))->isEnabled());
    // Nothing is recorded by the switch itself.
    QCOMPARE(Consent::shared().acceptedLegalVersion(), 0);

    // The switch keeps its state when the user goes back and returns.
    tick(*view);
    press(*view, QStringLiteral("Zurück"));
    press(*view, QStringLiteral("Weiter"));
    QVERIFY(qobject_cast<LegalPage*>(view->page())->acceptance()->isChecked());
}

void TestOnboarding::anExistingUserStartsOnTheLegalPage()
{
    // Version 2 lies between 0, which a user who accepted nothing has, and 4, which accepting
    // records. That makes this a user who agreed to older texts.
    Defaults::shared().setInteger(QStringLiteral("consent.legalVersion"), 2);
    Consent::shared().reloadForTesting();
    QVERIFY(Consent::shared().isUpdateToExistingUser());

    auto view = make();
    QCOMPARE(view->step(), Step::legal);
    // There is no way back from here, and the label does not promise a set-up, unlike the one a
    // new user sees.
    QCOMPARE(texts(view->footerButtons()), QStringList {QStringLiteral("Einverstanden")});
    QCOMPARE(view->page()->findChild<QLabel*>(QStringLiteral("legalPageTitle"))->text(),
        QStringLiteral("Die Texte haben sich geändert"));
    // The pages that were passed over still count: the legal page is step 3 of 5 for this user
    // too.
    QCOMPARE(view->stepIndicator()->accessibleName(), QStringLiteral("Schritt 3 von 5: Rechtliches"));
}

void TestOnboarding::acceptingWhenTheSetUpIsCompleteSkipsTheInstallPage()
{
    Defaults::shared().setInteger(QStringLiteral("consent.legalVersion"), 3);
    Consent::shared().reloadForTesting();
    installEngines();
    // This registry file and the script engines are what the test adds to make the set-up
    // complete. That has to hold before the switch and the button are used, because accepting
    // chooses between the install page and the done page by it.
    TestSupport::writeFile(BottleManager::programHost() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    QVERIFY(FirstRunSetup::shared().isComplete());
    QSignalSpy running(&FirstRunSetup::shared(), &FirstRunSetup::isRunningChanged);

    auto view = make();
    tick(*view);
    press(*view, QStringLiteral("Einverstanden"));
    QCOMPARE(Consent::shared().acceptedLegalVersion(), 4);
    // Only the presence of a date is checked, as the moment itself differs from run to run.
    QVERIFY(Defaults::shared().date(QStringLiteral("consent.acceptedAt")));
    QCOMPARE(view->step(), Step::done);
    QCOMPARE(running.size(), 0); // no set-up started
}

void TestOnboarding::acceptingStartsTheSetUp()
{
    auto view = make();
    goToLegal(*view);
    tick(*view);
    press(*view, QStringLiteral("Einverstanden – einrichten"));
    QCOMPARE(Consent::shared().acceptedLegalVersion(), 4);
    QCOMPARE(view->step(), Step::install);
    // No event loop has run since the click, so the press itself must have started the set-up, and
    // the footer must already show the disabled „Läuft…“ button.
    QVERIFY(FirstRunSetup::shared().isRunning());
    QCOMPARE(texts(view->footerButtons()), QStringList {QStringLiteral("Läuft…")});
    QVERIFY(!view->footerButton(QStringLiteral("Läuft…"))->isEnabled());
    QCOMPARE(view->stepIndicator()->accessibleName(), QStringLiteral("Schritt 4 von 5: Einrichtung"));

    // Without engines to fetch, the set-up fails on the engine step and offers a retry (no Steam
    // choice: the Steam step did not fail).
    QTRY_VERIFY_WITH_TIMEOUT(!ShownSetupRun::shared().isRunning(), 30000);
    // After a failure the current step stays on the step that failed, which is how the tests tell
    // an engine failure from a Steam failure.
    QCOMPARE(FirstRunSetup::shared().currentStep(), SetupStep::engine);
    QCOMPARE(texts(view->footerButtons()), QStringList {QStringLiteral("Erneut versuchen")});
    QCOMPARE(view->step(), Step::install);

    // A retry runs the sequence again.
    QSignalSpy running(&FirstRunSetup::shared(), &FirstRunSetup::isRunningChanged);
    press(*view, QStringLiteral("Erneut versuchen"));
    QVERIFY(FirstRunSetup::shared().isRunning());
    // Waits for ShownSetupRun and not for FirstRunSetup, because the run may be shown for a little
    // longer than it lasts and the footer follows what is shown.
    QTRY_VERIFY_WITH_TIMEOUT(!ShownSetupRun::shared().isRunning(), 30000);
    // One retry gives two changes: to running and back to idle.
    QCOMPARE(running.size(), 2);
}

void TestOnboarding::theInstallPageFollowsTheSetUp()
{
    installEngines();
    AppFixture::Gate gate;
    driveSteam(gate, false);
    // The page stands alone, without an OnboardingView: it takes its rows and texts from the
    // shared set-up, so a run started by the test is enough to move it.
    InstallPage page;
    page.resize(760, 560);
    page.show();

    // Before any run.
    QCOMPARE(page.title(), QStringLiteral("Bereit zur Einrichtung"));
    QVERIFY(page.subtitle().startsWith(QStringLiteral("Es werden rund 350 MB geladen.")));
    QCOMPARE(rowStates(page), QList<RowState>(4, RowState::pending));
    for (SetupStep step : {SetupStep::rosetta, SetupStep::engine, SetupStep::environment, SetupStep::steam}) {
        // Reads the opacity the row is heading for, so the check does not depend on how far a fade
        // has come.
        QCOMPARE(page.row(step)->targetOpacity(), 0.5);
        QCOMPARE(page.row(step)->markName(), QStringLiteral("circle"));
    }
    QVERIFY(!page.showsProgress());
    QVERIFY(!page.showsFailure());

    // On the Steam step: the engine step was skipped, so Rosetta and engine are done together.
    QCoro::Task<> run = FirstRunSetup::shared().run();
    // The run was started without waiting for it. While this line polls, the event loop takes the
    // run through the earlier steps until the closed gate holds it on the Steam step.
    QTRY_COMPARE(FirstRunSetup::shared().currentStep(), SetupStep::steam);
    QCOMPARE(page.title(), QStringLiteral("Quillfern wird eingerichtet"));
    QCOMPARE(rowStates(page), (QList<RowState> {RowState::done, RowState::done, RowState::done, RowState::active}));
    QCOMPARE(page.row(SetupStep::steam)->markName(), QStringLiteral("spinner"));
    QCOMPARE(page.row(SetupStep::steam)->titleLabel()->font().weight(), QFont::DemiBold);
    QCOMPARE(page.row(SetupStep::rosetta)->markName(), QStringLiteral("checkmark.circle.fill"));
    QVERIFY(page.showsProgress());
    // The Steam step reports no amount done here, so progress shows without a measure.
    QVERIFY(!page.showsDeterminateProgress());
    // No Steam activity has been set, so the line falls back to the step's own detail text.
    QCOMPARE(page.shownStatus(), FirstRunSetup::detail(SetupStep::steam));

    // The gate has to open before the await below; with the gate closed the run would never end.
    // The task is moved because a QCoro task cannot be copied.
    gate.open();
    TestSupport::await(std::move(run));
    QCOMPARE(rowStates(page), QList<RowState>(4, RowState::done));
    QVERIFY(!page.showsProgress());
    QVERIFY(!page.showsFailure());
    QCOMPARE(InstallPage::statusText(), QStringLiteral("Alles bereit."));
}

void TestOnboarding::aFailedSteamStepOffersToGoOnWithoutSteam()
{
    installEngines();
    AppFixture::Gate gate;
    // Wired before the view is used, because accepting starts the set-up straight away.
    driveSteam(gate, true);
    auto view = make();
    goToLegal(*view);
    tick(*view);
    press(*view, QStringLiteral("Einverstanden – einrichten"));
    auto* page = qobject_cast<InstallPage*>(view->page());
    QVERIFY(page);
    // Makes sure that the engine and environment steps are behind the run before the gate opens
    // and the Steam step fails.
    QTRY_COMPARE(FirstRunSetup::shared().currentStep(), SetupStep::steam);
    gate.open();
    QTRY_VERIFY(!ShownSetupRun::shared().isRunning());

    // The Steam step failed: it shows no check mark, the card says why and what still works.
    QCOMPARE(rowStates(*page), (QList<RowState> {RowState::done, RowState::done, RowState::done, RowState::pending}));
    QCOMPARE(page->row(SetupStep::steam)->markName(), QStringLiteral("circle"));
    QVERIFY(page->showsFailure());
    QCOMPARE(page->shownFailure(), QStringLiteral("Steam konnte nicht geladen werden."));
    QVERIFY(page->showsSteamHint());
    // Only a failed Steam step offers to go on without it; after an engine failure the retry
    // stands alone.
    QCOMPARE(texts(view->footerButtons()),
        (QStringList {QStringLiteral("Ohne Steam weiter"), QStringLiteral("Erneut versuchen")}));

    press(*view, QStringLiteral("Ohne Steam weiter"));
    QCOMPARE(view->step(), Step::done);
    // Going on records the deferral, and with it the set-up counts as complete although Steam was
    // not installed.
    QVERIFY(FirstRunSetup::shared().steamDeferred());
    QVERIFY(FirstRunSetup::shared().isComplete());
    QCOMPARE(texts(view->footerButtons()), QStringList {QStringLiteral("Programme öffnen")});
}

void TestOnboarding::aRetryThatFailsAtOnceShowsThatItRan()
{
    // The Steam step fails at once, as a download does offline.
    installEngines();
    Defaults::shared().setBool(QStringLiteral("setup.steamDeferred"), false);
    FirstRunSetup::shared().reloadForTesting();
    ModelWiring::shared().installSteam = []() -> QCoro::Task<> {
        throw QuillfernError(QStringLiteral("Steam konnte nicht geladen werden."), std::nullopt, std::nullopt,
            QStringLiteral("steam-login"));
        // Never reached, but the keyword makes the lambda a coroutine. The error is then kept in
        // the task and raised where the task is awaited, instead of leaving the call itself.
        co_return;
    };
    auto view = make();
    goToLegal(*view);
    tick(*view);
    press(*view, QStringLiteral("Einverstanden – einrichten"));
    auto* page = qobject_cast<InstallPage*>(view->page());
    QVERIFY(page);
    QTRY_VERIFY(!ShownSetupRun::shared().isRunning());
    QVERIFY(page->showsFailure());

    // At full time scale a retry shows as running for a moment although it failed at once, and
    // then shows its failure anew.
    Timing::setScale(1.0);
    // Created after the first run has ended, so it counts the retry alone.
    QSignalSpy running(&FirstRunSetup::shared(), &FirstRunSetup::isRunningChanged);
    press(*view, QStringLiteral("Erneut versuchen"));
    QTRY_COMPARE(running.size(), 2);
    // The run itself is over at this point, yet the footer, title and progress still show it as
    // running. This gap is what the test is about: without it, a retry that fails at once would
    // look as if nothing had happened.
    QVERIFY(!FirstRunSetup::shared().isRunning());
    QCOMPARE(texts(view->footerButtons()), QStringList {QStringLiteral("Läuft…")});
    QCOMPARE(page->title(), QStringLiteral("Quillfern wird eingerichtet"));
    QVERIFY(page->showsProgress());
    QVERIFY(!page->showsFailure());

    QTRY_COMPARE(texts(view->footerButtons()),
        (QStringList {QStringLiteral("Ohne Steam weiter"), QStringLiteral("Erneut versuchen")}));
    QCOMPARE(page->title(), QStringLiteral("Bereit zur Einrichtung"));
    QVERIFY(page->showsFailure());
    QCOMPARE(page->shownFailure(), QStringLiteral("Steam konnte nicht geladen werden."));
}

void TestOnboarding::anEngineFailureLinksToItsHelpPage_data()
{
    QTest::addColumn<bool>("tableHasGuide");
    QTest::addColumn<QString>("expected"); // "guide" or "general"
    // The first row keeps the guide lookup that is already wired, so the real table has to know
    // the guide; the second replaces the lookup with one that finds nothing.
    QTest::newRow("the engine download's guide page") << true << "guide";
    QTest::newRow("a guide the table lacks: the general help page") << false << "general";
}

void TestOnboarding::anEngineFailureLinksToItsHelpPage()
{
    QFETCH(bool, tableHasGuide);
    QFETCH(QString, expected);
    // Records the links that are opened, so it has to exist before the help button is clicked.
    TestSupport::RecordingWorkspace workspace;
    QStringList asked;
    // Joined as plain text, so the server root has to end with a slash.
    const QUrl guidePage(AppInfo::serverRoot().toString() + QStringLiteral("hilfe/engine-download.html"));
    if (!tableHasGuide) {
        ModelWiring::shared().guideHelpURL = [&](QString id) -> std::optional<QUrl> {
            asked << id;
            return std::nullopt;
        };
    }
    QVERIFY(TestSupport::installScriptEngines(1)); // present, but the game engine does not start
    EngineManager::shared().refreshStatus();
    InstallPage page;
    page.show();
    TestSupport::await(FirstRunSetup::shared().run());

    QCOMPARE(FirstRunSetup::shared().currentStep(), SetupStep::engine);
    // Rosetta is done because the run got past it, the failed engine step falls back to pending,
    // and the two steps after it were never reached.
    QCOMPARE(
        rowStates(page), (QList<RowState> {RowState::done, RowState::pending, RowState::pending, RowState::pending}));
    QVERIFY(page.showsFailure());
    // Compared with the manager's own error and not with a literal, so the wording may change
    // without touching this test.
    QCOMPARE(page.shownFailure(), EngineManager::shared().lastError()->message);
    QVERIFY(!page.showsSteamHint());

    // Takes a DesignButton without asking for a name. The text check below guards against another
    // button being added to the page and found first.
    auto* help = page.findChild<DesignButton*>();
    QVERIFY(help);
    QCOMPARE(help->text(), QStringLiteral("Was kann ich tun?"));
    help->click();
    QCOMPARE(workspace.openedUrls, QList<QUrl> {expected == QStringLiteral("guide") ? guidePage : AppInfo::help()});
    // The lookup was asked exactly once, and with the id of the engine failure, before the general
    // page was opened.
    if (!tableHasGuide)
        QCOMPARE(asked, QStringList {QStringLiteral("engine-download")});
}

void TestOnboarding::theStatusLine_data()
{
    QTest::addColumn<std::optional<QString>>("activity");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no activity: the step's detail")
        << std::optional<QString>() << FirstRunSetup::detail(SetupStep::rosetta);
    QTest::newRow("the Steam client's activity")
        << std::optional<QString>(QStringLiteral("Steam wird geladen…")) << QStringLiteral("Steam wird geladen…");
    // Differs from the first row only in null against empty: there the activity becomes a null
    // QString, here it is empty but not null. The two compare equal, so only isNull() can tell „no
    // activity“ from an empty line.
    QTest::newRow("an empty activity: an empty line") << std::optional<QString>(QStringLiteral("")) << QString();
}

void TestOnboarding::theStatusLine()
{
    QFETCH(std::optional<QString>, activity);
    QFETCH(QString, shown);
    // Set before the page is built, so shownStatus() checks what a new page picks up and not a
    // later update.
    SteamApp::shared().setActivity(activity.value_or(QString()));
    InstallPage page;
    QCOMPARE(InstallPage::statusText(), shown);
    QCOMPARE(page.shownStatus(), shown);
    // SteamApp is shared by the whole process, so the text must not stay for the next row or test.
    SteamApp::shared().setActivity(QString());
}

void TestOnboarding::theSetUpReachingDoneElsewhereLeavesThePage()
{
    installEngines();
    auto view = make();
    // Only the install page follows the set-up to its end.
    TestSupport::await(FirstRunSetup::shared().run());
    QCOMPARE(FirstRunSetup::shared().currentStep(), SetupStep::done);
    // A set-up that is done does not carry a new user past the pages where consent is given.
    QCOMPARE(view->step(), Step::welcome);
}

void TestOnboarding::theDonePageOpensThePrograms()
{
    // An older accepted version together with a complete set-up is the shortest way here: the view
    // starts on the legal page and goes from there straight to the done page.
    Defaults::shared().setInteger(QStringLiteral("consent.legalVersion"), 1);
    Consent::shared().reloadForTesting();
    installEngines();
    TestSupport::writeFile(BottleManager::programHost() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    auto view = make();
    tick(*view);
    press(*view, QStringLiteral("Einverstanden"));
    QCOMPARE(view->step(), Step::done);
    QVERIFY(qobject_cast<DonePage*>(view->page()));
    QCOMPARE(texts(view->footerButtons()), QStringList {QStringLiteral("Programme öffnen")});
    QSignalSpy refreshed(&EngineManager::shared(), &EngineManager::isEngineReadyChanged);
    // The engines went missing meanwhile: the button reads them again.
    QVERIFY(QFile::remove(EngineManager::stagingWine()));
    // One change, from ready to not ready, shows that the press read the engines again: the file
    // was removed after the manager had last found it present.
    press(*view, QStringLiteral("Programme öffnen"));
    QCOMPARE(Navigation::shared().screen(), Screen::programs);
    QCOMPARE(refreshed.size(), 1);
    QVERIFY(!EngineManager::shared().isEngineReady());
}

void TestOnboarding::returnPressesTheMainButton()
{
    auto view = make();
    // The key goes to the view and not to a button, so this tests the view's own handling.
    // Key_Enter below is the key on the number pad and must work the same way.
    QTest::keyClick(view.get(), Qt::Key_Return);
    QCOMPARE(view->step(), Step::expectations);
    QTest::keyClick(view.get(), Qt::Key_Enter);
    QCOMPARE(view->step(), Step::legal);
    // A disabled main button does not take Return.
    QTest::keyClick(view.get(), Qt::Key_Return);
    QCOMPARE(view->step(), Step::legal);
    QCOMPARE(Consent::shared().acceptedLegalVersion(), 0);
}

void TestOnboarding::quitEndsTheApplication()
{
    // Uses the whole application window, because the press has to travel from the onboarding up to
    // the window's quitRequested. The window only emits a signal, so the test can count it and
    // carry on.
    AppWindow window;
    auto* view = qobject_cast<OnboardingView*>(window.contentView()->stageView());
    QVERIFY(view);
    QSignalSpy quits(&window, &AppWindow::quitRequested);
    press(*view, QStringLiteral("Beenden"));
    QCOMPARE(quits.size(), 1);
}

void TestOnboarding::aDocumentRowOpensTheLegalSheetAtItsDocument()
{
    auto view = make();
    goToLegal(*view);
    // The row type has no meta-object of its own: rows are found by name.
    QList<LegalPage::DocumentRow*> rows;
    // With no meta-object of its own the row cannot be reached by qobject_cast. The static_cast
    // relies on this object name being given to document rows alone.
    for (QAbstractButton* row : view->page()->findChildren<QAbstractButton*>(QStringLiteral("legalDocumentRow")))
        rows << static_cast<LegalPage::DocumentRow*>(row);
    QStringList titles;
    for (auto* row : rows)
        titles << row->text();
    QCOMPARE(titles,
        (QStringList {QStringLiteral("Nutzungsbedingungen"), QStringLiteral("Datenschutzerklärung"),
            QStringLiteral("Impressum"), QStringLiteral("Lizenzen")}));

    // Position 1 is the privacy row in the title list just checked. A new or moved document
    // changes that list and these positions together.
    rows[1]->click();
    QCOMPARE(view->showingLegal(), std::optional(LegalDocument::privacy));
    LegalView* sheet = view->legalSheet();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->selection(), LegalDocument::privacy);
    QVERIFY(sheet->listRow(LegalDocument::privacy)->isChecked());
    QCOMPARE(view->step(), Step::legal); // the page stays
    sheet->accept();
    QVERIFY(!view->showingLegal());

    // Opening the sheet a second time on another row shows that the selection follows the row
    // clicked and is not left over from the first time.
    rows[3]->click();
    QCOMPARE(view->legalSheet()->selection(), LegalDocument::licenses);
    view->legalSheet()->accept();
}

void TestOnboarding::pagesEnterAndLeaveWithMotion()
{
    // Looks for the cover by its object name; a cover that is missing and one that is hidden both
    // count as not leaving.
    auto leaving = [](OnboardingView& view) {
        auto* cover = view.findChild<QWidget*>(QStringLiteral("leavingPage"));
        return cover && cover->isVisible();
    };
    {
        // Reduce motion: every page is in its final state from the first frame.
        auto view = make();
        auto* welcome = qobject_cast<WelcomePage*>(view->page());
        QVERIFY(welcome->appeared());
        QCOMPARE(welcome->entrance(), 1.0);
        press(*view, QStringLiteral("Weiter"));
        // Read straight after the press, with no event loop in between, so even a short motion
        // would be caught.
        QVERIFY(!leaving(*view));
        QCOMPARE(view->page()->x(), 0);
    }
    // Switched on before the second view is made, as the entrance begins when the page is shown.
    // The first view is already gone with the end of its block.
    ReduceMotion::setForTesting(false);
    auto view = make();
    auto* welcome = qobject_cast<WelcomePage*>(view->page());
    QVERIFY(welcome->appeared());
    // Nothing has let the event loop run since the view was shown, so the entrance is still under
    // way.
    QVERIFY(welcome->entrance() < 1.0);
    // The machine line is no part of the entrance.
    QVERIFY(!welcome->findChild<QWidget*>(QStringLiteral("hardwareSummary"))->graphicsEffect());
    QTRY_COMPARE(welcome->entrance(), 1.0);

    // Clears itself when the page is deleted, which lets the last line wait for the deletion. The
    // plain `welcome` pointer must not be used after the press.
    QPointer<WelcomePage> old(welcome);
    press(*view, QStringLiteral("Weiter"));
    QWidget* page = view->page();
    QVERIFY(page->x() > 0); // coming in from the right
    QVERIFY(leaving(*view)); // the old page's picture moves out over it
    QTRY_VERIFY(!leaving(*view));
    // Both movements end together: once the old picture is gone, the new page already stands at
    // its final place.
    QCOMPARE(page->x(), 0);
    QTRY_VERIFY(!old); // the old page itself is gone
}

void TestOnboarding::expectationPointsColourTheirSymbols()
{
    ExpectationsPage page;
    QList<DesignColor> colours;
    for (QWidget* found : page.findChildren<QWidget*>(QStringLiteral("expectationPoint"))) {
        // The cast relies on this object name being given to points only.
        auto* point = static_cast<ExpectationsPage::Point*>(found);
        colours << ExpectationsPage::Point::colorOf(point->state());
        // Every point, the first included, begins with a hairline, and none ends with one.
        const QList<Hairline*> lines = point->findChildren<Hairline*>();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(point->layout()->indexOf(lines.first()), 0);
    }
    // Collected in the order of the points, so this fixes their number at four as well as the
    // colour of each.
    QCOMPARE(colours, (QList<DesignColor> {Palette::ok, Palette::ok, Foreground::secondary, Palette::warn}));
}

void TestOnboarding::screenshots()
{
    auto shoot = [](const QString& name, Step target, std::function<void(OnboardingView&)> prepare) {
        TestSupport::saveScreenshots(
            name,
            [&] {
                auto* view = new OnboardingView;
                view->resize(940, 720);
                view->show();
                if (prepare)
                    prepare(*view);
                // QCOMPARE leaves the function with a bare return when it fails, which does not
                // compile in a lambda that returns a view. The inner lambda returns nothing and
                // takes that return.
                [&] { QCOMPARE(view->step(), target); }();
                return view;
            },
            QSize(940, 720));
    };
    // Takes a new user's view through consent and returns at once, without waiting for the set-up.
    // Where it ends depends on the state: on the install page, or on the done page if the set-up
    // is complete.
    auto accept = [](OnboardingView& view) {
        press(view, QStringLiteral("Weiter"));
        press(view, QStringLiteral("Weiter"));
        tick(view);
        press(view, QStringLiteral("Einverstanden – einrichten"));
    };
    // The pictures are taken in the order in which the shared state builds up: before a set-up,
    // during one, after a failure and when complete. Moving one changes what the later ones start
    // from.
    shoot(QStringLiteral("onboarding-welcome"), Step::welcome, nullptr);
    shoot(QStringLiteral("onboarding-expectations"), Step::expectations,
        [](OnboardingView& view) { press(view, QStringLiteral("Weiter")); });
    shoot(QStringLiteral("onboarding-legal"), Step::legal, [](OnboardingView& view) {
        press(view, QStringLiteral("Weiter"));
        press(view, QStringLiteral("Weiter"));
        // Ticked so that the main button is enabled in the picture.
        tick(view);
    });

    // While the Steam client is being installed.
    installEngines();
    AppFixture::Gate gate;
    driveSteam(gate, false);
    shoot(QStringLiteral("onboarding-install-running"), Step::install, [&](OnboardingView& view) {
        accept(view);
        // The gate stays closed while the pictures are taken, so the run cannot leave the Steam
        // step in the meantime.
        QTRY_COMPARE(FirstRunSetup::shared().currentStep(), SetupStep::steam);
    });
    // The run has to finish before installSteam is replaced below, since the waiting coroutine
    // still uses the old lambda.
    gate.open();
    QTRY_VERIFY(!ShownSetupRun::shared().isRunning());

    // After the Steam step failed.
    QVERIFY(QFile::remove(SteamApp::steamExe()));
    // The run just finished left the client's file behind. It had to be removed first, so that the
    // Steam step has something to do again and can fail.
    ModelWiring::shared().installSteam = []() -> QCoro::Task<> {
        throw QuillfernError(QStringLiteral("Der Steam-Installer konnte nicht geladen werden. Prüfe deine "
                                            "Internetverbindung und versuche es erneut."));
        co_return;
    };
    shoot(QStringLiteral("onboarding-install-failed"), Step::install, [&](OnboardingView& view) {
        accept(view);
        QTRY_VERIFY(!ShownSetupRun::shared().isRunning());
        // A run that has ended may also have succeeded, so the failure is checked on its own
        // before the picture is taken.
        QVERIFY(FirstRunSetup::shared().steamStepFailed());
    });

    // With Steam deferred the set-up counts as complete, so accept() passes over the install page
    // and the view ends on the done page.
    FirstRunSetup::shared().deferSteam();
    shoot(QStringLiteral("onboarding-done"), Step::done, accept);
}

QUILLFERN_TEST_MAIN(TestOnboarding)
#include "TestOnboarding.moc"
