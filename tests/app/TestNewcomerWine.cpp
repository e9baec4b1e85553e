#include "app/AppWindow.h"

#include "AppFixture.h"
#include "app/ContentView.h"
#include "engine/EngineManager.h"
#include "engine/WinePreheater.h"
#include "prefix/BottleManager.h"
#include "remote/AppInfo.h"
#include "steam/SteamApp.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/CheckToggle.h"
#include "ui/design/DesignButton.h"
#include "ui/screens/onboarding/InstallPage.h"
#include "ui/screens/legal/LegalPage.h"
#include "ui/screens/onboarding/OnboardingView.h"

#include <QFileInfo>

using Step = OnboardingView::Step;
using SetupStep = FirstRunSetup::Step;

// A newcomer's first start, end to end, with the build's engine archives and Debian's Wine: the
// onboarding leads from the welcome page through the legal consent into the real set-up (both
// engines unpacked, the program prefix booted), the Steam step fails without internet, the user
// goes on without Steam, and the main window opens on the library. A second start goes straight
// to the main window.
class TestNewcomerWine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aNewcomerGoesFromTheWelcomePageToTheLibrary();

private:
    static void press(OnboardingView& view, const QString& text)
    {
        DesignButton* button = view.footerButton(text);
        QVERIFY2(button && button->isEnabled(), qPrintable(text));
        button->click();
    }
};

void TestNewcomerWine::init()
{
    AppFixture::reset();
    // Nothing answers at the maker's address: the configuration, the update check and the
    // Steam installer's download all fail as they would without internet.
    AppInfo::setServerRootForTesting(QStringLiteral("https://127.0.0.1:1/"));
    SteamApp::setInstallerAddressForTesting(
        QUrl(QStringLiteral("https://127.0.0.1:1/client/installer/SteamSetup.exe")));
    EngineManager::shared().refreshStatus();
}

void TestNewcomerWine::cleanup()
{
    // What the main window's start-up began with the play prefix ends before the next test.
    try {
        TestSupport::await(BottleManager::shared().ensurePlayHost(), std::chrono::minutes(3));
    } catch (const std::exception&) {
        // A preparation that failed has ended all the same.
    }
    TestSupport::await(WinePreheater::shared().stopServerIfIdle(), std::chrono::minutes(1));
    AppInfo::setServerRootForTesting(std::nullopt);
    SteamApp::setInstallerAddressForTesting(std::nullopt);
    AppFixture::settle();
}

void TestNewcomerWine::aNewcomerGoesFromTheWelcomePageToTheLibrary()
{
    // This newcomer's store asks for the Steam client, so the set-up has a Steam step to fail.
    Defaults::shared().setBool(QStringLiteral("setup.steamDeferred"), false);
    FirstRunSetup& setup = FirstRunSetup::shared();
    setup.reloadForTesting();

    {
        AppWindow window;
        window.show();
        QCOMPARE(window.contentView()->stage(), ContentView::Stage::onboarding);
        auto* onboarding = qobject_cast<OnboardingView*>(window.contentView()->stageView());
        QVERIFY(onboarding);
        QCOMPARE(onboarding->step(), Step::welcome);

        press(*onboarding, QStringLiteral("Weiter"));
        press(*onboarding, QStringLiteral("Weiter"));
        QCOMPARE(onboarding->step(), Step::legal);
        QVERIFY(!onboarding->footerButton(QStringLiteral("Einverstanden – einrichten"))->isEnabled());
        qobject_cast<LegalPage*>(onboarding->page())->acceptance()->click();
        press(*onboarding, QStringLiteral("Einverstanden – einrichten"));
        QCOMPARE(onboarding->step(), Step::install);
        QVERIFY(setup.isRunning());

        QTRY_VERIFY_WITH_TIMEOUT(!setup.isRunning(), 480000);
        QVERIFY2(setup.currentStep() == SetupStep::steam, qPrintable(setup.failure().value_or(QStringLiteral("—"))));
        QVERIFY(setup.failure());
        QVERIFY(setup.steamStepFailed());
        // The real set-up ran: both engines start, the program prefix was booted by Wine.
        QVERIFY(EngineManager::shared().isEngineReady());
        QVERIFY(TestSupport::await(EngineManager::runs(EngineManager::wineCXWine())));
        QVERIFY(QFileInfo::exists(BottleManager::programHost() + QStringLiteral("/system.reg")));
        QVERIFY(QFileInfo::exists(BottleManager::programHost() + QStringLiteral("/drive_c/windows")));
        // The Steam client is on, so the play prefix was prepared beside the program prefix: both
        // Wine boots, running at the same time, made a whole prefix with the fonts registered (Wine
        // writes the registry file when the prefix's server ends, a few seconds after its last run).
        for (const QString& prefix : {BottleManager::programHost(), BottleManager::playHost()}) {
            QVERIFY2(QFileInfo::exists(prefix + QStringLiteral("/drive_c/windows/system32")), qPrintable(prefix));
            QTRY_VERIFY2_WITH_TIMEOUT(TestSupport::readText(prefix + QStringLiteral("/system.reg"))
                                          .contains(QStringLiteral("Tahoma Quillfern (TrueType)")),
                qPrintable(prefix), 60000);
        }

        // The page says so: everything done but Steam, which failed and carries no check mark.
        auto* page = qobject_cast<InstallPage*>(onboarding->page());
        QVERIFY(page);
        for (SetupStep step : {SetupStep::rosetta, SetupStep::engine, SetupStep::environment})
            QCOMPARE(page->row(step)->state(), SetupStepRow::State::done);
        QCOMPARE(page->row(SetupStep::steam)->state(), SetupStepRow::State::pending);
        QVERIFY(page->showsFailure());
        QVERIFY(page->showsSteamHint());
        TestSupport::render(&window);
        window.grab().save(TestSupport::screenshotsDirectory() + QStringLiteral("/newcomer-steam-failed.png"));

        press(*onboarding, QStringLiteral("Ohne Steam weiter"));
        QVERIFY(setup.steamDeferred());
        QCOMPARE(setup.currentStep(), SetupStep::done);
        QCOMPARE(window.contentView()->stage(), ContentView::Stage::main);
        QCOMPARE(Navigation::shared().screen(), Screen::library);
        QCOMPARE(Consent::shared().acceptedLegalVersion(), 4);
    }

    // A second start, as a new process would make it: straight to the main window.
    Consent::shared().reloadForTesting();
    setup.reloadForTesting();
    Navigation::shared().resetForTesting();
    AppWindow again;
    again.show();
    QCOMPARE(again.contentView()->stage(), ContentView::Stage::main);
    QCOMPARE(Navigation::shared().screen(), Screen::library);
}

QUILLFERN_TEST_MAIN(TestNewcomerWine)
#include "TestNewcomerWine.moc"
